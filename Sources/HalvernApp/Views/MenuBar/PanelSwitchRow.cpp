/*
 * Lays out a fixed-size symbol, a title and a mini switch in one line, and passes the switch's
 * clicks on as its own toggled signal. The state lives in the switch alone: isOn reads it and
 * setOn writes it without a signal. The symbol is a pixmap with its colour drawn in, so it is made
 * in the constructor and again after each palette change.
 */
#include "HalvernApp/Views/MenuBar/PanelSwitchRow.h"

#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

// The desktop's smallest switch, next to 13-pixel text.
constexpr QSize miniSwitch(26, 15);

}

PanelSwitchRow::PanelSwitchRow(const QString &icon, const QString &title, const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(0);
    m_symbol = new QLabel;
    m_symbol->setFixedSize(16, 16);
    m_symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_symbol);
    row->addSpacing(8);
    auto *label = new QLabel(title);
    label->setFont(AppFonts::system(13));
    row->addWidget(label);
    row->addSpacing(8);
    row->addStretch(1);
    m_switch = new SwitchButton;
    m_switch->setFixedSize(miniSwitch);
    m_switch->setAccessibleName(accessibleName);
    row->addWidget(m_switch);
    connect(m_switch, &QAbstractButton::clicked, this, &PanelSwitchRow::toggled);
    drawSymbol();
}

bool PanelSwitchRow::isOn() const
{
    return m_switch->isChecked();
}

void PanelSwitchRow::setOn(bool on)
{
    // setChecked emits the button's own toggled signal; the blocker, which lasts to the end of the
    // method, keeps it from listeners that connect through switchButton().
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
}

void PanelSwitchRow::drawSymbol()
{
    m_symbol->setPixmap(Symbols::pixmap(m_icon, 14, AppPalette::secondaryText(palette()), devicePixelRatioF()));
}

void PanelSwitchRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        drawSymbol();
}
