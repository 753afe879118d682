#include "ScreenshotLocation.h"

#include <QCoro/QCoroProcess>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

QCoro::Task<std::optional<QString>> ScreenshotLocation::current() const
{
    co_return std::nullopt;
}

QCoro::Task<ScreenshotLocation::Change> ScreenshotLocation::set(QString) const
{
    co_return Change{false, QStringLiteral("The desktop's screenshot tool has no folder setting.")};
}

ScreenshotLocation &ScreenshotLocation::shared()
{
    static const std::unique_ptr<ScreenshotLocation> location = []() -> std::unique_ptr<ScreenshotLocation> {
        auto gnome = std::make_unique<GnomeScreenshotLocation>(GnomeScreenshotLocation::standard());
        if (gnome->isSupported())
            return gnome;
        return std::make_unique<ScreenshotLocation>();
    }();
    return *location;
}

ProgramRunner ScreenshotLocation::processRunner()
{
    return [](QString program, QStringList arguments, int limit) -> QCoro::Task<ProgramRun> {
        auto *process = new QProcess;
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        if (!co_await qCoro(process).waitForStarted(limit)) {
            delete process;
            co_return ProgramRun{ProgramRun::Outcome::notStarted, -1, {}};
        }
        if (!co_await qCoro(process).waitForFinished(limit)) {
            // Never killed: it is freed once it ends by itself.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            co_return ProgramRun{ProgramRun::Outcome::timedOut, -1, {}};
        }
        ProgramRun run;
        run.outcome = ProgramRun::Outcome::exited;
        run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        run.output = process->readAllStandardOutput();
        process->deleteLater();
        co_return run;
    };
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

QCoro::Task<std::optional<QString>> GnomeScreenshotLocation::current() const
{
    if (!isSupported())
        co_return std::nullopt;
    const QStringList arguments{QStringLiteral("get"), schema, key};
    auto running = m_runner(m_gsettings, arguments, m_limit);
    const ProgramRun run = co_await std::move(running);
    if (run.outcome != ProgramRun::Outcome::exited || run.exitCode != 0)
        co_return std::nullopt;
    co_return folderOf(run.output);
}

QCoro::Task<ScreenshotLocation::Change> GnomeScreenshotLocation::set(QString folder) const
{
    if (!isSupported())
        co_return Change{false, QStringLiteral("GNOME Screenshot's settings are not installed.")};
    const QStringList arguments{QStringLiteral("set"), schema, key, settingValue(folder)};
    auto running = m_runner(m_gsettings, arguments, m_limit);
    const ProgramRun run = co_await std::move(running);
    switch (run.outcome) {
    case ProgramRun::Outcome::notStarted: co_return Change{false, QStringLiteral("gsettings could not be started.")};
    case ProgramRun::Outcome::timedOut:
        co_return Change{false, QStringLiteral("gsettings did not answer within %1 s.").arg(m_limit / 1000.0)};
    case ProgramRun::Outcome::exited: break;
    }
    if (run.exitCode != 0)
        co_return Change{false, QStringLiteral("gsettings ended with status %1.").arg(run.exitCode)};
    co_return Change{true, {}};
}

QString GnomeScreenshotLocation::settingValue(const QString &folder)
{
    QString uri = QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded());
    uri.replace(u'\\', QStringLiteral("\\\\"));
    uri.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + uri + u'\'';
}

std::optional<QString> GnomeScreenshotLocation::folderOf(const QByteArray &value)
{
    QString text = QString::fromUtf8(value).trimmed();
    if (text.size() < 2 || !text.startsWith(u'\'') || !text.endsWith(u'\''))
        return std::nullopt;
    text = text.mid(1, text.size() - 2);
    QString unescaped;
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
    if (unescaped.startsWith(u'/'))
        return unescaped;
    return std::nullopt;
}
