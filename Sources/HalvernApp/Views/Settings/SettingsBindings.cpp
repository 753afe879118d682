/*
 * Keeps a list of redraw callbacks and runs them when the store reports a change. A person's edit
 * goes from the control's signal into SettingsStore::update(), and settingsChanged brings new
 * values back through redraw(). Callbacks also run once when registered, so a page is filled as it
 * is built.
 */
#include "HalvernApp/Views/Settings/SettingsBindings.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>

SettingsBindings::SettingsBindings(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_store, &SettingsStore::settingsChanged, this, &SettingsBindings::redraw);
}

void SettingsBindings::follow(QWidget *control, std::function<void(const AppSettings &)> redraw)
{
    {
        const QSignalBlocker blocker(control);
        redraw(m_store.settings());
    }
    m_followers.append({control, true, std::move(redraw)});
}

// No signals are blocked here, and the callback stays registered as long as this object exists, so
// what it captures must live as long.
void SettingsBindings::onRedraw(std::function<void(const AppSettings &)> redraw)
{
    redraw(m_store.settings());
    m_followers.append({nullptr, false, std::move(redraw)});
}

void SettingsBindings::bindToggle(QAbstractButton *button, bool AppSettings::*field)
{
    follow(button, [button, field](const AppSettings &settings) { button->setChecked(settings.*field); });
    // Unlike toggled, clicked is not emitted by setChecked().
    connect(button, &QAbstractButton::clicked, this, [this, field](bool checked) {
        m_store.update([&](AppSettings &settings) { settings.*field = checked; });
    });
}

void SettingsBindings::bindText(QLineEdit *edit, QString AppSettings::*field)
{
    follow(edit, [edit, field](const AppSettings &settings) {
        // Setting the same text again would move the cursor of the person typing.
        if (edit->text() != settings.*field)
            edit->setText(settings.*field);
    });
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        m_store.update([&](AppSettings &settings) { settings.*field = text; });
    });
}

void SettingsBindings::redraw()
{
    const AppSettings settings = m_store.settings();
    // A redraw may add followers (rows made for new entries); those drew themselves.
    const qsizetype count = m_followers.size();
    for (qsizetype index = 0; index < count; ++index) {
        // A copy, since a redraw that adds followers may reallocate the list while its own
        // callback is running.
        const Follower follower = m_followers[index];
        // hasControl tells a page-wide redraw from a control deleted since: both have a null
        // pointer, but only the first still runs.
        if (!follower.hasControl) {
            follower.redraw(settings);
        } else if (follower.control) {
            const QSignalBlocker blocker(follower.control.data());
            follower.redraw(settings);
        }
    }
}
