/*
 * Builds a heading from two labels, one below the other. The title and its accent are joined as
 * rich-text runs in a single label, so they wrap together as one sentence, and the text getters
 * read back from the labels.
 */
#include "HalvernApp/Views/Welcome/StepTitle.h"

#include "HalvernApp/Style/Brand.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"
#include "HalvernApp/Views/Welcome/WelcomeText.h"

#include <QLabel>
#include <QVBoxLayout>

StepTitle::StepTitle(const QString &title, const QString &accent, const QString &line, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    QString html = WelcomeText::span(title, AppFonts::system(30, QFont::Bold));
    // Without an accent no second run is added, which also avoids a trailing space.
    if (!accent.isEmpty())
        html += WelcomeText::span(u' ' + accent, Brand::serif(36));
    m_title = new QLabel(html);
    m_title->setTextFormat(Qt::RichText);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);

    m_line = new ToneLabel(line, ToneLabel::Tone::secondary);
    m_line->setFont(AppFonts::system(WelcomeText::title3));
    m_line->setAlignment(Qt::AlignHCenter);
    m_line->setWordWrap(true);
    // Keeps Qt from guessing at rich text, so a line with angle brackets is shown as written.
    m_line->setTextFormat(Qt::PlainText);
    layout->addWidget(m_line);
}

QString StepTitle::titleLine(const QString &title, const QString &accent)
{
    return accent.isEmpty() ? title : title + u' ' + accent;
}

QString StepTitle::titleText() const
{
    // The label holds HTML, so it is turned back into the words alone.
    return WelcomeText::plainText(m_title->text());
}

QString StepTitle::lineText() const
{
    return m_line->text();
}
