/*
 * Builds the header once from the page's table entries: symbol and tint make the icon, and title
 * and subtitle go below it in one centred column. There is no way to change the page afterwards,
 * so another page needs another hero.
 */
#include "HalvernApp/Views/Settings/SettingsHero.h"

#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Settings/SettingsIcon.h"
#include "HalvernApp/Style/TextTone.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>

SettingsHero::SettingsHero(SettingsPage page, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 6);
    layout->setSpacing(8);

    auto *icon = new SettingsIcon(symbol(page), standardColor(tint(page)), 56);
    auto *shadow = new QGraphicsDropShadowEffect(icon);
    // Black at an alpha of 38 out of 255, about 15 per cent.
    shadow->setColor(QColor(0, 0, 0, 38));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    icon->setGraphicsEffect(shadow);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    m_title = new QLabel(title(page));
    // Starting from the label's present font changes only size and weight and keeps the family.
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_title);

    m_subtitle = new QLabel(subtitle(page));
    QFont subtitleFont = m_subtitle->font();
    subtitleFont.setPixelSize(12);
    m_subtitle->setFont(subtitleFont);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    TextTone::follow(m_subtitle, TextTone::Tone::secondary);
    layout->addWidget(m_subtitle);
}

QString SettingsHero::titleText() const
{
    return m_title->text();
}

QString SettingsHero::subtitleText() const
{
    return m_subtitle->text();
}
