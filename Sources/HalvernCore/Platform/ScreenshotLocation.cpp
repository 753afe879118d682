/*
 * Reads and changes the folder GNOME Screenshot saves into by running gsettings on one schema key.
 * shared() picks the GNOME backend when its checks pass and otherwise the base, whose set() only
 * throws. In the backend, current() and set() ask isSupported() first, then call the runner and
 * judge the ProgramRun it gives back. settingValue() and folderOf() translate between a path and
 * the quoted text gsettings takes and prints.
 */
#include "HalvernCore/Platform/ScreenshotLocation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <memory>

ScreenshotLocation &ScreenshotLocation::shared()
{
    // Chosen once, at the first call, and kept from then on: a schema installed later does not
    // change which object is returned.
    static const std::unique_ptr<ScreenshotLocation> location = []() -> std::unique_ptr<ScreenshotLocation> {
        auto gnome = std::make_unique<GnomeScreenshotLocation>(GnomeScreenshotLocation::standard());
        if (gnome->isSupported())
            return gnome;
        return std::make_unique<ScreenshotLocation>();
    }();
    return *location;
}

void ScreenshotLocation::set(const QString &)
{
    throw ScreenshotLocationError(QStringLiteral("The desktop's screenshot tool cannot be told where to save"));
}

GnomeScreenshotLocation::GnomeScreenshotLocation(ProgramRunner runner, QString gsettings, QString desktop,
                                                 QStringList schemaFolders, int limit)
    : m_runner(std::move(runner))
    , m_gsettings(std::move(gsettings))
    , m_desktop(std::move(desktop))
    , m_schemaFolders(std::move(schemaFolders))
    , m_limit(limit)
{
}

GnomeScreenshotLocation GnomeScreenshotLocation::standard()
{
    QStringList folders;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/glib-2.0/schemas"));
    return GnomeScreenshotLocation(processRunner(), QStandardPaths::findExecutable(QStringLiteral("gsettings")),
                                   qEnvironmentVariable("XDG_CURRENT_DESKTOP"), folders);
}

bool GnomeScreenshotLocation::isSupported() const
{
    if (m_gsettings.isEmpty())
        return false;
    // "GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME"...
    bool onGnome = false;
    // One matching name in the list is enough. The whole-name comparison ignores case, the
    // "GNOME-" prefix does not.
    for (const QString &name : m_desktop.split(u':', Qt::SkipEmptyParts))
        onGnome = onGnome || name.compare(u"GNOME", Qt::CaseInsensitive) == 0 || name.startsWith(u"GNOME-");
    if (!onGnome)
        return false;
    for (const QString &folder : m_schemaFolders) {
        if (QFileInfo::exists(folder + u'/' + schema + QStringLiteral(".gschema.xml")))
            return true;
    }
    return false;
}

QString GnomeScreenshotLocation::toolName() const
{
    return isSupported() ? QStringLiteral("GNOME Screenshot") : QString();
}

std::optional<QString> GnomeScreenshotLocation::current() const
{
    if (!isSupported())
        return std::nullopt;
    const ProgramRun run = m_runner(m_gsettings, {QStringLiteral("get"), schema, key}, m_limit);
    // A failed start, a timeout and a nonzero status all give none, so a caller cannot tell them
    // from a value that names no folder.
    if (run.outcome != ProgramRun::Outcome::exited || run.exitCode != 0)
        return std::nullopt;
    return folderOf(run.output);
}

void GnomeScreenshotLocation::set(const QString &folder)
{
    if (!isSupported())
        throw ScreenshotLocationError(QStringLiteral("GNOME Screenshot's settings are not installed"));
    const ProgramRun run = m_runner(m_gsettings, {QStringLiteral("set"), schema, key, settingValue(folder)}, m_limit);
    switch (run.outcome) {
    case ProgramRun::Outcome::notStarted: throw ScreenshotLocationError(QStringLiteral("gsettings could not be started"));
    case ProgramRun::Outcome::timedOut:
        // Dividing by 1000.0 keeps fractions: a limit of 5000 prints "5", one of 2500 prints
        // "2.5".
        throw ScreenshotLocationError(QStringLiteral("gsettings did not answer within %1 s").arg(m_limit / 1000.0));
    case ProgramRun::Outcome::exited: break;
    }
    if (run.exitCode != 0)
        throw ScreenshotLocationError(QStringLiteral("gsettings ended with status %1").arg(run.exitCode));
}

ProgramRunner GnomeScreenshotLocation::processRunner()
{
    return [](const QString &program, const QStringList &arguments, int limit) {
        auto process = std::make_unique<QProcess>();
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        if (!process->waitForStarted(limit))
            return ProgramRun{ProgramRun::Outcome::notStarted, -1, {}};
        // QProcess's destructor kills a program that still runs, so on a timeout the unique_ptr
        // must let go of the object before it leaves scope.
        if (!process->waitForFinished(limit)) {
            // Never killed: the main thread's event loop frees it once it ends by itself.
            QProcess *running = process.release();
            // finished is only delivered where events are processed, which a pool thread may never
            // do again; hence the move to the main thread. An object can only be pushed away from
            // the thread it lives in, so the move has to happen here.
            QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
            if (QCoreApplication::instance() && running->thread() != QCoreApplication::instance()->thread())
                running->moveToThread(QCoreApplication::instance()->thread());
            return ProgramRun{ProgramRun::Outcome::timedOut, -1, {}};
        }
        ProgramRun run;
        run.outcome = ProgramRun::Outcome::exited;
        // A crashed program has no meaningful exit code; -1 makes it fail the callers' test for
        // status 0.
        run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        run.output = process->readAllStandardOutput();
        return run;
    };
}

QString GnomeScreenshotLocation::settingValue(const QString &folder)
{
    QString uri = QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded());
    // Backslashes go first; doubled after the quotes, the ones just added before each quote would
    // be doubled too.
    uri.replace(u'\\', QStringLiteral("\\\\"));
    uri.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + uri + u'\'';
}

std::optional<QString> GnomeScreenshotLocation::folderOf(const QByteArray &value)
{
    QString text = QString::fromUtf8(value).trimmed();
    // The size test turns away a lone quote, which both starts and ends the text.
    if (text.size() < 2 || !text.startsWith(u'\'') || !text.endsWith(u'\''))
        return std::nullopt;
    text = text.mid(1, text.size() - 2);
    QString unescaped;
    // Undoes the escaping: a backslash gives way to the character after it, and one at the very
    // end is kept.
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == u'\\' && index + 1 < text.size())
            ++index;
        unescaped.append(text[index]);
    }
    if (unescaped.isEmpty())
        return std::nullopt;
    const QUrl url(unescaped);
    if (url.isLocalFile())
        return url.toLocalFile();
    // A plain absolute path is taken as written, with no percent decoding.
    if (unescaped.startsWith(u'/'))
        return unescaped;
    return std::nullopt;
}
