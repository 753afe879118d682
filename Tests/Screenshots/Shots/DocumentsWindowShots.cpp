// The whole documents window on the demo library: places with the sidebar's badges, Kinds
// and Screenshots sections, the inspector and its placeholders, at the shell's size and at
// the smallest.

#include "DocumentsShotSupport.h"
#include "HalvernApp/Previews/Thumbs.h"
#include "HalvernApp/Views/Documents/DocumentsView.h"

namespace {

ShotTimers &windowTimers(const ShotContext &context)
{
    static ShotTimers timers(context.now);
    return timers;
}

struct WindowState
{
    std::optional<FilesPlace> place;
    QStringList selected; // file names of documents
    bool emptyLibrary = false;
};

QWidget *window(const ShotContext &context, const WindowState &state)
{
    auto model = std::make_unique<DocumentsModel>(shotServices(context, state.emptyLibrary ? ShotFrame::Library::empty : ShotFrame::Library::demo), windowTimers(context));
    model->setPlace(state.place);
    auto *view = new DocumentsView(std::move(model), DocumentsView::Checks{});
    QStringList identifiers;
    for (const QString &name : state.selected) {
        if (const auto document = context.library.document(name))
            identifiers.append(document->id());
    }
    QObject::connect(&view->model(), &DocumentsModel::loadApplied, view, [view, identifiers] {
        view->model().setSelection(QSet<QString>(identifiers.cbegin(), identifiers.cend()));
    }, Qt::SingleShotConnection);
    return view;
}

bool windowReady(QWidget *widget)
{
    auto *view = static_cast<DocumentsView *>(widget);
    if (!view->model().loaded())
        return false;
    for (const DocumentRow &row : view->model().visible().mid(0, 12)) {
        if (!Thumbs::shared().cached(row->item.filePath, 30))
            return false;
    }
    // The inspector's large preview shows for one selected document only.
    const QSet<QString> selection = view->model().selection();
    for (const QString &identifier : selection.size() == 1 ? selection : QSet<QString>{}) {
        if (const auto row = view->model().row(identifier); row && !Thumbs::shared().cached((*row)->item.filePath, 240))
            return false;
    }
    return true;
}

void add(const char *name, QSize size, WindowState state)
{
    ShotRegistry::add({QStringLiteral("window"), QString::fromLatin1(name), size,
                       [state](const ShotContext &context) { return window(context, state); }, 300, windowReady});
}

const bool registered = [] {
    const QSize full(1080, 680);
    const QSize smallest(820, 520);
    add("ready-proposed", full, {FilesPlace::ready(), {QStringLiteral("scan0001.pdf")}});
    add("ready-smallest", smallest, {FilesPlace::ready(), {}});
    add("ready-smallest-selected", smallest, {FilesPlace::ready(), {QStringLiteral("scan0001.pdf")}});
    add("clean-up-smallest-selected", smallest, {FilesPlace::cleanUp(), {QStringLiteral("Invoice March (1).pdf")}});
    add("not-sure-review", full, {FilesPlace::notSure(), {QStringLiteral("document(3).pdf")}});
    add("recent-filed", full, {FilesPlace::recent(), {QStringLiteral("Invoice March.pdf")}});
    add("all-two-selected", full, {FilesPlace::all(), {QStringLiteral("Lease.pdf"), QStringLiteral("scan0001.pdf")}});
    add("coming-up", full, {FilesPlace::comingUp(), {}});
    add("clean-up", full, {FilesPlace::cleanUp(), {}});
    // A file with no picture of its own: the inspector shows its icon.
    add("clean-up-installer", full, {FilesPlace::cleanUp(), {QStringLiteral("PhotoMixer-Setup-2.4.deb")}});
    add("finance-left", full, {FilesPlace::kind(Screenshot::Category::finance), {}});
    add("all-left", full, {FilesPlace::all(), {QStringLiteral("Insurance policy.pdf")}});
    add("screenshots", full, {FilesPlace::shots(), {}});
    add("screenshots-smallest", smallest, {FilesPlace::shots(Screenshot::Category::code), {}});
    // No documents at all: the sidebar keeps only the places that lead somewhere.
    add("no-documents", full, {FilesPlace::ready(), {}, true});
    return true;
}();

}
