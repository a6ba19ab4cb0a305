// Any thread.
#include "linux/net/AnalyticsPayload.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ovara::net {

namespace {
// The explicit length takes every byte of the string, embedded NULs too.
QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

std::string analyticsPayloadJson(const std::string& appIdentifier, const std::string& name,
                                 const AnalyticsParameters& parameters) {
    QJsonObject values;
    // QJsonObject::insert replaces a key already there: a repeated key keeps its later value.
    for (const auto& [key, value] : parameters) values.insert(utf8(key), utf8(value));
    const QJsonObject event{{"app", utf8(appIdentifier)}, {"event", utf8(name)}, {"parameters", values}};
    // Compact output keeps the event on one line, with no spaces.
    return QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace ovara::net
