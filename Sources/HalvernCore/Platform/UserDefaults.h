#pragma once

// The user-defaults store: small preference values kept per domain in an INI file under
// $XDG_CONFIG_HOME ("<domain>.conf"; the app's own domain is "Tallowin/Tallowin"). Keys are
// the dotted names the app uses ("halvern.settings.v2"); a key never holds "/" or "\",
// which the file format reads as groups. A dictionary is kept as one JSON text, so its own
// keys may hold any character. A write is seen by every read at once and reaches the file on a
// thread of the store's own soon after, a burst of writes in one go, so no caller waits on the
// disk; flush() waits for it, and so do the store's end and a new store of the same file. The
// file is readable by its owner only: the settings name the person's folders and accounts.
// Safe to use from any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QWaitCondition>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

class UserDefaults
{
public:
    static inline const QString standardDomain = QStringLiteral("Tallowin/Tallowin");

    // The app's own domain, shared by the whole process.
    static UserDefaults &standard();

    // Another domain by name (an older product's preferences, say), read from
    // $XDG_CONFIG_HOME/<domain>.conf.
    explicit UserDefaults(const QString &domain);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;
    // A store in a file of the caller's choice (tests).
    static std::unique_ptr<UserDefaults> atPath(const QString &filePath);

    QString filePath() const;
    // Whether the domain's file exists at all, or will once the writes asked so far are in.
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
    // Returns once every write made so far is in the file.
    void flush();

    // How long the writer gathers a burst of writes before it writes the file.
    static constexpr std::chrono::milliseconds gathering{ 500 };

private:
    struct AtPath
    {
    };
    UserDefaults(AtPath, const QString &filePath);
    // Keeps the change for the writer and wakes it; called with m_mutex held.
    void keep(const QString &key, const std::optional<QVariant> &value);
    // The writer thread's loop, and its one write of the changes it took.
    void writeLoop();
    void writeFile(const QHash<QString, std::optional<QVariant>> &changes);

    mutable QMutex m_mutex;
    QVariantMap m_values;
    QString m_path;
    // Set when the file may not be read: what the run sets is kept in memory, never written.
    bool m_memoryOnly = false;
    std::optional<QString> m_unreadableCopy;
    bool m_wasMalformed = false;
    // Changes not yet in the file (none: removed), and how many writes were asked and done.
    QHash<QString, std::optional<QVariant>> m_pending;
    quint64 m_asked = 0;
    quint64 m_written = 0;
    int m_flushing = 0;
    bool m_stopping = false;
    QWaitCondition m_wake;
    QWaitCondition m_done;
    std::thread m_writer;
};
