/*
 * Lays out one folder as icon, name, path, optional warning and action button, and offers a dialog
 * that picks a folder. The path handed in is kept unchanged for path(), while the icon, name and
 * path line are derived from its home-expanded form. chooseFolder returns the "~" form, which can
 * be given straight to a new row.
 */
#include "HalvernApp/Views/Settings/FolderRow.h"

#include "HalvernApp/Settings/SettingsPaths.h"
#include "HalvernApp/Views/Controls/ElidedLabel.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QIcon folderIcon(const QString &fullPath)
{
    // Built on the first call and shared by later rows.
    static QFileIconProvider provider;
    const QFileInfo info(fullPath);
    // A folder that no longer exists still gets the generic folder icon, so its row can be shown
    // and removed.
    return info.exists() ? provider.icon(info) : provider.icon(QFileIconProvider::Folder);
}

}

FolderRow::FolderRow(const QString &path, const QString &actionTitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
{
    const QString fullPath = SettingsPaths::expandingHome(path);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *icon = new QLabel;
    icon->setPixmap(folderIcon(fullPath).pixmap(QSize(20, 20), devicePixelRatioF()));
    icon->setFixedSize(20, 20);
    layout->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The name is what follows the last slash: "/home/me/Scans" shows "Scans", but
    // "/home/me/Scans/" would show nothing.
    m_name = new ToneLabel(QFileInfo(fullPath).fileName());
    m_detail = new ElidedLabel(SettingsPaths::abbreviatingHome(fullPath), ToneLabel::Tone::secondary,
                               ToneLabel::Size::caption);
    m_detail->setToolTip(m_detail->text());
    m_note = new ToneLabel(QString(), ToneLabel::Tone::warning, ToneLabel::Size::caption);
    m_note->setWordWrap(true);
    m_note->hide();
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    texts->addWidget(m_note);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    // Every action here acts; a quiet grey title would read as a disabled one.
    m_button = new FlatButton(actionTitle, FlatButton::Tone::accent);
    // The action is called without a check, so it must not be empty: an empty std::function throws
    // when called.
    connect(m_button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout->addWidget(m_button);
}

QString FolderRow::nameText() const
{
    return m_name->text();
}

QString FolderRow::pathText() const
{
    return m_detail->text();
}

std::optional<QString> chooseFolder(QWidget *parent, const QString &prompt)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDirectory(QDir::homePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    // Cleaning drops a trailing slash, which FolderRow needs to find the name.
    return SettingsPaths::abbreviatingHome(QDir::cleanPath(chosen));
}

// An empty note hides the label, so the layout keeps no blank line for it.
void FolderRow::setNote(const QString &note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

QString FolderRow::noteText() const
{
    return m_note->text();
}
