// Any thread.
#include "linux/net/WebAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QUrl>

namespace ovara::net {

namespace {

// QUrl has already lowered the case and written every IPv4 form
// ("127.1", "0x7f000001") as a dotted quad.
bool isThisMachine(const QString& host) {
    if (host == QLatin1String("localhost") || host == QLatin1String("localhost.")) return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

CheckedAddress refused(std::string why) { return {{}, std::move(why)}; }

}  // namespace

CheckedAddress checkWebAddress(std::string_view text) {
    QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid()) return refused("not a valid URL");
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return refused("not an http or https URL");
    if (url.host().isEmpty()) return refused("no host");
    if (!url.userInfo().isEmpty()) return refused("user info before the host");
    if (url.port() == 0) return refused("port 0");
    if (scheme == QLatin1String("http")) {
        if (!isThisMachine(url.host())) return refused("plain http to another machine");
        // The resolver is not asked about "localhost.": it is this machine either way.
        if (url.host() == QLatin1String("localhost.")) url.setHost(QStringLiteral("localhost"));
    }
    return {url.toString(QUrl::FullyEncoded).toStdString(), {}};
}

}  // namespace ovara::net
