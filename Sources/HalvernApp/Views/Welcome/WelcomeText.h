#pragma once

// Text pieces of the welcome steps: the sizes of the text styles they use, and runs of
// rich text in a given font, for headings that mix the interface font and the serif in
// one wrapping line.

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace WelcomeText {

// Text styles by size in logical pixels.
constexpr qreal title3 = 15;
constexpr qreal headline = 13;
constexpr qreal body = 13;
constexpr qreal callout = 12;
constexpr qreal subheadline = 11;

// The text, escaped, as one rich-text run in the font's family, size, weight and slant,
// in the colour when one is given.
QString span(const QString &text, const QFont &font, const std::optional<QColor> &colour = std::nullopt);
// The words of rich text as the person reads them.
QString plainText(const QString &richText);

}
