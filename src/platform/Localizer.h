#pragma once

#include <string>
#include <string_view>

namespace ovara {

// Looks up the user-facing texts. The key is the English wording; a value is
// inserted where the key holds the placeholder "%@".
class Localizer {
public:
    virtual ~Localizer() = default;
    virtual std::string text(std::string_view englishKey) const = 0;

    // text(key) with each "%@" replaced by the next argument, in order.
    template <class... Args>
    std::string format(std::string_view englishKey, const Args&... args) const {
        return substitute(text(englishKey), {std::string_view(args)...});
    }

    static std::string substitute(std::string pattern, std::initializer_list<std::string_view> args);
};

// Returns the English key itself; used by tests and when no translation loads.
class EnglishLocalizer final : public Localizer {
public:
    std::string text(std::string_view englishKey) const override { return std::string(englishKey); }
};

}  // namespace ovara
