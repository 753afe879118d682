#include "HalvernCore/Platform/UserDefaults.h"

#include "HalvernCore/Support/Logging.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QStringDecoder>
#include <QStringTokenizer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

// The file is made owner-only before its first write, so it never lies open to others for a
// moment; QSettings' atomic writes keep the mode of the file they replace.
void createOwnerOnly(const QString &filePath)
{
    if (QFileInfo::exists(filePath))
        return;
    QDir().mkpath(QFileInfo(filePath).path());
    const int descriptor
        = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0)
        ::close(descriptor);
}

// The stores alive, so that a new store of a file reads it after the writes still on their way.
QMutex storesMutex;
QMultiHash<QString, UserDefaults *> &liveStores()
{
    static QMultiHash<QString, UserDefaults *> stores;
    return stores;
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults(standardDomain);
    return defaults;
}

UserDefaults::UserDefaults(const QString &domain)
    : UserDefaults(AtPath{}, configHome() + QLatin1Char('/') + domain + QStringLiteral(".conf"))
{
}

std::unique_ptr<UserDefaults> UserDefaults::atPath(const QString &filePath)
{
    return std::unique_ptr<UserDefaults>(new UserDefaults(AtPath{}, filePath));
}

UserDefaults::UserDefaults(AtPath, const QString &filePath)
{
    {
        QMutexLocker stores(&storesMutex);
        for (UserDefaults *other : liveStores().values(filePath))
            other->flush();
        liveStores().insert(filePath, this);
    }
    // Looked at before QSettings reads it: a file that cannot be opened reads as empty, and
    // its next write would replace it whole.
    const int descriptor = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int openError = descriptor < 0 ? errno : 0;
    if (descriptor >= 0)
        ::close(descriptor);
    if (openError != 0 && openError != ENOENT) {
        m_memoryOnly = true;
        qCWarning(lcSettings, "Cannot read the settings file %s (%s): this run uses the defaults and never writes it",
            qUtf8Printable(filePath), std::strerror(openError));
    }
    m_path = filePath;
    if (m_memoryOnly)
        return;
    {
        const QSettings settings(filePath, QSettings::IniFormat);
        for (const QString &key : settings.allKeys())
            m_values.insert(key, settings.value(key));
    }
    if (!wellFormed()) {
        m_wasMalformed = true;
        if (const std::optional<QString> copy = keepUnreadableCopy())
            qCWarning(lcSettings, "The settings file %s could not be read; it is kept as %s and its settings take their defaults",
                qUtf8Printable(filePath), qUtf8Printable(*copy));
    }
}

UserDefaults::~UserDefaults()
{
    {
        QMutexLocker stores(&storesMutex);
        liveStores().remove(m_path, this);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    if (m_writer.joinable())
        m_writer.join();
}

bool UserDefaults::readable() const
{
    QMutexLocker lock(&m_mutex);
    return !m_memoryOnly;
}

bool UserDefaults::wellFormed() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // no file, or one readable() tells about
    // A NUL byte inside a value is read with the rest of its line, and the settings that hold
    // one are left out where they are read; a run of zeros where lines belong has no "=".
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') ? !line.endsWith(u']') : !line.contains(u'='))
            return false;
    }
    return true;
}

std::optional<QString> UserDefaults::keepUnreadableCopy()
{
    // The copy is of the settings as this store holds them: the writes asked before go in first.
    flush();
    QMutexLocker lock(&m_mutex);
    if (m_unreadableCopy)
        return m_unreadableCopy;
    QFile source(m_path);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = source.readAll();
    const QString base = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int number = 1; number < 100; ++number) {
        const QString candidate = number == 1 ? base : base + u'-' + QString::number(number);
        const int descriptor = ::open(
            QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        QFile copy;
        const bool written = copy.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
            && copy.write(bytes) == bytes.size() && copy.flush() && ::fsync(descriptor) == 0;
        copy.close();
        if (!written) {
            QFile::remove(candidate);
            return std::nullopt;
        }
        m_unreadableCopy = candidate;
        return candidate;
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::unreadableCopy() const
{
    QMutexLocker lock(&m_mutex);
    return m_unreadableCopy;
}

QString UserDefaults::filePath() const
{
    return m_path;
}

bool UserDefaults::exists() const
{
    // A store that has writes on their way makes its file with the first of them.
    QMutexLocker lock(&m_mutex);
    return (!m_memoryOnly && m_written < m_asked) || QFileInfo::exists(m_path);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<QVariant> UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const auto stored = value(key);
    // The file keeps byte strings in a form of their own; plain text is not data.
    if (!stored || stored->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return stored->toByteArray();
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return stored->toString();
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    // The file stores flags as the texts "true" and "false".
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->typeId() == QMetaType::Bool)
        return stored->toBool();
    const QString text = stored->toString();
    if (text == QLatin1StringView("true") || text == QLatin1StringView("1"))
        return true;
    if (text == QLatin1StringView("false") || text == QLatin1StringView("0"))
        return false;
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString &key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const qint64 number = stored->toString().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<QJsonObject> UserDefaults::dictionary(const QString &key) const
{
    const auto stored = string(key);
    if (!stored)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    // A window hidden where it stood, a switch set as it was: the file holds it already, or
    // will once the writes asked before are done.
    const auto held = m_values.constFind(key);
    if (held != m_values.constEnd() && held->metaType() == value.metaType() && *held == value)
        return;
    m_values.insert(key, value);
    keep(key, value);
}

void UserDefaults::setData(const QString &key, const QByteArray &bytes)
{
    setValue(key, QVariant(bytes));
}

void UserDefaults::setBoolean(const QString &key, bool flag)
{
    setValue(key, QVariant(flag));
}

void UserDefaults::setDictionary(const QString &key, const QJsonObject &dictionary)
{
    setValue(key, QString::fromUtf8(QJsonDocument(dictionary).toJson(QJsonDocument::Compact)));
}

void UserDefaults::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_values.remove(key);
    keep(key, std::nullopt);
}

void UserDefaults::keep(const QString &key, const std::optional<QVariant> &value)
{
    if (m_memoryOnly)
        return;
    m_pending.insert(key, value);
    ++m_asked;
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writeLoop(); });
    m_wake.wakeAll();
}

void UserDefaults::flush()
{
    QMutexLocker lock(&m_mutex);
    ++m_flushing;
    m_wake.wakeAll();
    while (m_written < m_asked)
        m_done.wait(&m_mutex);
    --m_flushing;
}

void UserDefaults::writeLoop()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (m_pending.isEmpty() && !m_stopping)
            m_wake.wait(&m_mutex);
        if (m_pending.isEmpty())
            return;
        // A window's frame, a switch turned twice, a page of settings: one write for them all.
        QDeadlineTimer gathered(gathering);
        while (!m_stopping && m_flushing == 0 && !gathered.hasExpired())
            m_wake.wait(&m_mutex, gathered);
        const auto changes = std::exchange(m_pending, {});
        const quint64 asked = m_asked;
        lock.unlock();
        writeFile(changes);
        lock.relock();
        m_written = asked;
        m_done.wakeAll();
    }
}

void UserDefaults::writeFile(const QHash<QString, std::optional<QVariant>> &changes)
{
    createOwnerOnly(m_path);
    // A store of the writer's own: QSettings merges the changes with the file as it lies.
    QSettings settings(m_path, QSettings::IniFormat);
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (change.value())
            settings.setValue(change.key(), *change.value());
        else
            settings.remove(change.key());
    }
    settings.sync();
    // A file an older version left readable by others is narrowed at its next write.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
