#include "HalvernCore/Support/FoldedText.h"

#include <algorithm>

namespace FoldedText {

QString folded(const QString &text)
{
    // Nothing below U+00A0 has a compatibility form, and most texts are plain ASCII.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() < 0xA0; });
    if (plain)
        return text;
    return text.normalized(QString::NormalizationForm_KC);
}

std::optional<QString> folded(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return folded(*text);
}

}
