#include "HalvernCore/Platform/LanguageDetector.h"

#include <gtest/gtest.h>

TEST(LanguageDetector, namesTheLanguageOfASentence)
{
    const struct {
        const char *text;
        const char *language;
    } cases[] = {
        {"The quick brown fox jumps over the lazy dog", "en"},
        {"Guten Tag, wie geht es Ihnen heute?", "de"},
        {"Bonjour tout le monde, merci beaucoup", "fr"},
        {"Привет мир как дела", "ru"},
        {"日本語のテキストです", "ja"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(LanguageDetector::dominantLanguage(QString::fromUtf8(testCase.text)), testCase.language)
            << testCase.text;
}

TEST(LanguageDetector, givesNothingWhenTheTextCannotTell)
{
    for (const char *text : {"", "   \n", "Settings", "12.50", "int main(int argc, char **argv) {"})
        EXPECT_EQ(LanguageDetector::dominantLanguage(QString::fromUtf8(text)), std::nullopt) << text;
}
