/*
 * Switches the program's start at login on and off through a desktop entry in the autostart
 * folder. The file is the only state: status() reads it afresh through entryKeys(), registerItem()
 * writes it whole with the path quoted by execValue(), and unregisterItem() deletes it. Failures
 * to write or remove it are thrown as LoginItemError.
 */
#include "HalvernCore/Platform/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

LoginItemError cannotWrite()
{
    return LoginItemError(QStringLiteral("The autostart entry could not be written."));
}

// The keys of the [Desktop Entry] group, as written (no locale keys, no escapes undone).
QHash<QString, QString> entryKeys(const QString &path)
{
    // Stays empty when the file cannot be opened. A key that occurs twice keeps its last value.
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        // Splits at the first equals sign, so Exec=app --x=1 gives the value "app --x=1". Lines
        // without a key before the sign are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (inEntry && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

}

// applicationFilePath() needs the QCoreApplication object to exist already.
LoginItem::LoginItem()
    : LoginItem(defaultFolder(), QCoreApplication::applicationFilePath())
{
}

LoginItem::LoginItem(QString autostartFolder, QString executable)
    : m_folder(std::move(autostartFolder))
    , m_executable(std::move(executable))
{
}

QString LoginItem::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString LoginItem::filePath() const
{
    return m_folder + u'/' + entryName;
}

LoginItem::Status LoginItem::status() const
{
    if (!QFile::exists(filePath()))
        return Status::notRegistered;
    const QHash<QString, QString> keys = entryKeys(filePath());
    // An entry can be present yet switched off by either key. Absent keys count as enabled, and
    // Exec is not compared with m_executable.
    if (keys.value(QStringLiteral("Hidden")) == u"true"
        || keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == u"false")
        return Status::notRegistered;
    return Status::enabled;
}

void LoginItem::registerItem() const
{
    // Comes first because it can throw: an unusable path then leaves folder and file untouched.
    const QString exec = execValue(m_executable);
    if (!QDir().mkpath(m_folder))
        throw cannotWrite();
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        throw cannotWrite();
    // TryExec: once the program is removed (its package uninstalled), the desktop skips the
    // entry instead of failing to start it at every login.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tallowin\n"
                                         "Comment=Keeps your files tidy\n"
                                         "Icon=tallowin\n"
                                         "TryExec=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(QString(m_executable).replace(u'\\', QStringLiteral("\\\\")), exec);
    file.write(entry.toUtf8());
    // commit() also reports an earlier failed write, and the former entry stays in place until it
    // succeeds.
    if (!file.commit())
        throw cannotWrite();
}

// An entry that is already gone counts as success.
void LoginItem::unregisterItem() const
{
    QFile file(filePath());
    if (file.exists() && !file.remove())
        throw LoginItemError(QStringLiteral("The autostart entry could not be removed."));
}

// Escapes in two layers. A dollar sign first becomes \$ and finally \\$; a single backslash ends
// up as four. A percent sign is doubled, since a lone one would start a field code.
QString LoginItem::execValue(const QString &executable)
{
    QString quoted;
    quoted.reserve(executable.size() + 2);
    quoted.append(u'"');
    for (const QChar character : executable) {
        // A line break, for one, would end the Exec line early.
        if (character.unicode() < 0x20 || character.unicode() == 0x7F)
            throw LoginItemError(QStringLiteral("The program's path cannot be written into an autostart entry."));
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted.append(u'\\');
        else if (character == u'%')
            quoted.append(u'%');
        quoted.append(character);
    }
    quoted.append(u'"');
    // The value's own string escapes are undone before the quoting is read.
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}
