#pragma once

// One capture preview card: the thumbnail, then a column with the title, the label line
// (its dot and name, or the suggestion with "Yes", or "Not sure", each with the label
// menu) and the row of copy actions with the confirmation note, then the close button; on
// a rounded background with a faint border. It shows its CaptureCardModel and reports the
// pointer's entry and exit and the person's close. UI thread.

#include "HalvernApp/CapturePreview/CaptureCardModel.h"

#include <QWidget>

class CardThumbnail;
class PagePreview;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVariantAnimation;

class CapturePreviewCard : public QWidget
{
    Q_OBJECT

public:
    CapturePreviewCard(Screenshot screenshot, CaptureCardModel::Services services, QWidget *parent = nullptr);

    CaptureCardModel &model() { return m_model; }

    // Parts, for tests
    QString titleText() const;
    QString labelText() const;
    bool showsDot() const;
    QAbstractButton *yesButton() const;
    QToolButton *labelMenuButton() const { return m_menuButton; }
    QString noteText() const;
    // Copy, Copy with private info hidden, Copy text, Show in File Manager.
    QList<QAbstractButton *> actionButtons() const { return m_actions; }
    QAbstractButton *closeButton() const { return m_close; }
    CardThumbnail *thumbnail() const { return m_thumbnail; }
    // A document that is no picture shows its first page instead; none for the others.
    PagePreview *page() const { return m_page; }

    static constexpr int columnWidth = 210;
    static constexpr qreal cornerRadius = 14;

signals:
    void hovered(bool inside);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showScreenshot();
    void showNote();
    void drawSymbols();

    CaptureCardModel m_model;
    CardThumbnail *m_thumbnail = nullptr;
    PagePreview *m_page = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_dot = nullptr;
    QLabel *m_label = nullptr;
    QHBoxLayout *m_labelLine = nullptr;
    QAbstractButton *m_yes = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QList<QAbstractButton *> m_actions;
    QLabel *m_note = nullptr;
    QGraphicsOpacityEffect *m_noteOpacity = nullptr;
    QVariantAnimation *m_noteFade = nullptr;
    QAbstractButton *m_close = nullptr;
};
