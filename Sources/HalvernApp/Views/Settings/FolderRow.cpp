#include "FolderRow.h"

#include "Settings/SettingsPaths.h"
#include "Views/Settings/FlatButton.h"
#include "Views/Settings/ToneLabel.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One line of text, elided in the middle to the width it is given.
class MiddleElidedLabel : public ToneLabel
{
public:
    MiddleElidedLabel(const QString &text)
        : ToneLabel(text, Tone::secondary, Size::caption)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

QIcon folderIcon(const QString &fullPath)
{
    static QFileIconProvider provider;
    const QFileInfo info(fullPath);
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
    m_name = new ToneLabel(QFileInfo(fullPath).fileName());
    m_detail = new MiddleElidedLabel(SettingsPaths::abbreviatingHome(fullPath));
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    m_button = new FlatButton(actionTitle, actionTitle == u"Remove" ? FlatButton::Tone::secondary : FlatButton::Tone::accent);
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
    return SettingsPaths::abbreviatingHome(QDir::cleanPath(chosen));
}
