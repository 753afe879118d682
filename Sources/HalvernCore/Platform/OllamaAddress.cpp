#include "HalvernCore/Platform/OllamaAddress.h"

#include <QHostAddress>

namespace {

OllamaAddress refused(const QString &reason)
{
    return OllamaAddress{std::nullopt, reason};
}

// The loopback address to connect to for a host, or none for a host elsewhere. The
// unspecified addresses are what a server set to listen everywhere is given, and what they
// reach from this computer is the loopback interface.
std::optional<QHostAddress> loopbackFor(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(host))
        return std::nullopt;
    if (address == QHostAddress(QHostAddress::AnyIPv4))
        return QHostAddress(QHostAddress::LocalHost);
    if (address == QHostAddress(QHostAddress::AnyIPv6))
        return QHostAddress(QHostAddress::LocalHostIPv6);
    // An IPv4 address written as ::ffff:127.0.0.1 counts as the IPv4 one.
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        address = QHostAddress(ipv4);
    if (!address.isLoopback())
        return std::nullopt;
    return address;
}

}

OllamaAddress OllamaAddress::fromHost(const QString &value)
{
    QString text = value.trimmed();
    QString scheme = QStringLiteral("http");
    int port = defaultPort;
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        scheme = text.left(schemeEnd).toLower();
        text = text.mid(schemeEnd + 3);
        if (scheme == QLatin1String("http"))
            port = 80;
        else if (scheme == QLatin1String("https"))
            port = 443;
        else
            return refused(QStringLiteral("OLLAMA_HOST names the scheme %1, not http or https").arg(scheme.left(16)));
    }
    QString path;
    if (const qsizetype slash = text.indexOf(u'/'); slash >= 0) {
        path = text.mid(slash);
        text = text.left(slash);
    }
    // A user name and password have no place in a server on this computer; they are dropped.
    if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0)
        text = text.mid(at + 1);

    QString host = text;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return refused(QStringLiteral("OLLAMA_HOST is not an address"));
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (rest.startsWith(u':'))
            text = rest;
        else if (!rest.isEmpty())
            return refused(QStringLiteral("OLLAMA_HOST is not an address"));
        else
            text.clear();
    } else if (text.count(u':') == 1) {
        host = text.left(text.indexOf(u':'));
        text = text.mid(text.indexOf(u':'));
    } else {
        text.clear(); // a bare host, or an IPv6 address without brackets
    }
    if (text.startsWith(u':')) {
        bool isNumber = false;
        const int given = text.mid(1).toInt(&isNumber);
        if (!isNumber || given <= 0 || given > 65535)
            return refused(QStringLiteral("OLLAMA_HOST names no valid port"));
        port = given;
    }
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");

    const std::optional<QHostAddress> loopback = loopbackFor(host);
    if (!loopback) {
        return refused(QStringLiteral("OLLAMA_HOST names %1, which is not this computer; only a model server on "
                                      "this computer is used")
                           .arg(host.left(100)));
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(loopback->toString());
    url.setPort(port);
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    if (!url.isValid())
        return refused(QStringLiteral("OLLAMA_HOST is not an address"));
    return OllamaAddress{url, QString()};
}

QString OllamaAddress::shown() const
{
    if (!url)
        return QStringLiteral("no address");
    const QString host = url->host().contains(u':') ? u'[' + url->host() + u']' : url->host();
    return host + u':' + QString::number(url->port());
}
