#pragma once

// The window's primary menu, the Linux desktop's stand-in for an application menu bar: a
// flat button at the window's top right whose menu holds the app's commands with their
// keys. The window places the button; the shell fills its menu (AppCommands). UI thread.

#include <QToolButton>

class QMenu;

class PrimaryMenuButton : public QToolButton
{
    Q_OBJECT

public:
    explicit PrimaryMenuButton(QWidget *parent = nullptr);

    QMenu *primaryMenu() const { return m_menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QMenu *m_menu;
};
