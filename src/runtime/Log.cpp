/*
 * Routes log lines to the installed sink, or to a standard-error fallback that prints warnings and
 * above as "category: message". The sink pointer is an atomic stored with release and loaded with
 * acquire ordering, so a sink installed on one thread is seen whole by others. quoted() turns
 * outside values into escaped, length-capped string literals and uses utf8Length() to pass
 * well-formed UTF-8 through unchanged.
 */
#include "runtime/Log.h"

#include <cstdio>

namespace ovara::log {

namespace {

class StandardErrorSink final : public Sink {
public:
    bool enabled(Category, Level level) const override { return level >= Level::warning; }
    void write(Category category, Level level, std::string_view message) override {
        if (!enabled(category, level)) return;
        const std::string_view name = categoryName(category);
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                     static_cast<int>(message.size()), message.data());
    }
};

StandardErrorSink& fallbackSink() {
    static StandardErrorSink sink;
    return sink;
}

// The one process-wide logging hook, set by the composition root.
std::atomic<Sink*> installed{nullptr};

Sink& current() {
    Sink* sink = installed.load(std::memory_order_acquire);
    return sink ? *sink : fallbackSink();
}

}  // namespace

std::string_view categoryName(Category category) {
    switch (category) {
        case Category::app: return "ovara.app";
        case Category::audio: return "ovara.audio";
        case Category::speech: return "ovara.speech";
        case Category::translation: return "ovara.translation";
        case Category::hotkey: return "ovara.hotkey";
        case Category::net: return "ovara.net";
        case Category::ui: return "ovara.ui";
        case Category::transcript: return "ovara.transcript";
    }
    // Reached only for a value outside the enumerators.
    return "ovara";
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 if none.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned min = 0;
    if (lead < 0x80) return 1;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, so they are rejected; min is
    // the smallest code point each length may encode.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
    else return 0;
    if (text.size() < length) return 0;
    // 0x7F >> length keeps the lead's payload bits: for the three-byte lead 0xE2, 0xE2 & 0x0F
    // gives 2.
    unsigned code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogates.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string quoted(std::string_view value, std::size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t i = 0;
    // The limit is checked only before each character, so a multi-byte sequence starting just
    // under it is copied whole and the output may run a few bytes past limit.
    while (i < value.size() && i < limit) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        const std::size_t length = utf8Length(value.substr(i));
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0) {
            // C1 controls: a terminal would take some of them as commands.
            const unsigned char code = static_cast<unsigned char>(value[i + 1]);
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
            i += 2;
            continue;
        } else {
            out.append(value.substr(i, length));
            i += length;
            continue;
        }
        i += 1;
    }
    out += '"';
    // Only when the loop stopped early: a 200-byte ASCII value at the default limit shows its
    // first 80 bytes, then "… (200 bytes)".
    if (i < value.size()) out += "… (" + std::to_string(value.size()) + " bytes)";
    return out;
}

void installSink(Sink* sink) { installed.store(sink, std::memory_order_release); }

bool enabled(Category category, Level level) { return current().enabled(category, level); }

void write(Category category, Level level, std::string_view message) {
    Sink& sink = current();
    // Asking the sink first keeps disabled levels from reaching write().
    if (sink.enabled(category, level)) sink.write(category, level, message);
}

}  // namespace ovara::log
