/*
 * Builds the whole sheet in the constructor: the explanation is worked out first and kept in
 * m_lines, then laid out in a column under the heading and divider, one symbol and text per line.
 * Nothing is updated afterwards, so a later change to the document needs a new sheet.
 */
#include "HalvernApp/Views/Documents/WhySheet.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/PagePreview.h"
#include "HalvernApp/Views/SymbolLabel.h"
#include "HalvernApp/Style/TextTone.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WhySheet::WhySheet(const DocumentRow &row, QWidget *parent, const QDateTime &now)
    : QDialog(parent)
{
    // Closing deletes the dialog, so it must be created with new and not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks the parent's window; without a parent the sheet blocks the whole
    // application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Why this name?"));
    m_lines = DocumentExplainer::explain(row->facts, row->item.record(), FilingProfile::current(), now);

    auto *name = new QLabel(title(*row));
    name->setFont(DocumentsFonts::headline());
    name->setWordWrap(true);
    // Room for two lines of the name; what wraps beyond them is cut off.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    auto *fileName = new QLabel(row->item.fileName);
    fileName->setFont(DocumentsFonts::caption());
    TextTone::follow(fileName, TextTone::Tone::secondary);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(name);
    names->addWidget(fileName);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(new PagePreview(row->item.filePath, 40, 52), 0, Qt::AlignVCenter);
    heading->addLayout(names, 1);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette line = divider->palette();
    // A plain line frame is drawn in the WindowText colour, so changing that role colours the
    // divider.
    line.setColor(QPalette::WindowText, AppPalette::separator(line));
    divider->setPalette(line);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addLayout(heading);
    column->addWidget(divider);
    // What is left beside the margins, the symbol and the gap: 440 - 44 - 20 - 8 = 368. The fixed
    // width lets a wrapped label work out its height; these numbers must match the margins, symbol
    // width and spacing used here.
    const int textWidth = sheetWidth - 2 * 22 - 20 - 8;
    for (const DocumentExplainer::Line &explanation : m_lines) {
        auto *symbol = new SymbolLabel(explanation.symbol, 16,
                                       [](const QPalette &colours) { return colours.color(QPalette::Text); });
        symbol->setFixedWidth(20);
        symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        auto *text = new QLabel(explanation.text);
        text->setFont(DocumentsFonts::body());
        text->setWordWrap(true);
        text->setFixedWidth(textWidth);
        auto *label = new QHBoxLayout;
        label->setSpacing(8);
        label->addWidget(symbol, 0, Qt::AlignTop);
        label->addWidget(text, 1);
        column->addLayout(label);
    }
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(done);
    column->addLayout(buttons);
    setFixedWidth(sheetWidth);
}

QString WhySheet::title(const ListedRow &row)
{
    // Takes what follows the last slash: "Taxes/2023/bill.pdf" gives "bill.pdf". Without a slash
    // lastIndexOf gives -1, so mid starts at 0 and the whole path is the name.
    if (row.facts.proposedPath)
        return row.facts.proposedPath->mid(row.facts.proposedPath->lastIndexOf(u'/') + 1);
    return row.item.fileName;
}
