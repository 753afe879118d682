/*
 * Backs a settings page whose rows are computed from the settings store on each read, while the
 * drives, the learned profile and the "Copied" mark are held in the model. Edits update the store
 * first and then, for folders and drives, restart watching through a seam. Relearning works on
 * copies in a static coroutine, so it can finish without the model. The texts for AI tools are
 * built from the program's folder and quoted for a shell or for JSON. Store changes, the learner
 * and the copy timer all reach the page through changed().
 */
#include "HalvernApp/Settings/DocumentsSettingsModel.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "HalvernCore/Services/Learning/SystemLearner.h"
#include "HalvernCore/Services/Intake/FileWatcher.h"
#include "HalvernApp/Settings/SettingsPaths.h"
#include "HalvernApp/Settings/WatchRestart.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Decimal.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <system_error>

namespace {

// Listing fails for a folder that exists but may not be read; QDir cannot tell that from
// an empty folder, the directory iterator's error can.
bool canListFolder(const QString &fullPath)
{
    // The overload with an error code reports a failure instead of throwing. Opening the directory
    // is the whole test, no entry is looked at. A missing folder fails too, which is why
    // blockedFolders() leaves those out before it asks.
    std::error_code error;
    std::filesystem::directory_iterator listing(std::filesystem::path(fullPath.toStdString()), error);
    return !error;
}

// The characters a shell still reads inside double quotes, and the quote itself.
bool needsSingleQuotes(const QString &path)
{
    // A single quote or a space is not in the set: inside double quotes a shell takes both as they
    // are.
    for (const QChar character : path) {
        if (QStringView(u"\"\\$`!").contains(character))
            return true;
    }
    return false;
}

}

// The revealer is not set here, so show() falls back to the desktop's file manager, and
// copiedMilliseconds keeps its default of 2500.
DocumentsSettingsModel::Seams DocumentsSettingsModel::systemSeams(FolderChooser chooseFolder)
{
    Seams seams;
    seams.restartWatching = ::restartWatching;
    seams.chooseFolder = std::move(chooseFolder);
    seams.relearn = [](const AppSettings &settings) { return SystemLearner::relearn(settings); };
    seams.rereadIfRulesChanged = [](bool force) { DocumentPipeline::shared().rereadIfRulesChanged(force); };
    seams.remindersBlocked = [] { return LifeAdmin::shared().remindersBlocked(); };
    seams.canList = canListFolder;
    seams.copyText = [](const QString &text) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    // Qt knows this folder only once the application object exists, so the seams have to be made
    // after it.
    seams.programFolder = QCoreApplication::applicationDirPath();
    return seams;
}

DocumentsSettingsModel::DocumentsSettingsModel(SettingsStore &store, Seams seams, QList<CloudFolders::Drive> drives,
                                               std::optional<FilingProfile> profile, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_seams(std::move(seams))
    , m_drives(std::move(drives))
    , m_profile(std::move(profile))
{
    connect(&m_store, &SettingsStore::settingsChanged, this, &DocumentsSettingsModel::changed);
    // Fires once after each start, and the handler then drops the "Copied" mark.
    m_copiedShown.setSingleShot(true);
    connect(&m_copiedShown, &QTimer::timeout, this, [this] {
        m_copied.reset();
        emit changed();
    });
}

// Drives and profile are read once, here. The drive list stays as found for the life of the model,
// and the profile is replaced only when relearning ends.
DocumentsSettingsModel::DocumentsSettingsModel(SettingsStore &store, Seams seams, QObject *parent)
    : DocumentsSettingsModel(store, std::move(seams), CloudFolders::detect(QDir::homePath()), FilingProfile::current(),
                             parent)
{
}

// Runs a made-up receipt through the same naming call with the stored pattern and date switch, so
// the example follows both settings.
QString DocumentsSettingsModel::patternExample() const
{
    DocumentFacts facts;
    facts.kind = DocKind::receipt;
    facts.confidence = 1.0;
    facts.sender = QStringLiteral("Uber");
    facts.amount = Decimal::fromString(u"23.40");
    facts.currency = QStringLiteral("USD");
    const QDate date(2026, 11, 3);
    if (date.isValid())
        facts.docDate = date.startOfDay();
    const AppSettings settings = m_store.settings();
    const std::optional<QString> name = DocumentFiling::proposedName(
        facts, QStringLiteral("x.pdf"), QDateTime::currentDateTime(), settings.dateInName, settings.namePattern);
    // When no name is proposed for the sample, its original name stands in, so the sentence never
    // has a gap.
    return QStringLiteral("Like %1. Words in braces: sender, kind, amount, date, year, month.")
        .arg(name.value_or(QStringLiteral("x.pdf")));
}

QString DocumentsSettingsModel::dateExample() const
{
    // Both texts are fixed: a changed name pattern shows in patternExample() but not here.
    return m_store.settings().dateInName ? QStringLiteral("Uber receipt $23.40 2026-11-03")
                                         : QStringLiteral("Uber receipt $23.40");
}

QList<LearnedRule> DocumentsSettingsModel::shownRules() const
{
    if (!m_profile)
        return {};
    // mid() stops at the end of the list: 15 rules give the first 12, 3 rules give all 3.
    return m_profile->rules.mid(0, shownRuleLimit);
}

QString DocumentsSettingsModel::ruleFolderText(const LearnedRule &rule)
{
    const QString folder = SettingsPaths::abbreviatingHome(rule.folder);
    // The word "year" is added literally, as a placeholder: a by-year rule for "~/Taxes" reads
    // "~/Taxes/year".
    return rule.byYear ? folder + QStringLiteral("/year") : folder;
}

bool DocumentsSettingsModel::offersNameStyle() const
{
    // One difference is enough: a separator such as "_" offers the switch even when the style is
    // not lowercase. Without a profile there is nothing to offer.
    return m_profile && (m_profile->style.separator != QStringLiteral(" ") || m_profile->style.lowercase);
}

QString DocumentsSettingsModel::nameStyleLine() const
{
    // Without a profile the default style fills both places, so the two examples are the same.
    const NamingStyle style = m_profile ? m_profile->style : NamingStyle{};
    return QStringLiteral("Your files often look like %1. Off: %2").arg(style.example(), NamingStyle{}.example());
}

QString DocumentsSettingsModel::noRulesText() const
{
    return m_learning ? QStringLiteral("Reading your folders…")
                      : QStringLiteral("No habits found yet. Keep a few files in folders of your own and they will "
                                       "show here.");
}

QStringList DocumentsSettingsModel::blockedFolders() const
{
    const AppSettings settings = m_store.settings();
    QStringList blocked;
    for (const QString &entry : settings.learnFromFolders + settings.documentFolders) {
        const QString path = SettingsPaths::expandingHome(entry);
        // Entries are compared after "~" is expanded, so a folder in both lists, once as "~/Docs"
        // and once in full, is reported once. A folder that does not exist is no permission
        // problem and is skipped.
        if (blocked.contains(path) || !QFileInfo::exists(path))
            continue;
        if (!m_seams.canList(path))
            blocked.append(path);
    }
    return blocked;
}

QString DocumentsSettingsModel::blockedText(const QString &fullPath)
{
    return QStringLiteral("Can't read %1. Check its permissions.").arg(SettingsPaths::abbreviatingHome(fullPath));
}

void DocumentsSettingsModel::revealFolder(const QString &fullPath) const
{
    show(fullPath);
}

void DocumentsSettingsModel::learnAgain()
{
    // One run at a time: the flag is cleared only when the result comes back to the model.
    if (m_learning)
        return;
    // Set before the signal, so a page that reads noRulesText() in answer to it already gets the
    // "Reading your folders…" text.
    m_learning = true;
    emit changed();
    // The task frees itself when it ends; the model may be gone by then.
    relearnInBackground(this, m_seams, m_store.settings());
}

// The seams and settings are copied into the coroutine, because references into the model would
// dangle if the page closed during the wait.
QCoro::Task<> DocumentsSettingsModel::relearnInBackground(QPointer<DocumentsSettingsModel> model, Seams seams,
                                                          AppSettings settings)
{
    // The job holds its own copy of the settings, so edits made while it runs do not reach this
    // run.
    auto work = [relearn = seams.relearn, settings] { return relearn(settings); };
    auto relearning = runInBackground(std::move(work));
    FilingProfile learned = co_await std::move(relearning);
    if (model) {
        model->m_profile = std::move(learned);
        model->m_learning = false;
        emit model->changed();
    }
    // The new profile is saved already: the library is read again by it even when the page
    // that asked has closed.
    seams.rereadIfRulesChanged(true);
}

QStringList DocumentsSettingsModel::documentFolders() const
{
    return m_store.settings().documentFolders;
}

void DocumentsSettingsModel::addFolder()
{
    const std::optional<QString> chosen = m_seams.chooseFolder(QStringLiteral("Add"));
    // A cancelled picker or an entry with the same text changes nothing and does not restart
    // watching.
    if (!chosen || documentFolders().contains(*chosen))
        return;
    m_store.update([&chosen](AppSettings &settings) { settings.documentFolders.append(*chosen); });
    m_seams.restartWatching();
}

void DocumentsSettingsModel::removeFolder(const QString &path)
{
    m_store.update([&path](AppSettings &settings) { settings.documentFolders.removeAll(path); });
    m_seams.restartWatching();
}

QString DocumentsSettingsModel::filedIntoText() const
{
    // Expanding first and then shortening gives one form for both ways of storing the root:
    // "~/Documents" and the full path of that folder read the same.
    return SettingsPaths::abbreviatingHome(SettingsPaths::expandingHome(m_store.settings().documentsRootPath));
}

bool DocumentsSettingsModel::isSynced(const CloudFolders::Drive &drive) const
{
    return m_store.settings().syncedFolders.contains(drive.path);
}

void DocumentsSettingsModel::setSynced(const CloudFolders::Drive &drive, bool on)
{
    // Removing first means that switching on a drive already listed leaves one entry, moved to the
    // end: A, B with A switched on becomes B, A.
    m_store.update([&drive](AppSettings &settings) { settings.syncedFolders.removeAll(drive.path); });
    if (on)
        m_store.update([&drive](AppSettings &settings) { settings.syncedFolders.append(drive.path); });
    m_seams.restartWatching();
}

QString DocumentsSettingsModel::noDrivesText()
{
    return QStringLiteral("No Dropbox, Google Drive, OneDrive or Box folder on this computer.");
}

QString DocumentsSettingsModel::daysText(qint64 days)
{
    return QStringLiteral("Remind %1 days before an ID or warranty ends").arg(QString::number(days));
}

bool DocumentsSettingsModel::showsRemindersWarning() const
{
    // The reminders check runs only while reminders are turned on; without the seam there is no
    // warning.
    return m_store.settings().remindForBills && m_seams.remindersBlocked && m_seams.remindersBlocked();
}

QString DocumentsSettingsModel::remindersWarningText()
{
    return QStringLiteral("Tallowin can't write its reminders file, so no reminders are being added.");
}

void DocumentsSettingsModel::revealRemindersFolder() const
{
    show(DataFolder::library());
}

void DocumentsSettingsModel::show(const QString &fullPath) const
{
    if (m_seams.revealer)
        reveal(fullPath, m_seams.revealer);
    else
        reveal(fullPath);
}

QString DocumentsSettingsModel::serverPath() const
{
    return m_seams.programFolder + QStringLiteral("/brenwick");
}

QString DocumentsSettingsModel::commandLine(const QString &serverPath)
{
    QString quoted;
    if (needsSingleQuotes(serverPath)) {
        QString escaped = serverPath;
        // A single quote cannot be escaped within single quotes, so each one closes the string,
        // adds an escaped quote and opens it again: /opt/it's becomes '/opt/it'\''s'.
        escaped.replace(u'\'', QStringLiteral("'\\''"));
        quoted = u'\'' + escaped + u'\'';
    } else {
        // None of the characters a shell reads in double quotes occurs here, so the quotes just
        // hold a path with spaces together as one argument.
        quoted = u'"' + serverPath + u'"';
    }
    return QStringLiteral("claude mcp add tallowin -- ") + quoted;
}

QString DocumentsSettingsModel::configurationEntry(const QString &serverPath)
{
    // The serializer writes the path as a JSON string, escapes and all; the brackets of the
    // one-element array around it are cut off.
    const QByteArray array = QJsonDocument(QJsonArray{serverPath}).toJson(QJsonDocument::Compact);
    const QString string = QString::fromUtf8(array.mid(1, array.size() - 2));
    // The result is one member without outer braces, to be placed inside an existing JSON object.
    return QStringLiteral("\"tallowin\": { \"command\": %1 }").arg(string);
}

QString DocumentsSettingsModel::copyTitle(const QString &id) const
{
    // An empty optional equals no id, so with nothing copied each button reads "Copy Setup".
    return m_copied == id ? QStringLiteral("Copied") : QStringLiteral("Copy Setup");
}

void DocumentsSettingsModel::copy(const QString &line, const QString &id)
{
    if (m_seams.copyText)
        m_seams.copyText(line);
    // One id is held at a time, so copying "json" takes the mark from "code" at once. Starting a
    // running timer begins its time anew: with 2500 ms, a second press after 2000 ms keeps the
    // mark until 4500 ms after the first.
    m_copied = id;
    emit changed();
    // "Copied" answers the press; left standing it would say a later copy happened too.
    m_copiedShown.start(m_seams.copiedMilliseconds);
}

std::optional<QString> DocumentsSettingsModel::notWatchedText(const QString &folder)
{
    // Stored folders may begin with "~", so the path is expanded before the watcher is asked.
    const std::optional<QString> problem = FileWatcher::watchProblem(SettingsPaths::expandingHome(folder));
    if (!problem)
        return std::nullopt;
    return QStringLiteral("Not watched: %1.").arg(*problem);
}
