#pragma once

// Ties a page's controls to fields of the settings store. Each control shows its field now
// and after every change of the settings, with its signals blocked while it is redrawn, so
// only the person's own edit writes: a redraw never stores anything, and a control that
// clamps (a spin box, a slider) never rewrites a stored value it cannot show. One per page;
// main thread.

#include "HalvernCore/Models/SettingsStore.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;

class SettingsBindings : public QObject
{
public:
    explicit SettingsBindings(SettingsStore &store, QObject *parent = nullptr);

    SettingsStore &store() const { return m_store; }

    // Redraws control from the settings now and after each change.
    void follow(QWidget *control, std::function<void(const AppSettings &settings)> redraw);
    // Redraws what belongs to no one control (visible rows, enabled parts) now and after
    // each change.
    void onRedraw(std::function<void(const AppSettings &settings)> redraw);

    // A switch or checkbox over a Boolean field; the person's click stores it.
    void bindToggle(QAbstractButton *button, bool AppSettings::*field);
    // A text field over a text field; every keystroke stores it, as typed.
    void bindText(QLineEdit *edit, QString AppSettings::*field);

    void redraw();

private:
    struct Follower
    {
        QPointer<QWidget> control; // null for a page-wide redraw
        bool hasControl = false;
        std::function<void(const AppSettings &)> redraw;
    };

    SettingsStore &m_store;
    QList<Follower> m_followers;
};
