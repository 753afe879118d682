/*
 * Holds what the menu bar panel shows: the document counts, the recent screenshots and the card
 * that files everything or undoes it. Notifications lead to load(), which lets one coroutine at a
 * time read in the background, while numbered changes adjust the counts between reads through
 * follow(). File All and Undo run on a one-thread pool of their own and end by posting
 * documentsChanged, which brings the fresh load. The coroutines hold the model by QPointer and
 * test it after each wait, since it may be gone by then.
 */
#include "HalvernApp/MenuBar/MenuBarPanelModel.h"

#include "HalvernCore/Database/FullTextRebuild.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernApp/Shell/AppActions.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <utility>

MenuBarPanelModel::Services MenuBarPanelModel::Services::standard(std::function<AppActions *()> actions)
{
    Services services;
    services.library = PanelLibrary::standard();
    services.pipeline = PanelPipeline::standard();
    services.settings = &SettingsStore::shared();
    services.center = &NotificationCenter::shared();
    services.actions = std::move(actions);
    // A sleep of zero milliseconds still goes through the event loop, which lets the UI thread
    // draw between two chunks.
    services.yield = []() -> QCoro::Task<> { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); };
    services.rebuild = &FullTextRebuild::shared();
    return services;
}

MenuBarPanelModel::MenuBarPanelModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_countCheck(new QTimer(this))
    , m_moves(std::make_unique<QThreadPool>())
{
    // With one thread, the reads, chunks and undos queued here run one after another and never
    // overlap.
    m_moves->setMaxThreadCount(1);
    NotificationCenter &center = *m_services.center;
    center.observe(Notifications::documentCountsChanged, this, [this](const QVariant &object) {
        if (object.canConvert<HalvernDatabase::CountsChange>())
            follow(object.value<HalvernDatabase::CountsChange>());
    });
    // A library that numbers its changes keeps the counts up to date itself; from any other
    // source they are counted again after each change.
    center.observe(Notifications::screenshotProcessed, this, [this](const QVariant &) { load(!followsChanges()); });
    // Opening the panel counts in any case, even when changes are being followed.
    center.observe(Notifications::menuBarWillOpen, this, [this](const QVariant &) { loadData(); });
    // A File All run and its Undo post once themselves when they end; the pipeline's posts
    // meanwhile would only reread counts that are still moving.
    center.observe(Notifications::documentsChanged, this, [this](const QVariant &) {
        if (!busy())
            load(!followsChanges());
    });
    connect(m_services.settings, &SettingsStore::settingsChanged, this, &MenuBarPanelModel::changed);
    if (m_services.rebuild) {
        // Connected before start(), so progress reported from the very start is not missed.
        connect(m_services.rebuild, &FullTextRebuild::progressChanged, this, &MenuBarPanelModel::changed);
        m_services.rebuild->start();
    }
    // Followed counts that ever went astray are put right within minutes.
    m_countCheck->setInterval(countCheckMilliseconds);
    // Without a count there is nothing to put right; a first or failed count is left to the other
    // loads.
    connect(m_countCheck, &QTimer::timeout, this, [this] {
        if (m_files)
            load(true);
    });
    m_countCheck->start();
}

MenuBarPanelModel::~MenuBarPanelModel()
{
    // Blocks until the file moves already handed to the pool are done, so none is cut off halfway.
    // Background loads use another pool and are not waited for.
    m_moves->waitForDone();
}

std::optional<HalvernDatabase::FullTextProgress> MenuBarPanelModel::libraryUpdate() const
{
    if (!m_services.rebuild)
        return std::nullopt;
    return m_services.rebuild->progress();
}

QString MenuBarPanelModel::libraryUpdateText()
{
    return tr("Updating the library...");
}

// Rounds down: 299 of 300 gives 99, so 100 appears only once done reaches total. A total of zero
// gives 0 instead of a division by zero, and a done beyond the total is held at 100.
int MenuBarPanelModel::libraryUpdatePercent(const HalvernDatabase::FullTextProgress &progress)
{
    if (progress.total <= 0)
        return 0;
    return int(std::clamp<qint64>(progress.done * 100 / progress.total, 0, 100));
}

bool MenuBarPanelModel::autoFileNewDocuments() const
{
    return m_services.settings->settings().autoFileNewDocuments;
}

void MenuBarPanelModel::setAutoFileNewDocuments(bool on)
{
    // Setting the value it already has writes nothing to the store.
    if (on == autoFileNewDocuments())
        return;
    m_services.settings->update([on](AppSettings &settings) { settings.autoFileNewDocuments = on; });
}

QString MenuBarPanelModel::summaryText() const
{
    const AppSettings settings = m_services.settings->settings();
    if (settings.allDocumentFolders().isEmpty())
        return tr("Labelling new screenshots");
    // Filing waits while it is off, and while the welcome has yet to be finished.
    if (settings.autoFileNewDocuments && DocumentPipeline::mayFileOnArrival())
        return tr("Naming and filing new downloads");
    return tr("Naming new downloads for you to file");
}

// Nothing shows until a count has succeeded. After that the card also stays up with both counts at
// zero while something was just filed, so that its Undo can still be reached.
bool MenuBarPanelModel::showsCard() const
{
    if (!m_files)
        return false;
    return m_files->ready + m_files->copies > 0 || busy() || m_filedNow > 0;
}

// The running states are tested first because m_filedNow is already above zero after the first
// filed chunk, and stays so until an undo ends; tested first, it would show "filed" too early.
MenuBarPanelModel::CardState MenuBarPanelModel::cardState() const
{
    if (m_filing)
        return CardState::filing;
    if (m_undoing)
        return CardState::undoing;
    return m_filedNow > 0 ? CardState::filed : CardState::ready;
}

MenuBarPanelModel::CardControl MenuBarPanelModel::cardControl() const
{
    switch (cardState()) {
    case CardState::filing:
    case CardState::undoing:
        return CardControl::progress;
    case CardState::filed:
        return CardControl::undo;
    case CardState::ready:
        break;
    }
    // The card can be up for copies alone: with 0 ready and 3 copies there is nothing to file, so
    // it has no control.
    return m_files && m_files->ready >= 1 ? CardControl::fileAll : CardControl::none;
}

QString MenuBarPanelModel::readyText() const
{
    // Tested before the shared wording, since m_filedNow still holds the filed number during an
    // undo and would read as "Filed".
    if (m_undoing)
        return undoingText(m_filedNow);
    return readyText(m_files, m_filing, m_filedNow);
}

QString MenuBarPanelModel::undoingText(qint64 filedNow)
{
    if (filedNow == 1)
        return tr("Undoing 1 file\u2026");
    return tr("Undoing %1 files\u2026").arg(QLocale().toString(filedNow));
}

// Filing wins over filed, and filed over ready. A run that has just begun reads "Filing 0 files…";
// one that ended with 1200 reads "Filed 1,200 files" in an English locale; one that filed nothing
// falls through to the ready count.
QString MenuBarPanelModel::readyText(const std::optional<Summary> &files, bool filing, qint64 filedNow)
{
    const QLocale locale;
    // While filing the plural stands for every count, 0 and 1 too.
    if (filing)
        return tr("Filing %1 files\u2026").arg(locale.toString(filedNow));
    if (filedNow == 1)
        return tr("Filed 1 file");
    if (filedNow > 1)
        return tr("Filed %1 files").arg(locale.toString(filedNow));
    const qint64 ready = files ? files->ready : 0;
    if (ready == 1)
        return tr("1 file ready to file");
    return tr("%1 files ready to file").arg(locale.toString(ready));
}

std::optional<QString> MenuBarPanelModel::copiesBadge() const
{
    if (!m_files || m_files->copies < 1)
        return std::nullopt;
    if (m_files->copies == 1)
        return tr("1 copy");
    return tr("%1 copies").arg(QLocale().toString(m_files->copies));
}

void MenuBarPanelModel::loadData()
{
    load(true);
}

// Requests fold together. During a load, any number of further calls queue a single extra pass,
// and that pass counts if at least one of them asked for it: load(false) never withdraws an
// earlier load(true).
void MenuBarPanelModel::load(bool counts)
{
    m_countWanted = m_countWanted || counts;
    if (m_loading) {
        m_loadQueued = true;
        return;
    }
    m_loading = true;
    runLoads(QPointer<MenuBarPanelModel>(this));
}

// Installs a fresh count, then replays the changes held back while it was read. Those the count
// already includes are dropped by their sequence number in follow().
void MenuBarPanelModel::takeCount(const std::optional<HalvernDatabase::CountedSummary> &counted)
{
    // Must be cleared before the replay, or follow() would put each change back into the held
    // list.
    m_counting = false;
    const QList<HalvernDatabase::CountsChange> held = std::exchange(m_heldChanges, {});
    if (!counted) {
        // After a failed count there is no base to add changes to, so the held ones are dropped
        // and later ones ignored until a count succeeds.
        m_files.reset();
        m_countsLibrary = 0;
        m_countsSequence = 0;
        return;
    }
    m_files = counted->summary;
    m_countsLibrary = counted->library;
    m_countsSequence = counted->sequence;
    for (const HalvernDatabase::CountsChange &change : held)
        follow(change);
}

// Applies one numbered change to the counts, or asks for a recount when it cannot. With the count
// at sequence 41, change 41 is ignored, 42 is added, and 44 means one was missed, so everything is
// counted again.
void MenuBarPanelModel::follow(const HalvernDatabase::CountsChange &change)
{
    if (m_counting) {
        m_heldChanges.append(change);
        return;
    }
    // Not this library's, or already in the count.
    if (!m_files || !followsChanges() || change.library != m_countsLibrary || change.sequence <= m_countsSequence)
        return;
    // Whether an installer waits in Clean Up rather than in Ready to File is looked at with
    // each count.
    if (change.sequence != m_countsSequence + 1 || !change.delta || change.delta->installers != 0) {
        load(true);
        return;
    }
    // Worked out on a copy, so a sum that falls below zero never reaches the panel; it shows that
    // the counts have drifted and leads to a recount.
    Summary followed = *m_files;
    followed += *change.delta;
    if (followed.ready < 0 || followed.filed < 0 || followed.copies < 0) {
        load(true);
        return;
    }
    // Every followed change emits changed(), but loaded() only goes out when the card appears or
    // disappears.
    const bool showedCard = showsCard();
    m_files = followed;
    m_countsSequence = change.sequence;
    emit changed();
    if (showsCard() != showedCard)
        emit loaded();
}

// Keeps the order given, so of several records for one path the first wins. Nothing replaces the
// skipped ones, so the result can be shorter than the list read. It asks the disk about files,
// which is why runLoads() calls it on the worker.
QList<Screenshot> MenuBarPanelModel::takeRecent(const QList<Screenshot> &newest)
{
    QList<Screenshot> taken;
    QSet<QString> paths;
    for (const Screenshot &record : newest) {
        if (record.subcategory || paths.contains(record.filePath) || !QFileInfo::exists(record.filePath))
            continue;
        paths.insert(record.filePath);
        taken.append(record);
    }
    return taken;
}

QCoro::Task<> MenuBarPanelModel::runLoads(QPointer<MenuBarPanelModel> self)
{
    // The worker's own share of the library: a read under way may outlast the model, whose
    // destructor does not wait for it.
    const std::shared_ptr<PanelLibrary> library = self->m_services.library;
    do {
        // Cleared at the start of a pass, so a request that arrives during one of the waits below
        // sets it again and gets another pass.
        self->m_loadQueued = false;

        // Taken before the read starts; a count asked for while this one runs stays wanted for the
        // next pass.
        if (std::exchange(self->m_countWanted, false)) {
            // A failed read hides what it feeds, silently.
            auto readCount = [library]() -> std::optional<HalvernDatabase::CountedSummary> {
                try {
                    return library->countedSummary();
                } catch (...) {
                    return std::nullopt;
                }
            };
            // Changes that arrive meanwhile wait for the count: it may or may not include them.
            self->m_counting = true;
            std::optional<HalvernDatabase::CountedSummary> counted = co_await runInBackground(std::move(readCount));
            if (!self)
                co_return;
            // A replayed change may call load(true) in here. As m_loading is still set, that only
            // queues another pass of this loop.
            self->takeCount(counted);
            // The counts are shown now, without waiting for the recent screenshots and their disk
            // checks.
            emit self->changed();
        }

        auto readRecent = [library]() -> QList<Screenshot> {
            try {
                return takeRecent(library->newestRecords(recentLimit));
            } catch (...) {
                return {};
            }
        };
        QList<Screenshot> recent = co_await runInBackground(std::move(readRecent));
        if (!self)
            co_return;
        self->m_recentScreenshots = std::move(recent);
        emit self->changed();
        emit self->loaded();
    } while (self->m_loadQueued);
    // There is no wait between the loop's test and this line, so no request can fall between them
    // and be lost.
    self->m_loading = false;
}

void MenuBarPanelModel::fileAll()
{
    if (busy())
        return;
    m_filing = true;
    m_filedNow = 0;
    // All chunks of a run share this one batch name, which lets a single undo take the whole run
    // back. A new run replaces the remembered name, so the card's Undo reaches only the latest
    // run.
    const QString batch = QStringLiteral("batch-") + StoredForms::uuidText(QUuid::createUuid());
    m_filedBatch = batch;
    emit changed();
    runFileAll(QPointer<MenuBarPanelModel>(this), batch);
}

// Files the proposed documents chunk by chunk, raising m_filedNow after each so that the card
// counts up. A failed read gives an empty list: the loop is skipped and the run ends with nothing
// filed.
QCoro::Task<> MenuBarPanelModel::runFileAll(QPointer<MenuBarPanelModel> self, QString batch)
{
    const std::shared_ptr<PanelPipeline> pipeline = self->m_services.pipeline;
    // The library's reads and writes and the moves run on a worker; the UI thread only draws
    // the progress between chunks.
    auto reading = [library = self->m_services.library]() -> QStringList {
        try {
            return library->proposedDocuments(fileAllLimit);
        } catch (...) {
            return {};
        }
    };
    const QStringList identifiers = co_await runInBackground(std::move(reading), self->m_moves.get());
    if (!self)
        co_return;

    const qsizetype count = identifiers.size();
    // At most 30 chunks below 150 documents, 30 to 36 from there on.
    const qsizetype chunkSize = count < 150 ? 5 : count / 30;
    for (qsizetype start = 0; start < count; start += chunkSize) {
        const qsizetype end = std::min(count, start + chunkSize);
        auto filing = [pipeline, chunk = QSet<QString>(identifiers.begin() + start, identifiers.begin() + end),
                       batch]() -> qint64 {
            try {
                return pipeline->fileProposed(chunk, batch, false);
            } catch (...) {
                // A chunk that fails counts nothing; the run goes on.
                return 0;
            }
        };
        QCoro::Task<qint64> chunkFiled = runInBackground(std::move(filing), self->m_moves.get());
        const qint64 filed = co_await std::move(chunkFiled);
        if (!self)
            co_return;
        // Adds what the pipeline reports as filed, which can be less than the chunk's size.
        self->m_filedNow += filed;
        emit self->changed();
        if (end < count) {
            QCoro::Task<> yielding = self->m_services.yield();
            co_await std::move(yielding);
            if (!self)
                co_return;
        }
    }

    // Must be lowered before the post below: the observer in the constructor ignores
    // documentsChanged while busy.
    self->m_filing = false;
    emit self->changed();
    // The panel's own observer of the post reloads: one load, not two.
    self->m_services.center->post(Notifications::documentsChanged);
}

void MenuBarPanelModel::undo()
{
    if (busy())
        return;
    // With no batch remembered there are no moves to take back; the card is only reset and the
    // counts reloaded.
    if (!m_filedBatch) {
        m_filedNow = 0;
        emit changed();
        m_services.center->post(Notifications::documentsChanged);
        return;
    }
    m_undoing = true;
    emit changed();
    runUndo(QPointer<MenuBarPanelModel>(this), *m_filedBatch);
}

QCoro::Task<> MenuBarPanelModel::runUndo(QPointer<MenuBarPanelModel> self, QString batch)
{
    // Up to a whole run's files move back, each with its library write, on a worker. Should
    // the app quit meanwhile, the undo stops at its next file and the rest of the batch stays
    // filed, journalled for the next undo.
    auto undoing = [pipeline = self->m_services.pipeline, batch] {
        try {
            pipeline->undo(batch);
        } catch (...) {
            // The reload below shows what the library now holds.
        }
    };
    QCoro::Task<> undone = runInBackground(std::move(undoing), self->m_moves.get());
    co_await std::move(undone);
    if (!self)
        co_return;
    // As after filing, the flag falls before the post so that the reload is not skipped. Clearing
    // the number and the batch returns the card to its ready state.
    self->m_undoing = false;
    self->m_filedNow = 0;
    self->m_filedBatch.reset();
    emit self->changed();
    self->m_services.center->post(Notifications::documentsChanged);
}

void MenuBarPanelModel::open(Window window)
{
    // Sent before the actions are looked up, so the panel closes even when there are none to carry
    // out the request.
    emit closeRequested();
    AppActions *actions = m_services.actions ? m_services.actions() : nullptr;
    if (!actions)
        return;
    switch (window) {
    case Window::files:
        actions->openFiles();
        break;
    case Window::screenshots:
        actions->openMainWindow();
        break;
    case Window::capture:
        actions->triggerScreenshot();
        break;
    case Window::settings:
        actions->openSettings();
        break;
    }
}

void MenuBarPanelModel::openFiles(const QString &place)
{
    open(Window::files);
    NotificationCenter *center = m_services.center;
    // The post waits a moment so that openFiles() comes first. The timer's context is the
    // notification center and the place is copied, so the post does not depend on this model still
    // being there.
    QTimer::singleShot(placeDelayMilliseconds, center,
                       [center, place] { center->post(Notifications::showPlace, place); });
}

void MenuBarPanelModel::quit()
{
    // Not quit(): an alert that must be answered would refuse to close and keep the app running.
    QCoreApplication::exit(0);
}
