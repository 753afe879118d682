/*
 * Builds a settings page from nested parts: a scroll area holds the hero and a column of sections,
 * and a section holds a card whose layout holds the rows. Adding a row or section to its layout
 * makes it a child of the widget the layout belongs to, which then deletes it. The card draws the
 * dividers itself from the rows' present geometry, so rows need no separators of their own.
 */
#include "HalvernApp/Views/Settings/SettingsPageForm.h"

#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Settings/SettingsHero.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// control may be null, which leaves a row of text alone; otherwise the row becomes its parent.
FormRow::FormRow(const QString &title, QWidget *control, const QString &detail, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new ToneLabel(title);
    m_title->setWordWrap(true);
    m_detail = new ToneLabel(detail, ToneLabel::Tone::secondary, ToneLabel::Size::caption);
    m_detail->setWordWrap(true);
    m_detail->setVisible(!detail.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    if (control)
        layout->addWidget(control, 0, Qt::AlignVCenter);
}

// The label exists even in a row made without a detail, so one can be given or taken away later.
void FormRow::setDetail(const QString &detail)
{
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

QString FormRow::detail() const
{
    return m_detail->text();
}

SwitchRow::SwitchRow(const QString &title, const QString &detail, QWidget *parent)
    : FormRow(title, new SwitchButton, detail, parent)
{
    switchButton()->setAccessibleName(title);
}

SwitchButton *SwitchRow::switchButton() const
{
    // The cast holds because the constructor passes a SwitchButton and FormRow has no way to
    // replace its control.
    return static_cast<SwitchButton *>(control());
}

// The rounded card behind a section's rows, with a thin line between each two visible rows.
class SettingsSection::Card : public QWidget
{
public:
    Card()
    {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(12, 6, 12, 6);
        m_rows->setSpacing(12);
    }

    QVBoxLayout *rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette colours = palette();
        QPainterPath shape;
        // Inset by half a pixel so the 1 px outline falls inside the widget instead of being cut
        // at its edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, colours.color(QPalette::Base));
        painter.setPen(QPen(AppPalette::separator(colours), 1));
        painter.drawPath(shape);

        QWidget *previous = nullptr;
        for (int index = 0; index < m_rows->count(); ++index) {
            QWidget *row = m_rows->itemAt(index)->widget();
            // Hidden rows take no room in the layout either: with the middle one of three hidden,
            // one line is drawn between the other two.
            if (!row || row->isHidden())
                continue;
            if (previous) {
                // bottom() is the last pixel row inside the previous row, hence the extra 0.5: a
                // row ending at 29 and one starting at 42 give 36, the middle of the gap from 30
                // to 42.
                const qreal y = (previous->geometry().bottom() + row->geometry().top()) / 2.0 + 0.5;
                painter.drawLine(QPointF(12, y), QPointF(width() - 12, y));
            }
            previous = row;
        }
    }

private:
    QVBoxLayout *m_rows;
};

SettingsSection::SettingsSection(const QString &header, const QString &footer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new ToneLabel(header);
        QFont bold = m_header->font();
        bold.setBold(true);
        m_header->setFont(bold);
        m_header->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(m_header);
    }
    m_card = new Card;
    layout->addWidget(m_card);
    if (!footer.isEmpty()) {
        m_footer = new ToneLabel(footer, ToneLabel::Tone::secondary, ToneLabel::Size::caption);
        m_footer->setWordWrap(true);
        m_footer->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(m_footer);
    }
}

void SettingsSection::addRow(QWidget *row)
{
    m_card->rows()->addWidget(row);
}

// The index counts hidden rows as well, and a negative one appends.
void SettingsSection::insertRow(int index, QWidget *row)
{
    m_card->rows()->insertWidget(index, row);
}

int SettingsSection::rowCount() const
{
    return m_card->rows()->count();
}

QString SettingsSection::headerText() const
{
    return m_header ? m_header->text() : QString();
}

QString SettingsSection::footerText() const
{
    return m_footer ? m_footer->text() : QString();
}

// The label is made only for a footer that was not empty at construction; without it this does
// nothing.
void SettingsSection::setFooterText(const QString &footer)
{
    if (m_footer)
        m_footer->setText(footer);
}

SettingsPageForm::SettingsPageForm(SettingsPage page, QWidget *parent)
    : QScrollArea(parent)
    , m_page(page)
{
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long texts wrap and the page scrolls only
    // vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 12, 20, 20);
    layout->setSpacing(18);
    m_hero = new SettingsHero(page);
    layout->addWidget(m_hero);
    // Sections have a layout of their own, so index 0 in insertSection() is the first section and
    // not the hero.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(18);
    layout->addLayout(m_sections);
    layout->addStretch(1);
    setWidget(content);
}

// pageView must not have a layout yet, as Qt does not install a second one on the same widget.
SettingsPageForm *SettingsPageForm::fill(QWidget *pageView, SettingsPage page)
{
    auto *layout = new QVBoxLayout(pageView);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsPageForm(page);
    layout->addWidget(form);
    return form;
}

SettingsSection *SettingsPageForm::addSection(const QString &header, const QString &footer)
{
    auto *section = new SettingsSection(header, footer);
    m_sections->addWidget(section);
    return section;
}

void SettingsPageForm::insertSection(int index, SettingsSection *section)
{
    m_sections->insertWidget(index, section);
}
