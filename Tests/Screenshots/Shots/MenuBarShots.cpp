// The tray panel in each state of its card (none, ready 1 and 1,234, copies only, filing at
// 12, filed with Undo, undoing those 12), with the demo library's newest screenshots and
// without any.

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "ShotRegistry.h"
#include "HalvernApp/Views/MenuBar/FilesCard.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"
#include "HalvernApp/Views/RecentScreenshotRow.h"

#include <QCoro/QCoroSignal>
#include <QSemaphore>
#include <QTimer>

#include <atomic>

namespace {

using Summary = HalvernDatabase::DocumentSummary;

// Fixed counts, and the demo library's newest records when the shot shows recent rows.
class ShotLibrary : public PanelLibrary
{
public:
    ShotLibrary(HalvernDatabase &database, Summary summary, bool recent)
        : m_database(database)
        , m_summary(summary)
        , m_recent(recent)
    {
    }

    Summary documentSummary() override { return m_summary; }
    QList<Screenshot> newestRecords(qint64 limit) override
    {
        if (!m_recent)
            return {};
        HalvernDatabase::ListingQuery query;
        query.limit = limit;
        return m_database.allScreenshots(query);
    }
    QStringList proposedDocuments(qint64) override
    {
        return {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"};
    }

private:
    HalvernDatabase &m_database;
    Summary m_summary;
    bool m_recent;
};

// Files twelve documents in its first chunk, nothing after; an undo lasts until let go.
class ShotPipeline : public PanelPipeline
{
public:
    qint64 fileProposed(const QSet<QString> &, const QString &, bool) override { return m_calls++ == 0 ? 12 : 0; }
    void undo(const QString &) override { m_undoMayEnd.acquire(); }
    void letUndoEnd() { m_undoMayEnd.release(); }

private:
    int m_calls = 0;
    QSemaphore m_undoMayEnd;
};

enum class Run { none, filing, filed, undoing };

// A panel that owns its centre and settings, so nothing the shot does reaches the app's.
class ShotPanel : public MenuBarView
{
public:
    ShotPanel(MenuBarPanelModel::Services services, QDateTime now, std::unique_ptr<NotificationCenter> center,
              std::unique_ptr<SettingsStore> settings, std::shared_ptr<ShotPipeline> pipeline)
        : MenuBarView(std::move(services), [now] { return now; })
        , m_center(std::move(center))
        , m_settings(std::move(settings))
        , m_pipeline(std::move(pipeline))
    {
    }
    // An undo still under way ends before the panel waits for it.
    ~ShotPanel() override { m_pipeline->letUndoEnd(); }

private:
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<SettingsStore> m_settings;
    std::shared_ptr<ShotPipeline> m_pipeline;
};

QWidget *panel(const ShotContext &context, Summary summary, bool recent, Run run)
{
    auto center = std::make_unique<NotificationCenter>();
    auto settings = std::make_unique<SettingsStore>();
    MenuBarPanelModel::Services services;
    services.library = std::make_shared<ShotLibrary>(context.library.database(), summary, recent);
    auto pipeline = std::make_shared<ShotPipeline>();
    services.pipeline = pipeline;
    services.center = center.get();
    services.settings = settings.get();
    services.actions = []() -> AppActions * { return nullptr; };
    if (run == Run::filing) {
        // The run stays in its first yield, counting 12, for as long as the shot lives.
        auto *never = new QTimer;
        services.yield = [never]() -> QCoro::Task<> { co_await qCoro(never, &QTimer::timeout); };
    } else {
        services.yield = []() -> QCoro::Task<> { co_return; };
    }
    auto *view = new ShotPanel(std::move(services), context.now, std::move(center), std::move(settings), pipeline);
    MenuBarPanelModel &model = view->model();
    if (run == Run::undoing) {
        // Undo, once, as soon as the run has filed its 12.
        QObject::connect(&model, &MenuBarPanelModel::changed, view, [&model, asked = false]() mutable {
            if (!asked && !model.filing() && model.filedNow() > 0) {
                asked = true;
                model.undo();
            }
        });
    }
    if (run != Run::none)
        model.fileAll();
    return view;
}

// Loaded, the count settled and every recent row's thumbnail in.
bool panelReady(QWidget *widget)
{
    auto *view = static_cast<MenuBarView *>(widget);
    if (view->model().isLoading() || !view->model().files())
        return false;
    const QString text = view->filesCard()->statusText();
    if (view->model().filedNow() > 0 && !text.contains(QLocale().toString(view->model().filedNow())))
        return false;
    for (const RecentScreenshotRow *row : view->recentRows()) {
        if (!row->hasThumbnail())
            return false;
    }
    return true;
}

Shot panelShot(const char *name, Summary summary, bool recent, Run run = Run::none)
{
    return {QStringLiteral("menubar"), QString::fromLatin1(name), QSize(),
            [=](const ShotContext &context) { return panel(context, summary, recent, run); }, 400,
            [run](QWidget *widget) {
                return (run != Run::undoing || static_cast<MenuBarView *>(widget)->model().undoing()) && panelReady(widget);
            }};
}

// The panel with the pointer over its first recent screenshot.
Shot hoveredShot()
{
    Shot shot = panelShot("panel-row-hovered", {1, 0, 0}, true);
    shot.ready = [](QWidget *widget) {
        if (!panelReady(widget))
            return false;
        const QList<RecentScreenshotRow *> rows = static_cast<MenuBarView *>(widget)->recentRows();
        if (!rows.isEmpty())
            rows.first()->setHovering(true);
        return true;
    };
    return shot;
}

const bool registered = ShotRegistry::add(panelShot("panel-no-card", {0, 0, 0}, true))
    && ShotRegistry::add(hoveredShot())
    && ShotRegistry::add(panelShot("panel-no-card-no-recent", {0, 0, 0}, false))
    && ShotRegistry::add(panelShot("panel-ready-1", {1, 0, 0}, false))
    && ShotRegistry::add(panelShot("panel-ready-1234", {1234, 0, 2}, true))
    && ShotRegistry::add(panelShot("panel-copies-only", {0, 0, 3}, false))
    && ShotRegistry::add(panelShot("panel-filing", {15, 0, 0}, false, Run::filing))
    && ShotRegistry::add(panelShot("panel-filed", {15, 0, 0}, true, Run::filed))
    && ShotRegistry::add(panelShot("panel-undoing", {15, 0, 0}, false, Run::undoing));

}
