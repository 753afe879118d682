/*
 * Cuts a link's raw text into scheme, host and path segments and tells whether the scheme is the
 * app's. QUrl only judges whether the text is valid; parse then works from left to right on the
 * text itself, dropping query and fragment before it looks for host and path. The result is a
 * plain value that isOurs and logName read.
 */
#include "HalvernApp/Shell/AppLink.h"

#include <QUrl>

const QStringList AppLink::schemes{ QStringLiteral("tallowin"), QStringLiteral("dunmarrow"), QStringLiteral("halvern") };

namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool isScheme(QStringView text)
{
    // isLetter() also accepts letters beyond ASCII, such as "é", hence the second test.
    if (text.isEmpty() || !(text.front().isLetter() && text.front().unicode() < 0x80))
        return false;
    for (QChar character : text) {
        const char16_t code = character.unicode();
        const bool allowed = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z')
            || (code >= u'0' && code <= u'9') || code == u'+' || code == u'-' || code == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

// The host of an authority: without "user@" before it and without ":port" after it.
QString hostOf(QStringView authority)
{
    // "user@files:80" gives "files".
    const qsizetype at = authority.lastIndexOf(u'@');
    QStringView host = at >= 0 ? authority.mid(at + 1) : authority;
    // An IPv6 address has colons of its own, so the port is sought only outside brackets:
    // "[::1]:80" gives "[::1]".
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        return (close >= 0 ? host.left(close + 1) : host).toString();
    }
    const qsizetype colon = host.indexOf(u':');
    return (colon >= 0 ? host.left(colon) : host).toString();
}

}

std::optional<AppLink> AppLink::parse(const QString &text)
{
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;

    AppLink link;
    QStringView rest(text);
    const qsizetype colon = rest.indexOf(u':');
    // A colon alone makes no scheme: in "files/a:b" the text before it holds a slash, so the
    // scheme stays empty.
    if (colon > 0 && isScheme(rest.left(colon))) {
        link.scheme = rest.left(colon).toString();
        rest = rest.mid(colon + 1);
    }
    const qsizetype end = [&] {
        const qsizetype query = rest.indexOf(u'?');
        const qsizetype fragment = rest.indexOf(u'#');
        if (query < 0)
            return fragment < 0 ? rest.size() : fragment;
        return fragment < 0 ? query : std::min(query, fragment);
    }();
    rest = rest.left(end);

    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf(u'/');
        link.host = hostOf(slash >= 0 ? rest.left(slash) : rest);
        rest = slash >= 0 ? rest.mid(slash) : QStringView();
    }
    // Splitting comes before decoding, so "a%2Fb" stays one segment, "a/b".
    for (QStringView segment : rest.split(u'/', Qt::SkipEmptyParts))
        link.pathSegments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    return link;
}

bool AppLink::isOurs() const
{
    return schemes.contains(scheme);
}

QString AppLink::logName() const
{
    return scheme + QStringLiteral("://") + host;
}
