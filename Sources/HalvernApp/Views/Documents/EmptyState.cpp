/*
 * Fills the widget that stands in for a list or grid with nothing to show. The constructor builds
 * the column once; after that setContent rewrites it from one Content value and keeps a copy.
 * searchContent makes such a value for a search without results. A click carries no data with it:
 * whoever hears buttonClicked reads content().buttonPlace to learn where to go.
 */
#include "HalvernApp/Views/Documents/EmptyState.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/TextTone.h"
#include "HalvernApp/Views/SymbolLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EmptyState::EmptyState(QWidget *parent)
    : QWidget(parent)
{
    // The colour is passed as a function of the palette, not as a fixed colour, so it can be
    // worked out again when the palette changes.
    m_symbol = new SymbolLabel(QString(), 44, [](const QPalette &colours) { return AppPalette::tertiaryText(colours); });
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title = new QLabel;
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(AppFonts::system(17, QFont::Bold));
    m_title->setWordWrap(true);
    m_description = new QLabel;
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setFont(DocumentsFonts::body());
    m_description->setWordWrap(true);
    TextTone::follow(m_description, TextTone::Tone::secondary);
    m_button = new QPushButton;
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QPushButton::clicked, this, &EmptyState::buttonClicked);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(6);
    column->addStretch(1);
    column->addWidget(m_symbol);
    column->addSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_description);
    column->addSpacing(8);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // A neutral start until the owner sets real content: with no description and no button, both
    // of those widgets are hidden.
    setContent({QStringLiteral("doc"), QString(), QString(), std::nullopt});
}

EmptyState::Content EmptyState::searchContent(const QString &query, const QString &searched,
                                              const std::optional<FilesPlace> &wider, const QString &widerTitle)
{
    Content content{QStringLiteral("doc.text.magnifyingglass"),
                    QStringLiteral("No Results for \u201C") + query + u'\u201D',
                    QStringLiteral("Nothing in ") + searched + QStringLiteral(" matches. Check the spelling or try a new search."),
                    std::nullopt, std::nullopt};
    // The button's label and its place are set together, so a visible search button has somewhere
    // to lead.
    if (wider) {
        content.button = QStringLiteral("Search ") + widerTitle;
        content.buttonPlace = wider;
    }
    return content;
}

void EmptyState::setContent(const Content &content)
{
    m_content = content;
    m_symbol->setSymbol(content.symbol);
    m_title->setText(content.title);
    m_description->setText(content.description);
    // Hidden, not just blank, so an empty description takes no room in the column.
    m_description->setVisible(!content.description.isEmpty());
    m_button->setText(content.button.value_or(QString()));
    m_button->setVisible(content.button.has_value());
}
