/*
 * Fills the "%@" placeholders of a pattern with arguments, left to right.
 */
#include "platform/Localizer.h"

namespace ovara {

std::string Localizer::substitute(std::string pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Placeholders past the last argument stay literal: "%@ of %@" with {"3"} gives "3 of %@".
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '@' && next != args.end()) {
            out.append(*next++);
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

}  // namespace ovara
