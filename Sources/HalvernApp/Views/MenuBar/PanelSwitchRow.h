#pragma once

// A row of the tray panel with a symbol, a title and a small on/off switch at its right
// end; the switch carries the row's meaning as its accessible name. toggled(bool) is the
// person's flip. UI thread.

#include <QWidget>

class QLabel;
class SwitchButton;

class PanelSwitchRow : public QWidget
{
    Q_OBJECT

public:
    PanelSwitchRow(const QString &icon, const QString &title, const QString &accessibleName, QWidget *parent = nullptr);

    SwitchButton *switchButton() const { return m_switch; }
    bool isOn() const;
    // Shows the value without reporting a flip.
    void setOn(bool on);

signals:
    void toggled(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    void drawSymbol();

    QString m_icon;
    QLabel *m_symbol = nullptr;
    SwitchButton *m_switch = nullptr;
};
