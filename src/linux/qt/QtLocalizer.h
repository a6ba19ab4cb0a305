#pragma once

#include "platform/Localizer.h"

namespace ovara::qt {

// Looks texts up in the installed Qt translators; the English key is the
// fallback when no translation has it.
class QtLocalizer final : public Localizer {
public:
    std::string text(std::string_view englishKey) const override;
};

}  // namespace ovara::qt
