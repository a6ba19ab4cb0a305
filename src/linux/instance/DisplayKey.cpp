// Any thread.
#include "linux/instance/DisplayKey.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdlib>
#include <memory>

namespace ovara::instance {

namespace {

// A socket's path has room for little more than 100 bytes.
constexpr qsizetype kLongestPart = 40;

// Letters, digits, '.' and '-' as they are; anything else escaped, '_' and
// '~' too, since the key's own marks are those two: '_' joins host and
// server or opens a name that does not parse, '~' opens a hashed long name.
// So two names never give one file name.
std::string fileNamePart(const std::string& text) {
    QByteArray part = QByteArray::fromStdString(text).toPercentEncoding(".-", "_~");
    if (part.size() > kLongestPart) {
        part = "~" + QCryptographicHash::hash(part, QCryptographicHash::Sha256).toHex().left(kLongestPart - 1);
    }
    return part.toStdString();
}

}  // namespace

std::string displayKey(const std::string& display) {
    char* rawHost = nullptr;
    int number = 0;
    if (display.empty() || !xcb_parse_display(display.c_str(), &rawHost, &number, nullptr)) {
        return display.empty() ? "default" : "_" + fileNamePart(display);
    }
    const std::unique_ptr<char, decltype(&std::free)> owned(rawHost, &std::free);
    // Host names are not case-sensitive.
    std::string host = QByteArray(rawHost).toLower().toStdString();
    if (host == "unix") host.clear();
    const std::string server = std::to_string(number);
    return host.empty() ? server : fileNamePart(host) + "_" + server;
}

}  // namespace ovara::instance
