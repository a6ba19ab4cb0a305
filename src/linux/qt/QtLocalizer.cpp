/*
 * Translates in the "Ovara" context; the key is copied first because translate needs a
 * null-terminated string.
 */
#include "linux/qt/QtLocalizer.h"

#include <QCoreApplication>
#include <string>

namespace ovara::qt {

std::string QtLocalizer::text(std::string_view englishKey) const {
    const std::string key(englishKey);
    return QCoreApplication::translate("Ovara", key.c_str()).toStdString();
}

}  // namespace ovara::qt
