#pragma once

// The preview of a file (Space, or "Preview" in a menu): a picture fitted to the
// screen, a PDF's first pages, the start of a text file (read only), or for any other file
// its icon, name and an "Open" button. Nothing in the file is ever run. Escape or closing
// the panel reports closed() to the caller. UI thread.

#include "HalvernApp/Platform/FileActions.h"
#include "HalvernApp/Previews/PreviewImage.h"

#include <QWidget>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

class PreviewPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { picture, pdf, text, other };

    explicit PreviewPanel(const QString &path, FileActions &actions = FileActions::shared(),
                          QWidget *parent = nullptr);
    ~PreviewPanel() override;

    QString path() const { return m_path; }
    Kind kind() const { return m_kind; }
    // The picture or the pages are on screen (text and other files show at once).
    bool isLoaded() const { return m_loaded; }

    // How much of a text file is shown.
    static constexpr qint64 textLimit = 256 * 1024;
    static Kind kindOf(const QString &path);

signals:
    void closed();
    void loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showPicture();
    void showPdf();
    void showText();
    void showOther();
    QSize screenRoom() const;
    void finishLoading();

    QString m_path;
    Kind m_kind;
    FileActions &m_actions;
    QVBoxLayout *m_content;
    PreviewRequestToken m_request = makePreviewRequestToken();
    bool m_loaded = false;
};
