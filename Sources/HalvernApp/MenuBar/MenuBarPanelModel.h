#pragma once

// The state behind the tray panel: the library's document counts, counted off the UI thread
// when the panel opens and from then on kept up to date from the library's numbered change
// notices (counted again only after a change too broad to follow, a notice missed, and every
// few minutes as a check); the newest screenshots, read again as records arrive; File All, which
// files every document waiting in Ready to File in chunks under one batch, counting up as
// it goes; and the one-step Undo of that run. Both move files and write the library on a
// worker; the UI thread only draws their progress. It creates no widgets; MenuBarView shows it.
// One instance lives as long as the panel, for the whole run. UI thread.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernApp/MenuBar/PanelServices.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppActions;
class FullTextRebuild;
class NotificationCenter;
class SettingsStore;
class QThreadPool;
class QTimer;

class MenuBarPanelModel : public QObject
{
    Q_OBJECT

public:
    using Summary = HalvernDatabase::DocumentSummary;

    struct Services
    {
        std::shared_ptr<PanelLibrary> library;
        std::shared_ptr<PanelPipeline> pipeline;
        SettingsStore *settings = nullptr;
        NotificationCenter *center = nullptr;
        // The application's delegate when there is one; without one the rows only close.
        std::function<AppActions *()> actions;
        // Lets other UI work run (the card's count redraws) between File All's chunks.
        std::function<QCoro::Task<>()> yield;
        // The rebuild of an older library's search index, started with the panel; none
        // leaves it out.
        FullTextRebuild *rebuild = nullptr;

        // The shared library, pipeline, settings and centre, the running delegate, and a
        // yield through the event loop.
        static Services standard();
    };

    // The card's states.
    enum class CardState { ready, filing, filed, undoing };
    // What the card's status row ends with.
    enum class CardControl { none, progress, undo, fileAll };
    // What the command rows open.
    enum class Window { files, screenshots, capture, settings };

    static constexpr qint64 recentLimit = 20; // records read for the recent section
    static constexpr int recentShown = 3;
    static constexpr qint64 fileAllLimit = 20'000; // proposed documents read for one File All
    static constexpr int placeDelayMilliseconds = 200; // from opening the window to its place
    static constexpr int countCheckMilliseconds = 10 * 60 * 1000; // between counts that check the followed ones

    explicit MenuBarPanelModel(Services services, QObject *parent = nullptr);
    // Waits for the chunk of File All or the Undo under way (one that the app's quitting
    // stopped ends at its next file), so none of it outlives the panel.
    ~MenuBarPanelModel() override;

    // State
    const std::optional<Summary> &files() const { return m_files; }
    const QList<Screenshot> &recentScreenshots() const { return m_recentScreenshots; }
    bool filing() const { return m_filing; }
    // The Undo of the run is under way; filedNow() still counts the run.
    bool undoing() const { return m_undoing; }
    qint64 filedNow() const { return m_filedNow; }
    const std::optional<QString> &filedBatch() const { return m_filedBatch; }
    bool isLoading() const { return m_loading; }
    // The last library change the counts include.
    qint64 countsSequence() const { return m_countsSequence; }
    bool autoFileNewDocuments() const;
    void setAutoFileNewDocuments(bool on);
    // The line under the wordmark: what the app does with new files as the settings stand.
    QString summaryText() const;

    // The library update row: shown while an older library's search index is rebuilt.
    std::optional<HalvernDatabase::FullTextProgress> libraryUpdate() const;
    static QString libraryUpdateText();
    // 0 to 100.
    static int libraryUpdatePercent(const HalvernDatabase::FullTextProgress &progress);

    // The card
    bool showsCard() const;
    CardState cardState() const;
    CardControl cardControl() const;
    QString readyText() const;
    // The status text for the counts, a run in progress and the number it has filed.
    static QString readyText(const std::optional<Summary> &files, bool filing, qint64 filedNow);
    // The status text while the Undo of a run of that many files is under way.
    static QString undoingText(qint64 filedNow);
    // "1 copy", "3 copies"; none without copies.
    std::optional<QString> copiesBadge() const;

    // Actions
    // Reads the counts, then the newest screenshots. One load runs at a time: a trigger
    // during it asks for one more when it ends, so results land in the order asked.
    void loadData();
    // Neither starts while File All or its Undo is under way.
    void fileAll();
    void undo();
    // Closes the panel, opens the documents window and, shortly after, its place
    // ("ready", "cleanUp").
    void openFiles(const QString &place);
    // Closes the panel and opens the window.
    void open(Window window);
    void quit();

    // The records the recent section takes from the library's newest: screenshots (not
    // documents) whose file exists, the first record of each path. Reads the disk.
    static QList<Screenshot> takeRecent(const QList<Screenshot> &newest);

signals:
    void changed();
    // After each load has stored its results; the tray item fits the panel to them.
    void loaded();
    // The panel should close before a window opens.
    void closeRequested();

private:
    // Starts a load, or folds into the one under way; counts says whether it counts too.
    void load(bool counts);
    static QCoro::Task<> runLoads(QPointer<MenuBarPanelModel> self);
    // Takes a fresh count, then the changes held while it ran.
    void takeCount(const std::optional<HalvernDatabase::CountedSummary> &counted);
    // Adds a library change to the counts, or asks for a count when it cannot be added.
    void follow(const HalvernDatabase::CountsChange &change);
    // Whether the counts come from a library that numbers its changes.
    bool followsChanges() const { return m_countsLibrary != 0; }
    static QCoro::Task<> runFileAll(QPointer<MenuBarPanelModel> self, QString batch);
    static QCoro::Task<> runUndo(QPointer<MenuBarPanelModel> self, QString batch);
    // File All or its Undo is under way.
    bool busy() const { return m_filing || m_undoing; }

    Services m_services;
    std::optional<Summary> m_files;
    QList<Screenshot> m_recentScreenshots;
    bool m_filing = false;
    bool m_undoing = false;
    qint64 m_filedNow = 0;
    std::optional<QString> m_filedBatch;
    bool m_loading = false;
    bool m_loadQueued = false;
    bool m_countWanted = false;
    bool m_counting = false;
    quint64 m_countsLibrary = 0;
    qint64 m_countsSequence = 0;
    QList<HalvernDatabase::CountsChange> m_heldChanges; // arrived while a count ran
    QTimer *m_countCheck = nullptr;
    // File All's chunks and the Undo move files and write the library here.
    std::unique_ptr<QThreadPool> m_moves;
};
