#pragma once

// Stands in for a window's content that is not part of this build yet: the window itself,
// its frame, its commands and how the shell finds it again already work. Main thread.

#include <QString>
#include <QWidget>

class PlaceholderView : public QWidget
{
    Q_OBJECT

public:
    PlaceholderView(const QString &heading, const QString &message, QWidget *parent = nullptr);
};
