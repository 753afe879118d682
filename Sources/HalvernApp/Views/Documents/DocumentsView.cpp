#include "HalvernApp/Views/Documents/DocumentsView.h"

#include "HalvernApp/Views/Documents/FileList.h"
#include "HalvernApp/Views/Documents/Inspector.h"
#include "HalvernApp/Views/Documents/ShotGrid.h"
#include "HalvernApp/Views/Documents/ShotInspector.h"
#include "HalvernApp/Views/Documents/Sidebar.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Learning/SystemLearner.h"
#include "HalvernApp/Style/Motion.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/PrimaryMenuButton.h"
#include "HalvernApp/Documents/FilesNav.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace {

// The inspector's 240-point preview and its 16-point margins; a narrower column would cut
// the preview.
constexpr int inspectorMinimum = 272;
// The list keeps room for its header's title and action beside an open inspector, down to
// the smallest window (190 + 350 + 272 is within its 820).
constexpr int detailMinimum = 350;

}

DocumentsView::Checks DocumentsView::Checks::defaults()
{
    return {[] { SystemLearner::relearnIfStale(AppSettings::shared()); },
            [] {
                try {
                    DocumentPipeline::shared().rereadIfRulesChanged(false);
                } catch (const std::exception &) {
                    // A library that cannot be opened has nothing to re-read; the load shows it empty.
                }
            }};
}

DocumentsView::DocumentsView(QWidget *parent)
    : DocumentsView(std::make_unique<DocumentsModel>(), Checks::defaults(), parent)
{
}

DocumentsView::DocumentsView(std::unique_ptr<DocumentsModel> model, Checks checks, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_checks(std::move(checks))
{
    connect(m_model.get(), &DocumentsModel::loadApplied, this, [this] {
        if (!std::exchange(m_checksAfterLoad, false))
            return;
        if (m_checks.relearnIfStale)
            m_checks.relearnIfStale();
        if (m_checks.rereadIfRulesChanged)
            m_checks.rereadIfRulesChanged();
    });
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Symbols::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    // It grows with the window, from a field that holds a few words to one that holds a sentence.
    m_search->setMinimumWidth(180);
    m_search->setMaximumWidth(320);
    m_search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_search, &QLineEdit::textChanged, m_model.get(), &DocumentsModel::setQuery);
    connect(m_model.get(), &DocumentsModel::queryChanged, this, [this] {
        if (m_search->text() != m_model->query())
            m_search->setText(m_model->query());
    });
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(10, 8, 10, 8);
    toolbar->addStretch(2);
    toolbar->addWidget(m_search, 1);
    toolbar->addWidget(new PrimaryMenuButton);

    m_sidebar = new Sidebar(*m_model);
    m_sidebar->setMinimumWidth(190);
    m_sidebar->setMaximumWidth(260);
    m_detail = new QStackedWidget;
    m_detail->setMinimumWidth(detailMinimum);
    m_inspector = new QStackedWidget;
    m_inspector->setMinimumWidth(inspectorMinimum);
    m_inspector->setMaximumWidth(340);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_slide = new QVariantAnimation(this);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &width) { slideTo(width.toInt()); });
    connect(m_slide, &QVariantAnimation::finished, this, &DocumentsView::slideEnded);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    // The inspector opens wide enough for its three buttons in one row.
    m_splitter->setSizes({210, 530, 340});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (m_splitter->sizes().value(2) == 0) {
            m_showInspector = false;
            m_inspector->setVisible(false);
        }
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(toolbar);
    column->addWidget(m_splitter, 1);

    m_trash = new QAction(QStringLiteral("Move to Trash"), this);
    // A text field with the focus keeps Delete for its own text.
    m_trash->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    m_trash->setShortcutContext(Qt::WindowShortcut);
    connect(m_trash, &QAction::triggered, this, [this] { m_model->trash(m_model->selection()); });
    m_undo = new QAction(QStringLiteral("Undo"), this);
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_undo->setShortcutContext(Qt::WindowShortcut);
    connect(m_undo, &QAction::triggered, m_model.get(), &DocumentsModel::undo);
    m_find = new QAction(QStringLiteral("Find"), this);
    m_find->setShortcut(QKeySequence::Find);
    m_find->setShortcutContext(Qt::WindowShortcut);
    connect(m_find, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    addAction(m_trash);
    addAction(m_undo);
    addAction(m_find);
    qApp->installEventFilter(this);

    connect(m_model.get(), &DocumentsModel::selectionChanged, this, [this] {
        m_trash->setEnabled(!m_model->selection().isEmpty());
        setShowInspector(m_model->selection().size() == 1);
        showInspectorFor();
    });
    // After a load the screenshot inspector shows the record as stored now, or gives way
    // when the screenshot is no longer loaded.
    connect(m_model.get(), &DocumentsModel::shotsChanged, this, [this] {
        if (qobject_cast<ShotInspector *>(m_inspector->currentWidget()))
            showInspectorFor();
    });
    connect(m_model.get(), &DocumentsModel::canUndoChanged, this, [this] { m_undo->setEnabled(m_model->canUndo()); });
    connect(m_model.get(), &DocumentsModel::placeChanged, this, [this] {
        showDetail();
        setWindowTitle(windowTitleText());
        if (window() != this)
            window()->setWindowTitle(windowTitleText());
    });
    m_trash->setEnabled(false);
    m_undo->setEnabled(false);
    setWindowTitle(windowTitleText());
    showDetail();
    showInspectorFor();
    setShowInspector(false);
}

DocumentsView::~DocumentsView()
{
    // The widgets read the model to the end; they go first.
    delete m_splitter;
}

QString DocumentsView::title() const
{
    return m_model->place() ? m_model->place()->title() : QStringLiteral("Files");
}

QString DocumentsView::windowTitleText() const
{
    // The place first, then the app, as the desktop's own windows name themselves.
    return title() + QStringLiteral(" \u2014 Tallowin");
}

QWidget *DocumentsView::detail() const
{
    return m_detail->currentWidget();
}

QWidget *DocumentsView::inspector() const
{
    return m_inspector->currentWidget();
}

QWidget *DocumentsView::inspectorColumn() const
{
    return m_inspector;
}

void DocumentsView::setShowInspector(bool show)
{
    const bool changed = show != m_showInspector;
    m_showInspector = show;
    // Off screen, or when the person collapsed it, the column just shows or goes.
    if (!isVisible() || !changed) {
        if (m_slide->state() != QAbstractAnimation::Running) {
            m_inspector->setVisible(show);
            m_inspector->setMinimumWidth(inspectorMinimum);
        }
        return;
    }
    const QList<int> sizes = m_splitter->sizes();
    const int from = m_inspector->isVisible() ? sizes.value(2) : 0;
    if (!show && from > 0 && m_slide->state() != QAbstractAnimation::Running)
        m_inspectorWidth = from;
    // One pixel, not zero: a zero minimum would give way to the content's own.
    m_inspector->setMinimumWidth(1);
    m_inspector->setVisible(true);
    slideTo(from);
    {
        const QSignalBlocker quiet(m_slide);
        m_slide->setStartValue(from);
        const int room = sizes.value(1) + sizes.value(2) - detailMinimum;
        m_slide->setEndValue(show ? qBound(inspectorMinimum, m_inspectorWidth, qMax(inspectorMinimum, room)) : 0);
    }
    Motion::run(*m_slide, Motion::Spring::inspector);
}

void DocumentsView::slideTo(int width)
{
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() < 3)
        return;
    const int total = sizes[1] + sizes[2];
    sizes[2] = qBound(0, width, total);
    sizes[1] = total - sizes[2];
    m_splitter->setSizes(sizes);
}

void DocumentsView::slideEnded()
{
    // A value equal to the last one the animation held is not signalled again.
    slideTo(m_slide->endValue().toInt());
    if (!m_showInspector)
        m_inspector->setVisible(false);
    m_inspector->setMinimumWidth(inspectorMinimum);
}

void DocumentsView::showDetail()
{
    const bool grid = m_model->place() && m_model->place()->isShots();
    // The grid is made anew on every switch into a screenshot place.
    if (m_detail->count() > 0 && grid == m_detailIsGrid)
        return;
    while (m_detail->count() > 0) {
        QWidget *old = m_detail->widget(0);
        m_detail->removeWidget(old);
        old->deleteLater();
    }
    m_detailIsGrid = grid;
    QWidget *content = grid ? static_cast<QWidget *>(new ShotGrid(*m_model)) : new FileList(*m_model);
    m_detail->addWidget(content);
    m_detail->setCurrentWidget(content);
}

void DocumentsView::showInspectorFor()
{
    const QSet<QString> selection = m_model->selection();
    // The inspector shows the recognised text, which the loaded records leave out.
    const std::optional<Screenshot> shot = selection.size() == 1 ? m_model->wholeShot(*selection.cbegin()) : std::nullopt;
    // One screenshot inspector serves while screenshots follow each other, so its text
    // section stays as the person left it.
    if (auto *shown = qobject_cast<ShotInspector *>(m_inspector->currentWidget()); shown && shot) {
        shown->setShot(*shot);
        return;
    }
    while (m_inspector->count() > 0) {
        QWidget *old = m_inspector->widget(0);
        m_inspector->removeWidget(old);
        old->deleteLater();
    }
    QWidget *pane = shot ? static_cast<QWidget *>(new ShotInspector(*m_model, *shot)) : new Inspector(*m_model);
    m_inspector->addWidget(pane);
    m_inspector->setCurrentWidget(pane);
}

bool DocumentsView::eventFilter(QObject *watched, QEvent *event)
{
    // A text field takes Ctrl+Z for itself even with nothing to undo; then the window's Undo
    // answers, wherever focus is in the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (field && key->matches(QKeySequence::Undo) && !field->isUndoAvailable() && isAncestorOf(field)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored from the dock or taskbar is not a new showing.
    if (event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    cameOnScreen();
}

void DocumentsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_onScreen = false;
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    m_observers.clear();
}

void DocumentsView::cameOnScreen()
{
    if (FilesNav::pending == QStringLiteral("screenshots"))
        m_model->setPlace(FilesPlace::shots());
    FilesNav::pending.reset();
    // One wait per showing: shown again before its load arrived, the window checks once.
    m_checksAfterLoad = true;
    m_model->reload(false);

    m_observers.append(NotificationCenter::shared().observe(Notifications::documentsChanged, this,
                                                            [this](const QVariant &) { m_model->reload(true); }));
    // A new screenshot posts no change of documents, yet an open window is to show it.
    m_observers.append(NotificationCenter::shared().observe(Notifications::screenshotProcessed, this,
                                                            [this](const QVariant &) { m_model->reload(true); }));
    m_observers.append(NotificationCenter::shared().observe(Notifications::showPlace, this, [this](const QVariant &object) {
        if (object.typeId() != QMetaType::QString)
            return;
        // "files": the documents, so a screenshot place gives way to the first of them.
        if (object.toString() == u"files") {
            if (m_model->place() && m_model->place()->isShots())
                m_model->setPlace(FilesPlace::ready());
            return;
        }
        if (const std::optional<FilesPlace> place = FilesPlace::fromName(object.toString()))
            m_model->setPlace(place);
    }));
}
