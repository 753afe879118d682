#pragma once

// A link handed to the app (a desktop's click on "tallowin://files", a second launch's
// argument), read from its raw text. Scheme and host are taken as written: the schemes are
// compared letter case included, which a parsed QUrl cannot tell since it lower-cases both.

#include <QString>
#include <QStringList>

#include <optional>

struct AppLink
{
    // The app's scheme and its two older names, which behave exactly like it.
    static const QStringList schemes;

    QString scheme;          // as written; empty when the text names none
    QString host;            // as written; empty without an authority
    QStringList pathSegments; // the path's non-empty segments, percent-decoded

    // None when the text does not read as a URL at all.
    static std::optional<AppLink> parse(const QString &text);

    // Whether the scheme is one of ours, exactly.
    bool isOurs() const;
    // "<scheme>://<host>": all a log line may say of a link, since its path, query and
    // fragment may carry anything.
    QString logName() const;

    bool operator==(const AppLink &) const = default;
};
