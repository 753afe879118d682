#pragma once

// A warning row of the settings pages: an orange triangle and text, and a button that shows
// the folder concerned in the file manager, where its permissions can be changed. Main
// thread.

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class ToneLabel;

class PermissionRow : public QWidget
{
    Q_OBJECT

public:
    PermissionRow(const QString &text, std::function<void()> show, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *button() const { return m_button; }

private:
    ToneLabel *m_text;
    QPushButton *m_button;
};
