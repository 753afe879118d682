#pragma once

// Naming the language a text is written in: the app's stand-in for the platform's language
// recogniser, backed by cld2. Stateless and safe on any thread.

#include <QString>

#include <optional>

class LanguageDetector
{
public:
    // The code of the text's dominant language ("en", "de", "zh-Hant"), or none when the
    // text is too short or too mixed to tell.
    static std::optional<QString> dominantLanguage(const QString &text);
};
