#pragma once

// The user-defaults store: small preference values kept per domain in an INI file under
// $XDG_CONFIG_HOME ("<domain>.conf"; the app's own domain is "Tallowin/Tallowin"). Keys are
// the dotted names the app uses ("halvern.settings.v2"); a key never holds "/" or "\",
// which the file format reads as groups. A dictionary is kept as one JSON text, so its own
// keys may hold any character. Every write reaches the file before the call returns, and the
// file is readable by its owner only: the settings name the person's folders and accounts.
// Safe to use from any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class UserDefaults
{
public:
    static inline const QString standardDomain = QStringLiteral("Tallowin/Tallowin");

    // The app's own domain, shared by the whole process.
    static UserDefaults &standard();

    // Another domain by name (an older product's preferences, say), read from
    // $XDG_CONFIG_HOME/<domain>.conf.
    explicit UserDefaults(const QString &domain);
    // A store in a file of the caller's choice (tests).
    static std::unique_ptr<UserDefaults> atPath(const QString &filePath);

    QString filePath() const;
    // Whether the domain's file exists at all.
    bool exists() const;
    // False when the file exists but may not be read (its mode, another owner): the store
    // then starts empty, keeps what is set in memory for the run and never writes the file,
    // which it says once in the log.
    bool readable() const;
    // Whether the file, when there is one, reads as settings text: UTF-8 lines, each a
    // [section], a comment or a key=value. Random bytes, or a file cut inside a key, do not.
    bool wellFormed() const;
    // Copies the file as it lies to "<file>.unreadable-<UTC time>" beside it, owner-only, once
    // per store; the copy's path, or none when there is no file or it could not be copied.
    // A malformed file is copied when the store is made, before anything writes it.
    std::optional<QString> keepUnreadableCopy();
    // The copy this store kept, if it kept one.
    std::optional<QString> unreadableCopy() const;
    // Whether the file did not read as settings text when the store was made, so that all of
    // its settings were lost, not only some.
    bool wasMalformed() const { return m_wasMalformed; }

    // Reading. Each gives none when the key holds nothing (or, for the typed readers,
    // nothing of that kind).
    bool contains(const QString &key) const;
    std::optional<QVariant> value(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<QJsonObject> dictionary(const QString &key) const;
    // Every key of the domain with its value.
    QVariantMap dictionaryRepresentation() const;

    // Writing
    void setValue(const QString &key, const QVariant &value);
    void setData(const QString &key, const QByteArray &bytes);
    void setBoolean(const QString &key, bool flag);
    void setDictionary(const QString &key, const QJsonObject &dictionary);
    void remove(const QString &key);

private:
    struct AtPath
    {
    };
    UserDefaults(AtPath, const QString &filePath);
    // Writes the file and keeps it owner-only; called with m_mutex held.
    void writeThrough();

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QString m_path;
    // Set when the file may not be read: what the run sets, never written.
    std::optional<QVariantMap> m_memoryOnly;
    std::optional<QString> m_unreadableCopy;
    bool m_wasMalformed = false;
};
