#include "HalvernCore/Platform/BrowserAddressReader.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Longer text is not an address a person looks at.
constexpr qsizetype longestAddress = 16 * 1024;

bool isHostName(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        return QHostAddress(host.sliced(1, host.size() - 2)).protocol() == QAbstractSocket::IPv6Protocol;
    // Four numbers: QHostAddress also takes "1.2" for 1.0.0.2, which is a version, not a host.
    static const QRegularExpression dottedQuad(QStringLiteral("^\\d{1,3}(?:\\.\\d{1,3}){3}$"));
    if (dottedQuad.match(host).hasMatch())
        return QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol;
    // A domain: labels of letters, digits and hyphens, the last a word of letters.
    static const QRegularExpression domain(QStringLiteral("^(?:[\\w](?:[\\w-]*[\\w])?\\.)+(?:[^\\W\\d_]{2,}|xn--[\\w-]+)$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return domain.match(host).hasMatch();
}

}

std::optional<QString> BrowserAddressReader::absoluteAddress(const QString &shown)
{
    const QString text = shown.trimmed();
    if (text.isEmpty() || text.size() > longestAddress)
        return std::nullopt;
    for (const QChar character : text)
        if (character.isSpace() || character.category() == QChar::Other_Control)
            return std::nullopt;

    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    if (const QRegularExpressionMatch match = scheme.match(text); match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1StringView("javascript") || name == QLatin1StringView("data")
            || name == QLatin1StringView("blob"))
            return std::nullopt;
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        const bool needsHost = name == QLatin1StringView("http") || name == QLatin1StringView("https")
                               || name == QLatin1StringView("ftp");
        if (needsHost && url.host().isEmpty())
            return std::nullopt;
        return text;
    }

    // A bare host: "example.com/path", "localhost:8080", "[::1]:3000/x".
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    QString authority = end < 0 ? text : text.first(end);
    static const QRegularExpression port(QStringLiteral(":\\d{1,5}$"));
    authority.remove(port);
    if (!isHostName(authority))
        return std::nullopt;
    const QString address = QStringLiteral("https://") + text;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return address;
}
