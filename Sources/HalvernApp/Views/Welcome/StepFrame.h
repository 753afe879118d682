#pragma once

// The frame of every welcome step: the step's content, at most 480 wide and centred in
// the space above the button row, then the row with Back (only when the step has one) and
// the primary button, which Return presses. UI thread.

#include <QWidget>

#include <functional>

class QShortcut;
class StepButton;

class StepFrame : public QWidget
{
    Q_OBJECT

public:
    static constexpr int contentWidth = 480;

    // No back action, no Back button. The frame takes the content.
    StepFrame(std::function<void()> back, const QString &primary, std::function<void()> primaryAction,
              QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    StepButton *primaryButton() const { return m_primary; }
    // Null without a back action.
    StepButton *backButton() const { return m_back; }

    void setPrimaryDisabled(bool disabled);
    void setPrimaryTitle(const QString &title);
    // A step sliding out gives up Return and Enter to the one coming in.
    void setKeysEnabled(bool enabled);

private:
    QWidget *m_content;
    StepButton *m_primary;
    StepButton *m_back = nullptr;
    QList<QShortcut *> m_keys;
};
