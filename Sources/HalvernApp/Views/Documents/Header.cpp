/*
 * Works out what the list's head shows from the model alone: title(), line(), action() and
 * progress() are static and read nothing but the model passed in. The constructor builds the
 * widgets once, and each model signal it connects ends in refresh(), which asks those four again
 * and copies the answers into the widgets. The one result kept is m_action, which decides the
 * visible control and whether the shortcut works. A click goes straight to the model, and the head
 * changes when the model signals back.
 */
#include "HalvernApp/Views/Documents/Header.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Views/Documents/ShotTileArea.h"
#include "HalvernApp/Views/Controls/BusyIndicator.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/TextTone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Each text is glued directly to the count by line(), so it brings its own leading comma or space;
// one without it would run into the count. A place without a sentence adds nothing, and the line
// is then the bare count.
QString placeSentence(const DocumentsModel &model)
{
    using Case = FilesPlace::Case;
    // With no place set, the sentence is chosen as for all().
    switch (model.place().value_or(FilesPlace::all()).which()) {
    case Case::ready:
        return QStringLiteral(", named and ready. Nothing moves until you file them.");
    case Case::notSure:
        return QStringLiteral(" it could not place. Pick what one is and it learns.");
    case Case::comingUp:
        return QStringLiteral(" with a date to remember.");
    case Case::cleanUp:
        return QStringLiteral(" you can let go, ") + DisplayFormat::byteSize(model.cleanUpBytes())
            + QStringLiteral(" in all. They go to the Trash, and Undo brings them back.");
    case Case::recent:
        return QStringLiteral(", newest first. Undo puts any of them back.");
    default:
        return QString();
    }
}

// The button has no parent yet; the constructor's row layout gives it one when it is added.
QPushButton *largeButton(const QString &title, bool prominent)
{
    auto *button = new QPushButton(title);
    button->setFont(DocumentsFonts::body(prominent ? QFont::DemiBold : QFont::Normal));
    button->setMinimumHeight(28);
    button->setCursor(Qt::PointingHandCursor);
    // The window's default action takes the accent fill from the style.
    button->setDefault(prominent);
    // Left on, auto-default would let a button become the default of a dialog just by taking the
    // focus.
    button->setAutoDefault(false);
    return button;
}
}

Header::Header(DocumentsModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    m_title = new QLabel;
    m_title->setFont(DocumentsFonts::placeTitle());
    m_line = new QLabel;
    m_line->setFont(DocumentsFonts::callout());
    m_line->setWordWrap(true);
    // Inside the list the labels draw with the Text role (the viewport's background is Base),
    // so both roles take the secondary colour.
    TextTone::follow(m_line, TextTone::Tone::secondary, {QPalette::WindowText, QPalette::Text});

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_line);

    // One container holds the spinner and its text, so a single setVisible in refresh() shows or
    // hides both.
    m_filing = new QWidget;
    auto *filing = new QHBoxLayout(m_filing);
    filing->setContentsMargins(0, 0, 0, 0);
    filing->setSpacing(8);
    m_spinner = new BusyIndicator(14);
    m_progress = new QLabel;
    m_progress->setFont(DocumentsFonts::callout());
    TextTone::follow(m_progress, TextTone::Tone::secondary, {QPalette::WindowText, QPalette::Text});
    filing->addWidget(m_spinner);
    filing->addWidget(m_progress);

    m_fileAll = largeButton(QStringLiteral("File All"), true);
    m_moveAll = largeButton(QStringLiteral("Move All to Trash"), false);
    m_export = largeButton(QStringLiteral("Export Spending\u2026"), false);
    connect(m_fileAll, &QPushButton::clicked, &m_model, &DocumentsModel::fileAll);
    // The identifiers are collected at the click from the clean-up place itself, not from the rows
    // built earlier, so the set matches the model at that moment.
    connect(m_moveAll, &QPushButton::clicked, this, [this] {
        QSet<QString> identifiers;
        for (const DocumentRow &row : m_model.list(FilesPlace::cleanUp()))
            identifiers.insert(row.id());
        m_model.trash(identifiers);
    });
    connect(m_export, &QPushButton::clicked, &m_model, &DocumentsModel::exportSpending);
    // Ctrl+Return is File All only while its button shows.
    m_fileAllShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // Window-wide, so the keys work while the focus is in the list or elsewhere in the window, not
    // just inside the head.
    m_fileAllShortcut->setContext(Qt::WindowShortcut);
    connect(m_fileAllShortcut, &QShortcut::activated, this, [this] {
        if (m_action == Action::fileAll)
            m_model.fileAll();
    });

    auto *row = new QHBoxLayout(this);
    // The title stands where the screenshot grid's does, so it stays put when the place
    // changes; a little room below, so a first row without a section title does not touch
    // the line.
    row->setContentsMargins(ShotTileArea::sideMargin, ShotTileArea::topMargin + ShotTileArea::headerTop,
                            ShotTileArea::sideMargin, 8);
    // The texts take the spare width; the controls have no stretch, so they keep their own width
    // and the line wraps beside them.
    row->addLayout(texts, 1);
    row->addSpacing(12);
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget *control : {m_filing, static_cast<QWidget *>(m_fileAll), static_cast<QWidget *>(m_moveAll),
                             static_cast<QWidget *>(m_export)})
        row->addWidget(control, 0, Qt::AlignBottom);

    // The loop deduces one type for the whole list, so a signal with other parameters cannot be
    // added here and needs its own connect.
    for (auto changed : {&DocumentsModel::placeChanged, &DocumentsModel::queryChanged,
                         &DocumentsModel::sectionsChanged, &DocumentsModel::countsChanged,
                         &DocumentsModel::filingChanged, &DocumentsModel::filingDoneChanged,
                         &DocumentsModel::filingTotalChanged})
        connect(&m_model, changed, this, &Header::refresh);
    // Comes last because it touches the labels, buttons and shortcut made above, and sets the
    // first state without waiting for a signal.
    refresh();
}

QString Header::title(const DocumentsModel &model)
{
    return model.place() ? model.place()->title() : QStringLiteral("Files");
}

// A query outranks the place. With 340 counted for the place and 50 rows visible, the line says
// 340; a query that leaves 7 rows says 7 and " match". A place that has no count yet falls back to
// the visible rows.
QString Header::line(const DocumentsModel &model)
{
    const bool searching = !model.query().isEmpty();
    // While only the first screen is in, the place's count says how many there are.
    const qint64 shown = searching || !model.place() ? model.visible().size()
                                                     : model.counts().value(*model.place(), model.visible().size());
    const QString count = DisplayFormat::fileCount(shown);
    if (searching)
        return count + QStringLiteral(" match");
    return count + placeSentence(model);
}

// The order of the tests matters: a running filing hides the other actions whatever the place or
// query.
Header::Action Header::action(const DocumentsModel &model)
{
    if (model.filing())
        return Action::filing;
    const std::optional<FilesPlace> place = model.place();
    const bool searching = !model.query().isEmpty();
    // Before the counts are in, the first rows say whether anything is ready.
    const qint64 ready = model.counts().value(FilesPlace::ready(), model.counts().isEmpty() ? model.visible().size() : 0);
    if (place == FilesPlace::ready() && ready > 0 && !searching)
        return Action::fileAll;
    // Unlike the ready count, this one has no fallback to the visible rows: until the counts are
    // in it is 0 and the button stays hidden.
    if (place == FilesPlace::cleanUp() && model.counts().value(FilesPlace::cleanUp()) > 0 && !searching)
        return Action::moveAllToTrash;
    // Depends on the place alone, so the export stays offered during a search.
    if (place == FilesPlace::kind(Screenshot::Category::finance))
        return Action::exportSpending;
    return Action::none;
}

// The locale groups the digits: in US English, 1200 done of 3000 reads "Filing 1,200 of 3,000".
QString Header::progress(const DocumentsModel &model)
{
    const QLocale locale;
    return QStringLiteral("Filing ") + locale.toString(model.filingDone()) + QStringLiteral(" of ")
        + locale.toString(model.filingTotal());
}

void Header::refresh()
{
    m_title->setText(title(m_model));
    m_line->setText(line(m_model));
    // Must be set before the lines below, which each compare it with one value; that is what keeps
    // at most one control visible.
    m_action = action(m_model);
    m_progress->setText(progress(m_model));
    m_filing->setVisible(m_action == Action::filing);
    m_fileAll->setVisible(m_action == Action::fileAll);
    m_moveAll->setVisible(m_action == Action::moveAllToTrash);
    m_export->setVisible(m_action == Action::exportSpending);
    m_fileAllShortcut->setEnabled(m_action == Action::fileAll);
}
