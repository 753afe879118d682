/*
 * Builds a small modal form around one text field and hands the typed text to a callback at most
 * once. The constructor wires both Return and the button to commit, which empties m_save before
 * calling it; Cancel goes straight to reject and leaves the callback uncalled. Closing deletes the
 * sheet, so a creator that keeps a pointer to it must expect it to go.
 */
#include "HalvernApp/Views/Documents/RenameSheet.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Presentation/FileRowPresentation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RenameSheet::RenameSheet(const DocumentRow &row, std::function<void(const QString &name)> save, QWidget *parent)
    : QDialog(parent)
    , m_save(std::move(save))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a parent there is no window to block, so the whole application is blocked instead.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Rename"));

    auto *heading = new QLabel(QStringLiteral("Rename"));
    heading->setFont(DocumentsFonts::headline());
    m_field = new QLineEdit(initialName(*row));
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setFixedWidth(340);
    m_field->selectAll();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *rename = new QPushButton(QStringLiteral("Rename"));
    rename->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename, &QPushButton::clicked, this, &RenameSheet::commit);
    connect(m_field, &QLineEdit::returnPressed, this, &RenameSheet::commit);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(heading);
    column->addWidget(m_field);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);
}

QString RenameSheet::initialName(const ListedRow &row)
{
    const QString &proposed = row.facts.proposedPath.value_or(QString());
    // lastIndexOf gives -1 when there is no slash, so mid(0) keeps the whole text;
    // "Bills/Power.pdf" gives "Power.pdf" before the extension goes.
    const QString name = row.facts.proposedPath ? proposed.mid(proposed.lastIndexOf(u'/') + 1) : row.item.fileName;
    return FileRowPresentation::withoutExtension(name);
}

void RenameSheet::commit()
{
    // Return in the field and the button both land here; the sheet saves once.
    if (!m_save)
        return;
    // Emptying m_save first makes a second call return above, even one that arrives while save is
    // still running.
    const auto save = std::exchange(m_save, nullptr);
    save(m_field->text());
    accept();
}
