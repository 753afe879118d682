#pragma once

// The window's short message at the bottom of the list or grid: the model's message and,
// while it offers Undo, an "Undo" button, in a capsule that slides up and fades in. It
// clears the message after 6 s when Undo was offered as it showed, else 3 s; a new text
// starts the wait again, the same text does not. Its wait goes through the window's
// timers. A child of the view it floats over; UI thread.

#include "HalvernApp/Documents/DocumentsModel.h"

#include <QPropertyAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

class Toast : public QWidget
{
    Q_OBJECT

public:
    static constexpr int undoWait = 6000;
    static constexpr int plainWait = 3000;

    Toast(DocumentsModel &model, QWidget *over);

    QString text() const;
    bool showsUndo() const;
    QPushButton *undoButton() const { return m_undo; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleFollow();
    void follow();
    void place();
    void startWait();

    DocumentsModel &m_model;
    QWidget *m_over;
    QLabel *m_text;
    QPushButton *m_undo;
    std::optional<QString> m_shown;
    std::optional<WindowTimers::Ticket> m_wait;
    QGraphicsOpacityEffect *m_opacity;
    QPropertyAnimation m_fade;
    bool m_followPending = false;
    int m_slide = 0; // how far below its place it stands while coming in
};
