/*
 * Ties two controls to the settings model in both directions. A user's action goes to the model,
 * and the controls are then set from what the model or the store holds, so they show the actual
 * state and not just the last click. Both handlers listen to signals that Qt emits for user
 * actions alone, which keeps these updates from being written back as new choices.
 */
#include "HalvernApp/Views/Settings/GeneralSettingsPage.h"

#include "HalvernApp/Settings/AppAppearance.h"
#include "HalvernApp/Settings/Journey.h"
#include "HalvernApp/Views/Settings/SettingsBindings.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include <QComboBox>
#include <QVBoxLayout>

GeneralSettingsPage::GeneralSettingsPage(SettingsStore &store, QWidget *parent)
    : GeneralSettingsPage(new GeneralSettingsModel(store, LoginItem(), Journey::isInstalled(), AppAppearance::apply),
                          store, parent)
{
}

GeneralSettingsPage::GeneralSettingsPage(GeneralSettingsModel *model, SettingsStore &store, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bindings(new SettingsBindings(store, this))
{
    // The page owns the model from here on, including one passed in by a caller.
    m_model->setParent(this);
    SettingsPageForm *form = SettingsPageForm::fill(this, SettingsPage::general);

    SettingsSection *startup = form->addSection(QString(), QStringLiteral("Tallowin always lives in the tray."));
    auto *loginRow = startup->add(new SwitchRow(QStringLiteral("Open Tallowin when you log in")));
    m_loginSwitch = loginRow->switchButton();
    m_loginMessage = new ToneLabel(QString(), ToneLabel::Tone::secondary, ToneLabel::Size::callout);
    m_loginMessage->setWordWrap(true);
    startup->addRow(m_loginMessage);
    // The Dock toggle has no counterpart here: the app always lives in the tray.

    m_appearance = new QComboBox;
    for (const GeneralSettingsModel::ThemeChoice &choice : GeneralSettingsModel::themeChoices())
        m_appearance->addItem(choice.title, choice.value);
    form->addSection()->addRow(new FormRow(QStringLiteral("Appearance"), m_appearance));

    m_bindings->follow(m_loginSwitch, [this](const AppSettings &) { showLoginState(); });
    // The click has already flipped the switch. Reading the model again puts it back if the change
    // did not take effect. The setChecked() call in there does not emit clicked, so this cannot
    // loop.
    connect(m_loginSwitch, &QAbstractButton::clicked, this, [this](bool want) {
        m_model->setLaunchAtLogin(want);
        showLoginState();
    });
    connect(m_model, &GeneralSettingsModel::loginErrorChanged, this, &GeneralSettingsPage::showLoginState);

    m_bindings->follow(m_appearance, [this](const AppSettings &settings) {
        // A stored theme that is not among the choices gives index -1, which leaves the picker
        // blank.
        m_appearance->setCurrentIndex(m_appearance->findData(settings.theme));
    });
    connect(m_appearance, &QComboBox::activated, this,
            [this](int index) { m_model->setTheme(m_appearance->itemData(index).toString()); });
}

void GeneralSettingsPage::showLoginState()
{
    m_loginSwitch->setChecked(m_model->launchAtLogin());
    m_loginSwitch->setEnabled(m_model->canLaunchAtLogin());
    // When launching at login is impossible, that reason takes precedence over any login error.
    // Otherwise the error is shown, or the label is hidden if there is none.
    const std::optional<QString> message
        = m_model->canLaunchAtLogin() ? m_model->loginError() : std::optional(GeneralSettingsModel::notInstalledReason);
    m_loginMessage->setText(message.value_or(QString()));
    m_loginMessage->setVisible(message.has_value());
}
