/*
 * Shows the one selected document as a column of widgets that is torn down and built anew when its
 * row changes. Changes of the selection or the sections lead to refresh(), which picks between two
 * stacked pages, the placeholder and the scrolled column, and calls showDocument() if the row
 * differs from m_shown. showDocument() gets its contents from the static facts(), folder() and
 * actions(), which depend on the row alone. The button handlers hold their own copy of the row, so
 * they act on the document they were built for even if the selection has moved on.
 */
#include "HalvernApp/Views/Documents/Inspector.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Views/Documents/EmptyState.h"
#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Presentation/DocKindChoices.h"
#include "HalvernApp/Presentation/FileRowPresentation.h"
#include "HalvernApp/Views/Documents/RenameSheet.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/AppStyle.h"
#include "HalvernCore/Support/HomePath.h"
#include "HalvernApp/Views/PagePreview.h"
#include "HalvernApp/Views/Controls/ElidedLabel.h"
#include "HalvernApp/Views/Documents/WhySheet.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Documents/WrappingRow.h"
#include "HalvernApp/Style/TextTone.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

using Status = FileFacts::Status;

// Opens its file on a double-click.
class OpeningPreview : public PagePreview
{
public:
    // Keeps a reference to the file actions, which must therefore outlive the preview.
    OpeningPreview(const QString &path, FileActions &files)
        : PagePreview(path, 240, 310)
        , m_files(files)
    {
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override { m_files.open(path()); }

private:
    FileActions &m_files;
};

QLabel *secondaryLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(DocumentsFonts::callout());
    TextTone::follow(label, TextTone::Tone::secondary);
    return label;
}

// Cuts at the last slash: "/home/a/x.pdf" gives "/home/a". There is no folder for a bare "x.pdf"
// (no slash), for "/x.pdf" (the slash is at 0, nothing is left before it) or for a path that ends
// in a slash.
std::optional<QString> folderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0 || path.endsWith(u'/'))
        return std::nullopt;
    return path.left(slash);
}

}

Inspector::Inspector(DocumentsModel &model, QWidget *parent, FileActions &files)
    : QWidget(parent)
    , m_model(model)
    , m_files(files)
{
    m_placeholder = new EmptyState;
    auto *scroll = new QScrollArea;
    // The column follows the width of the pane, so its labels wrap and elide to it; with the
    // horizontal scroll bar off, wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(16);
    scroll->setWidget(m_content);
    m_pages = new QStackedLayout(this);
    // The order fixes the page numbers refresh() uses: 0 is the placeholder, 1 the document.
    m_pages->addWidget(m_placeholder);
    m_pages->addWidget(scroll);
    connect(&m_model, &DocumentsModel::selectionChanged, this, &Inspector::refresh);
    // The selection can stay the same while the selected document's facts or status change, so the
    // sections are watched too.
    connect(&m_model, &DocumentsModel::sectionsChanged, this, &Inspector::refresh);
    refresh();
}

// A filed document's folder comes from where the file is now, a proposed one's from the proposed
// path, if it has one.
std::optional<QString> Inspector::folder(const ListedRow &row)
{
    if (row.facts.status == Status::filed)
        return folderPart(row.item.filePath);
    if (row.facts.status == Status::proposed && row.facts.proposedPath)
        return folderPart(*row.facts.proposedPath);
    return std::nullopt;
}

QList<std::pair<QString, QString>> Inspector::facts(const ListedRow &row)
{
    QList<std::pair<QString, QString>> facts;
    // Absent and empty values are dropped here, so the lines below can pass on whatever was read
    // without checking it first.
    const auto add = [&](const QString &label, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            facts.append({label, *value});
    };
    const auto date = [](const std::optional<QDateTime> &value) -> std::optional<QString> {
        return value ? std::optional(DisplayFormat::abbreviatedDate(*value)) : std::nullopt;
    };
    // Under review the kind is still open, so the row says "Not sure" instead of naming one.
    add(QStringLiteral("Kind"), row.facts.status == Status::review ? QStringLiteral("Not sure")
                                                                   : choiceLabel(FileRowPresentation::kindOf(row)));
    add(QStringLiteral("From"), row.facts.sender);
    // An amount of zero or less gets no row, just like a missing one.
    if (row.facts.amount && *row.facts.amount > 0)
        add(QStringLiteral("Amount"), DisplayFormat::money(*row.facts.amount, row.facts.currency));
    add(QStringLiteral("Date"), date(row.facts.docDate));
    add(QStringLiteral("Due"), date(row.facts.dueDate));
    add(QStringLiteral("Runs out"), date(row.facts.expiresAt));
    const std::optional<QString> place = folder(row);
    // The label is chosen for any status, but a document neither filed nor proposed has no folder,
    // so add() drops the row. showDocument() finds this row by its label and repeats the same
    // choice; change both together.
    add(row.facts.status == Status::filed ? QStringLiteral("Filed in") : QStringLiteral("Goes to"),
        place ? std::optional(HomePath::abbreviated(*place)) : std::nullopt);
    return facts;
}

// The titles are also the keys by which showDocument() picks each button's handler, so a changed
// wording has to change there too.
QStringList Inspector::actions(const ListedRow &row)
{
    QStringList actions;
    if (row.facts.status == Status::proposed)
        actions.append(QStringLiteral("File Now"));
    if (row.facts.status == Status::proposed || row.facts.status == Status::review)
        actions.append(QStringLiteral("Rename\u2026"));
    actions.append(QStringLiteral("Show in File Manager"));
    return actions;
}

void Inspector::refresh()
{
    const QSet<QString> selection = m_model.selection();
    // There may be no row even with one identifier selected, when the model does not know it; the
    // "No Selection" text covers that case as well.
    const std::optional<DocumentRow> row = selection.size() == 1 ? m_model.row(*selection.cbegin()) : std::nullopt;
    if (!row) {
        // Forgetting the document makes refresh() build it afresh when it is selected again, and
        // keeps shown() empty while the placeholder is up.
        m_shown.reset();
        if (selection.size() >= 2)
            m_placeholder->setContent({QStringLiteral("doc.text.magnifyingglass"),
                                       QStringLiteral("%1 Files").arg(selection.size()),
                                       QStringLiteral("Right-click to file or leave them together."), std::nullopt});
        else
            m_placeholder->setContent({QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("No Selection"),
                                       QStringLiteral("Select a file to see what was read from it."), std::nullopt});
        m_pages->setCurrentIndex(0);
        return;
    }
    // An unchanged row keeps its widgets, and with them the scroll position and any text selected
    // in the labels, when a signal was about other documents.
    if (m_shown && *m_shown == *row) {
        m_pages->setCurrentIndex(1);
        return;
    }
    showDocument(*row);
    m_pages->setCurrentIndex(1);
}

// Empties the column, then fills it from top to bottom: preview, names, facts, buttons, "Why this
// name?".
void Inspector::showDocument(const DocumentRow &row)
{
    m_shown = row;
    while (QLayoutItem *item = m_column->takeAt(0)) {
        // The widgets go later, not at once, because a rebuild may start inside the click handler
        // of one of these very buttons. Deleting a layout item does not delete its widget, so both
        // need their own step.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // Names, facts and buttons sit in layouts of their own, whose widgets are emptied here one
        // level deep; a layout nested deeper would need its own pass.
        if (QLayout *layout = item->layout()) {
            while (QLayoutItem *inner = layout->takeAt(0)) {
                if (QWidget *widget = inner->widget())
                    widget->deleteLater();
                delete inner;
            }
        }
        // Frees the item taken out, which is the nested layout itself or the stretch at the end
        // where it holds no widget.
        delete item;
    }

    m_column->addWidget(new OpeningPreview(row->item.filePath, m_files), 0, Qt::AlignHCenter);

    const QString newName = FileRowPresentation::shownName(*row);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *headline = new QLabel(newName);
    headline->setFont(DocumentsFonts::headline());
    headline->setWordWrap(true);
    headline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(headline);
    // The present file name gets a line only where it differs from the name shown above.
    if (newName != row->item.fileName) {
        QLabel *current = secondaryLabel(row->item.fileName);
        current->setWordWrap(true);
        // Room for two lines and 2 pixels: a line spacing of 16 gives 34. The label already has
        // its font here, which the measure relies on; a longer name is cut off.
        current->setMaximumHeight(current->fontMetrics().lineSpacing() * 2 + 2);
        names->addWidget(current);
    }
    m_column->addLayout(names);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int line = 0;
    // Has to match the label facts() gives the folder row, or the path is wrapped like other
    // values instead of elided.
    const QString folderLabel = row->facts.status == Status::filed ? QStringLiteral("Filed in") : QStringLiteral("Goes to");
    for (const auto &[label, value] : facts(*row)) {
        QLabel *name = secondaryLabel(label);
        grid->addWidget(name, line, 0, Qt::AlignRight | Qt::AlignTop);
        QLabel *text = nullptr;
        if (label == folderLabel) {
            // A long path gives way in its middle, where it matters least; the whole path is
            // the tooltip.
            text = new ElidedLabel(value, ToneLabel::Tone::primary, ToneLabel::Size::callout);
            text->setFont(DocumentsFonts::callout());
            text->setToolTip(value);
            grid->addWidget(text, line, 1);
        } else {
            text = new QLabel(value);
            text->setFont(DocumentsFonts::callout());
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Aligned in its cell, a wrapping label keeps its one-line height and loses the
            // lines after the first; filling the cell, it gets the height its width needs.
            text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(text, line, 1);
        }
        ++line;
    }
    // The spare width goes to the values; the labels keep the width of the longest one.
    grid->setColumnStretch(1, 1);
    m_column->addLayout(grid);

    // Small controls side by side; a pane narrowed below their width moves the last down.
    auto *buttons = new WrappingRow(6);
    const QStringList titles = actions(*row);
    for (const QString &title : titles) {
        auto *button = new QPushButton(title);
        button->setFont(DocumentsFonts::callout());
        button->setAutoDefault(false);
        button->setProperty(AppStyle::compactProperty, true);
        // A title that matches neither of the two tests falls to the last branch and shows the
        // file in the file manager, so a new action needs a test of its own.
        if (title == QStringLiteral("File Now")) {
            button->setDefault(true);
            connect(button, &QPushButton::clicked, this, [this, row] { m_model.file({row.id()}); });
        } else if (title == QStringLiteral("Rename\u2026")) {
            connect(button, &QPushButton::clicked, this, [this, row] {
                // open() returns at once, and the name arrives later through the callback. That is
                // why the callback carries its own copy of the row: by then the pane may show
                // another document.
                auto *sheet = new RenameSheet(row, [this, row](const QString &name) { m_model.rename(row, name); },
                                              window());
                sheet->open();
                emit sheetShown(sheet);
            });
        } else {
            connect(button, &QPushButton::clicked, this, [this, row] { m_files.reveal({row->item.filePath}); });
        }
        buttons->addWidget(button);
    }
    m_column->addLayout(buttons);

    // In the link colour of the palette in use, and no style sheet: one keeps the colours of
    // the appearance it was first drawn in.
    auto *why = new FlatButton(QStringLiteral("Why this name?"));
    why->setFont(DocumentsFonts::callout());
    connect(why, &QPushButton::clicked, this, [this, row] {
        // The time comes from the model's timers, so the sheet and the model go by the same clock.
        auto *sheet = new WhySheet(row, window(), m_model.timers().now());
        sheet->open();
        emit sheetShown(sheet);
    });
    m_column->addWidget(why, 0, Qt::AlignLeft);
    // Takes up the height left over, so a short document's rows stay at the top instead of
    // spreading out.
    m_column->addStretch(1);
}
