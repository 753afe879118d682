// The screenshot inspector on the demo library: a labelled screenshot with its app and link,
// an unlabelled one, one with its recognised text open, one without app or link, and the
// whole window with the toast after a label change made in the inspector.

#include "DocumentsShotSupport.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernApp/Views/Documents/DocumentsView.h"
#include "HalvernApp/Views/Documents/ShotInspector.h"
#include "HalvernApp/Views/Documents/Toast.h"

#include <QComboBox>
#include <QTimer>

namespace {

// Registers shots of the inspector by itself and of the whole documents window after a label
// change. The single panes hand a record straight to a ShotInspector, without loading the model.
// The window shot runs the real path instead: once the model has loaded, a screenshot is selected,
// the inspector's picker is changed, and StoringLabels writes the label to the demo database. The
// readiness checks then look for the outcome in the widgets and the thumbnail cache.
const QSize paneSize(280, 720);
// The readiness checks look pictures up at this size, so it has to match the size the inspector
// loads them at.
constexpr int picturePixels = 1000;

const QString buildLog = QStringLiteral(
    "$ cmake --build build\n"
    "[12/48] Building CXX object Sources/login.cpp.o\n"
    "FAILED: Sources/login.cpp.o\n"
    "login.cpp:42:17: error: expected ';' after expression\n"
    "    auto user = session.user()\n"
    "                ^\n"
    "1 error generated.\n"
    "ninja: build stopped: subcommand failed.\n");

// Without a text, the record keeps whatever recognised text the library gave it. The registrations
// fill these fields by position.
struct InspectorState
{
    QString fileName;
    std::optional<QString> text; // recognised text given to the record
    bool textOpen = false;
};

// Works on a copy of the record, so the text given here stays out of the library. A file name the
// library doesn't have gives a default record instead of a crash.
QWidget *inspectorPane(const ShotContext &context, const InspectorState &state)
{
    auto *frame = new ShotFrame(context);
    Screenshot record = context.library.screenshot(state.fileName).value_or(Screenshot());
    if (state.text)
        record.ocrText = state.text;
    auto *inspector = new ShotInspector(frame->model(), record);
    inspector->setShowText(state.textOpen);
    frame->setContent(inspector);
    return frame;
}

// False as long as the widget has no inspector or its picture is not in the cache yet.
bool pictureReady(QWidget *widget)
{
    auto *inspector = widget->findChild<ShotInspector *>();
    return inspector && ThumbnailCache::shared().cached(inspector->shot().filePath, picturePixels);
}

// The state is captured by value, since the builder runs after this call is over.
void addPane(const char *name, InspectorState state)
{
    ShotRegistry::add({QStringLiteral("shot-inspector"), QString::fromLatin1(name), paneSize,
                       [state](const ShotContext &context) { return inspectorPane(context, state); }, 200,
                       pictureReady});
}

// Stores the new label in the demo library, and puts the record back when the window
// goes, so later shots see the library as made.
class StoringLabels : public ShotLabels
{
public:
    explicit StoringLabels(HalvernDatabase &database)
        : m_database(database)
    {
    }
    ~StoringLabels() override
    {
        for (const Screenshot &record : std::as_const(m_originals))
            m_database.update(record);
    }
    Screenshot relabel(const Screenshot &record, Screenshot::Category label) override
    {
        // Kept whole, with its old label, because the destructor writes complete records back.
        m_originals.append(record);
        Screenshot stored = record;
        stored.category = label;
        m_database.update(stored);
        return stored;
    }
    // Writes the earlier record and ignores the relabelled one. The entry relabel() made stays in
    // the list, so the destructor still writes it.
    Screenshot undoRelabel(const Screenshot &before, const Screenshot &) override
    {
        m_database.update(before);
        return before;
    }

private:
    // Not owned. The destructor writes through it, so the database has to outlive this object.
    HalvernDatabase &m_database;
    QList<Screenshot> m_originals;
};

// Made on the first call with that context's time and shared from then on; a later context doesn't
// change it. Static, because the model goes on living after labelChanged() has returned.
ShotTimers &windowTimers(const ShotContext &context)
{
    static ShotTimers timers(context.now);
    return timers;
}

// Has to be in the demo library: labelChanged() uses the lookup's result unchecked.
const QString relabelled = QStringLiteral("code-login-error-2025-03-01.png");

QWidget *labelChanged(const ShotContext &context)
{
    DocumentsServices services = shotServices(context);
    // Shared ownership ties the restoring to the window: the destructor runs when the last holder
    // lets go, not when this function returns.
    services.labels = std::make_shared<StoringLabels>(context.library.database());
    auto model = std::make_unique<DocumentsModel>(services, windowTimers(context));
    model->setPlace(FilesPlace::shots());
    // The view takes over the model, so from here on it is reached through view->model().
    auto *view = new DocumentsView(std::move(model), DocumentsView::Checks{});
    const QString identifier = StoredForms::uuidText(context.library.screenshot(relabelled)->uuid);
    // Single-shot, so that a load after the label change doesn't select the screenshot and pick
    // the label a second time.
    QObject::connect(&view->model(), &DocumentsModel::loadApplied, view, [view, identifier] {
        view->model().setSelection({identifier});
        // The person picks the new label once the inspector has come in.
        QTimer::singleShot(0, view, [view] {
            // The cast gives null if another kind of inspector is showing, and then nothing is
            // picked. findText() goes by the text shown in the picker, so renaming that entry
            // would leave the label change undone and the check below unmet.
            if (auto *inspector = qobject_cast<ShotInspector *>(view->inspector()))
                inspector->picker()->setCurrentIndex(inspector->picker()->findText(QStringLiteral("Docs")));
        });
    }, Qt::SingleShotConnection);
    return view;
}

// Checks the end of the chain, not its steps: the inspector's record carries the new label, the
// toast has its text, and the pictures are cached.
bool labelChangeReady(QWidget *widget)
{
    auto *view = static_cast<DocumentsView *>(widget);
    auto *inspector = qobject_cast<ShotInspector *>(view->inspector());
    auto *toast = view->detail() ? view->detail()->findChild<Toast *>() : nullptr;
    if (!inspector || inspector->shot().category != Screenshot::Category::documentation || !toast
        || toast->text().isEmpty())
        return false;
    if (!ThumbnailCache::shared().cached(inspector->shot().filePath, picturePixels))
        return false;
    // Looks at the first four shots at most; mid() stops at the end of a shorter list, so with two
    // shots it checks two.
    for (const ListedRecord &shot : view->model().visibleShots().mid(0, 4)) {
        if (!ThumbnailCache::shared().cached(shot.filePath, 520))
            return false;
    }
    return true;
}

// The two shots of the build output share file and text and differ in the last flag, which opens
// the text.
const bool registered = [] {
    addPane("labelled", {QStringLiteral("documentation-api-reference.png")});
    addPane("unknown", {QStringLiteral("Screenshot 2025-03-13 at 18.40.11.png")});
    addPane("text-open", {QStringLiteral("terminal-build-output.png"), buildLog, true});
    addPane("text-closed", {QStringLiteral("terminal-build-output.png"), buildLog, false});
    addPane("no-app-or-link", {QStringLiteral("reference-holiday-beach.png")});
    ShotRegistry::add({QStringLiteral("shot-inspector"), QStringLiteral("toast-after-label-change"), QSize(1080, 680),
                       labelChanged, 300, labelChangeReady});
    return true;
}();

}
