#pragma once

// The General page: opening at login, with the message when the desktop's autostart entry
// cannot be changed, and the appearance. Built anew each time the page is shown, so the
// message starts empty. Main thread.

#include "HalvernApp/Settings/GeneralSettingsModel.h"

#include <QWidget>

class QComboBox;
class SettingsBindings;
class SwitchButton;
class ToneLabel;

class GeneralSettingsPage : public QWidget
{
    Q_OBJECT

public:
    // The page over the shared store, the person's autostart entry and AppAppearance.
    explicit GeneralSettingsPage(SettingsStore &store, QWidget *parent = nullptr);
    // The page over a model of the caller's (tests).
    explicit GeneralSettingsPage(GeneralSettingsModel *model, SettingsStore &store, QWidget *parent = nullptr);

    GeneralSettingsModel *model() const { return m_model; }
    SwitchButton *loginSwitch() const { return m_loginSwitch; }
    ToneLabel *loginMessage() const { return m_loginMessage; }
    QComboBox *appearancePicker() const { return m_appearance; }

private:
    void showLoginState();

    GeneralSettingsModel *m_model;
    SettingsBindings *m_bindings;
    SwitchButton *m_loginSwitch;
    ToneLabel *m_loginMessage;
    QComboBox *m_appearance;
};
