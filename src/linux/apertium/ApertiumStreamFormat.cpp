#include "linux/apertium/ApertiumStreamFormat.h"

#include <algorithm>
#include <charconv>

#include "values/Utf8.h"

namespace ovara::apertium {

namespace {

// Characters the stream format, the analysers or generation give a meaning.
constexpr std::string_view kSpecial = "\\[]^$/@<>{}*#~+|";

bool isWordStartMark(char c) { return c == '*' || c == '#' || c == '@'; }

// A mark stands right before a word: a letter (any non-ASCII byte counts).
bool startsWord(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters that only disturb: C0 and C1 controls, DEL, noncharacters.
bool isNoise(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string encodeRequest(std::string_view text, std::uint64_t tag) {
    std::string out;
    out.reserve(text.size() + 32);
    bool inBlank = false;  // inside a "[x..." blank of hex-coded characters
    for (std::size_t i = 0; i < text.size();) {
        const utf8::CodePoint point = utf8::decode(text, i);
        const std::size_t n = point.length;
        const char c = text[i];
        i += n;
        if (!point.valid) continue;
        const bool special = n == 1 && kSpecial.find(c) != std::string_view::npos;
        if (inBlank && !special) {
            out.push_back(']');
            inBlank = false;
        }
        if (special) {
            if (!inBlank) out.append("[x");
            inBlank = true;
            out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
            out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
        } else if (isNoise(point.value)) {
            out.push_back(' ');  // keeps the words on either side apart
        } else {
            out.append(text.substr(i - n, n));
        }
    }
    if (inBlank) out.push_back(']');
    out.append("[t").append(std::to_string(tag)).append("]\n");
    out.push_back('\0');
    return out;
}

std::optional<std::string> decodeAnswer(std::string_view answer, std::uint64_t tag) {
    std::string out;
    out.reserve(answer.size());
    int tags = 0;
    bool ours = false;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const char c = answer[i];
        if (c == '\\' && i + 1 < answer.size()) {
            out.push_back(answer[++i]);
            continue;
        }
        if (c == '[') {
            const std::size_t close = answer.find(']', i + 1);
            if (close == std::string_view::npos) return std::nullopt;  // cut short
            const std::string_view blank = answer.substr(i + 1, close - i - 1);
            i = close;
            if (blank.starts_with('x')) {
                for (std::size_t k = 1; k + 1 < blank.size(); k += 2) {
                    const int high = hexValue(blank[k]);
                    const int low = hexValue(blank[k + 1]);
                    if (high >= 0 && low >= 0) out.push_back(static_cast<char>(high * 16 + low));
                }
            } else if (blank.starts_with('t')) {
                std::uint64_t value = 0;
                auto [end, error] = std::from_chars(blank.data() + 1, blank.data() + blank.size(), value);
                ++tags;
                ours = error == std::errc() && end == blank.data() + blank.size() && value == tag;
            }
            continue;
        }
        // Every such character of the text travels inside a blank, so a bare
        // one before a word is a mark wherever the word stands: after a space
        // or glued to what precedes it, as an unknown ordinal sign after "31.".
        if (isWordStartMark(c) && i + 1 < answer.size() && startsWord(static_cast<unsigned char>(answer[i + 1]))) {
            continue;
        }
        out.push_back(c);
    }
    if (tags != 1 || !ours) return std::nullopt;
    // A word left out of the translation (a pronoun Spanish drops) leaves the
    // blanks on both of its sides behind.
    out.erase(std::unique(out.begin(), out.end(), [](char a, char b) { return a == ' ' && b == ' '; }), out.end());
    std::size_t begin = out.find_first_not_of(" \n\t\r");
    if (begin == std::string::npos) return std::string();
    std::size_t end = out.find_last_not_of(" \n\t\r");
    return out.substr(begin, end - begin + 1);
}

}  // namespace ovara::apertium
