#pragma once

// A settings page's header: its icon at 56 px with a soft shadow, its title and its
// subtitle, centred. Main thread.

#include "HalvernApp/Views/Settings/SettingsPage.h"

#include <QWidget>

class QLabel;

class SettingsHero : public QWidget
{
public:
    explicit SettingsHero(SettingsPage page, QWidget *parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};
