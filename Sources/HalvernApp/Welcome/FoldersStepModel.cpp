/*
 * Keeps the list of folders on offer and turns it into settings. load() builds it from the stored
 * folders and the drives found under home, then gives the paths to one pool task, which posts each
 * count back to the main thread. setOn() changes only the list, and save() works from it, so
 * load() has to come first. The signals carry positions, which stay valid because a loaded list is
 * neither reordered nor shortened.
 */
#include "HalvernApp/Welcome/FoldersStepModel.h"

#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernApp/Welcome/WelcomeCount.h"

#include <QDir>
#include <QPointer>
#include <QSet>

FoldersStepModel::Sources FoldersStepModel::Sources::standard()
{
    return Sources{QDir::homePath(), CloudFolders::detect, WelcomeCount::files,
                   [] { HalvernCoreEngine::shared().restartWatching(); }};
}

FoldersStepModel::FoldersStepModel(SettingsStore &store, Sources sources, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_sources(std::move(sources))
{
}

void FoldersStepModel::load()
{
    // Downloads and Desktop are appended whatever the settings hold, so a list with entries has
    // been loaded, and a second call keeps the switches as they were set.
    if (!m_choices.isEmpty())
        return;
    const QStringList folders = m_store.settings().allDocumentFolders();
    const QSet<QString> current(folders.cbegin(), folders.cend());
    // With nothing stored, both local folders start on; with only Downloads stored, Desktop starts
    // off.
    const auto chosen = [&current](const QString &path) { return current.isEmpty() || current.contains(path); };

    const QString downloads = m_sources.home + QStringLiteral("/Downloads");
    const QString desktop = m_sources.home + QStringLiteral("/Desktop");
    m_choices.append(FolderChoice{downloads, QStringLiteral("Downloads"), std::nullopt, chosen(downloads)});
    m_choices.append(FolderChoice{desktop, QStringLiteral("Desktop"), std::nullopt, chosen(desktop)});
    // An empty set leaves every drive off.
    for (const CloudFolders::Drive &drive : m_sources.detectDrives(m_sources.home))
        m_choices.append(FolderChoice{drive.path, drive.name, driveNote, current.contains(drive.path)});
    emit choicesChanged();
    startCounting();
}

void FoldersStepModel::startCounting()
{
    QStringList paths;
    for (const FolderChoice &choice : std::as_const(m_choices))
        paths.append(choice.path);
    // The count holds only the paths and a guarded pointer back: a step that is gone
    // drops what arrives, and the counting simply runs to its end.
    const QPointer<FoldersStepModel> model(this);
    // The task takes its own copy of countFiles and leaves the model alone; the pointer is tested
    // only in the posted call, on the main thread.
    workPool()->start([paths, count = m_sources.countFiles, model] {
        for (const QString &path : paths) {
            const qint64 files = count(path);
            postToMainThread([model, path, files] {
                if (model)
                    model->showCount(path, files);
            });
        }
    });
}

void FoldersStepModel::showCount(const QString &path, qint64 count)
{
    // Looked up by path, since that is all the pool task carries; a path not in the list changes
    // nothing.
    for (qsizetype index = 0; index < m_choices.size(); ++index) {
        if (m_choices[index].path == path) {
            m_choices[index].count = count;
            emit countChanged(index);
            return;
        }
    }
}

void FoldersStepModel::setOn(qsizetype index, bool on)
{
    if (index < 0 || index >= m_choices.size() || m_choices[index].on == on)
        return;
    m_choices[index].on = on;
    emit switchChanged(index);
}

bool FoldersStepModel::canContinue() const
{
    return std::any_of(m_choices.cbegin(), m_choices.cend(), [](const FolderChoice &choice) { return choice.on; });
}

QString FoldersStepModel::detail(const FolderChoice &choice)
{
    if (!choice.count)
        return choice.note.value_or(QStringLiteral("Counting\u2026"));
    const QString count = DisplayFormat::fileCount(*choice.count);
    return choice.note ? *choice.note + DisplayFormat::separator + count : count;
}

QString FoldersStepModel::storedForm(const QString &path) const
{
    // The slash keeps a neighbour out: with home "/home/a", "/home/ab/x" stays as it is, while
    // "/home/a/Desktop" becomes "~/Desktop".
    const QString below = m_sources.home + u'/';
    if (path.startsWith(below))
        return u'~' + path.mid(m_sources.home.size());
    return path;
}

void FoldersStepModel::save()
{
    // A choice counts as a drive only when it is still found now.
    QSet<QString> drives;
    for (const CloudFolders::Drive &drive : m_sources.detectDrives(m_sources.home))
        drives.insert(drive.path);
    QSet<QString> offered;
    for (const FolderChoice &choice : std::as_const(m_choices))
        offered.insert(choice.path);
    // Stored folders may be written with "~", while offered paths are full, so they are expanded
    // for the comparison but kept in their stored spelling. An offered folder is dropped here even
    // when it is switched off; only the loop below puts the chosen ones back, so none is listed
    // twice.
    const auto kept = [&offered](const QStringList &stored) {
        QStringList folders;
        for (const QString &folder : stored) {
            if (!offered.contains(AppSettings::expandingTilde(folder)))
                folders.append(folder);
        }
        return folders;
    };

    QStringList documentFolders;
    QStringList syncedFolders;
    for (const FolderChoice &choice : std::as_const(m_choices)) {
        if (!choice.on)
            continue;
        if (drives.contains(choice.path))
            syncedFolders.append(choice.path);
        else
            documentFolders.append(storedForm(choice.path));
    }
    // Both lists are filtered from this one copy, taken ahead of the first update.
    const AppSettings before = m_store.settings();
    m_store.update([&](AppSettings &settings) { settings.documentFolders = documentFolders + kept(before.documentFolders); });
    m_store.update([&](AppSettings &settings) { settings.syncedFolders = syncedFolders + kept(before.syncedFolders); });
    m_store.update([](AppSettings &settings) { settings.documentsEnabled = true; });
    if (m_sources.restartWatching)
        m_sources.restartWatching();
    emit saved();
}
