#include "linux/apertium/ApertiumStreamFormat.h"

#include <cstdint>

#include "values/Utf8.h"

namespace ovara::apertium {

namespace {

constexpr std::string_view kSpecial = "\\[]^$/@<>{}*#";

bool isWordStartMark(char c) { return c == '*' || c == '#' || c == '@'; }

// A mark stands right before a word: a letter (any non-ASCII byte counts).
bool startsWord(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Characters after which a word begins.
bool opensWord(char c) {
    return isSpace(c) || c == '(' || c == '"' || c == '\'' || c == '-' || c == '[' ||
           c == '\xBF' /* second byte of the inverted question mark */ ||
           c == '\xA1' /* second byte of the inverted exclamation mark */;
}

}  // namespace

std::string encodeRequest(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const utf8::CodePoint point = utf8::decode(text, i);
        const std::size_t n = point.length;
        if (!point.valid) {
            i += n;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (n == 1) {
            if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                out.push_back(' ');
            } else if (c < 0x20 || c == 0x7F) {
                // NUL would end the request; other controls are noise.
            } else {
                if (kSpecial.find(static_cast<char>(c)) != std::string_view::npos) out.push_back('\\');
                out.push_back(static_cast<char>(c));
            }
        } else if (!(n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
            out.append(text.substr(i, n));  // C1 controls (U+0080...U+009F) are dropped
        }
        i += n;
    }
    out.append("\n", 1);
    out.push_back('\0');
    return out;
}

std::string decodeAnswer(std::string_view answer) {
    std::string out;
    out.reserve(answer.size());
    bool atWordStart = true;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        char c = answer[i];
        if (c == '\\' && i + 1 < answer.size()) {
            out.push_back(answer[++i]);
            atWordStart = opensWord(answer[i]);
            continue;
        }
        if (atWordStart && isWordStartMark(c) && i + 1 < answer.size() &&
            startsWord(static_cast<unsigned char>(answer[i + 1]))) {
            continue;
        }
        out.push_back(c);
        atWordStart = opensWord(c);
    }
    std::size_t begin = out.find_first_not_of(" \n\t\r");
    if (begin == std::string::npos) return {};
    std::size_t end = out.find_last_not_of(" \n\t\r");
    return out.substr(begin, end - begin + 1);
}

}  // namespace ovara::apertium
