#include "HalvernCore/Platform/LanguageDetector.h"

// cld2's public header uses printf-family declarations without including them.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

namespace {

// cld2 still uses a few retired ISO 639 codes; the platform speaks the current ones.
QString currentCode(const char *code)
{
    const QString text = QString::fromLatin1(code);
    if (text == QLatin1StringView("iw"))
        return QStringLiteral("he");
    if (text == QLatin1StringView("in"))
        return QStringLiteral("id");
    if (text == QLatin1StringView("jw"))
        return QStringLiteral("jv");
    return text;
}

}

std::optional<QString> LanguageDetector::dominantLanguage(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.trimmed().isEmpty())
        return std::nullopt;

    CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language languages[3];
    int percents[3];
    double scores[3];
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    const CLD2::Language language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        utf8.constData(), static_cast<int>(utf8.size()), true, &hints, 0, languages, percents, scores, nullptr,
        &textBytes, &isReliable, &validPrefixBytes);

    // cld2 guesses on a word or two ("Settings"); an unreliable guess is no answer.
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE || !isReliable)
        return std::nullopt;
    return currentCode(CLD2::LanguageCode(language));
}
