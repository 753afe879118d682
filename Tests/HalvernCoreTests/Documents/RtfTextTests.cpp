/*
 * Checks the conversion of RTF bytes to plain text, from ordinary body text through skipped groups
 * and character decoding to refused and malformed input. Most tests are tables of named cases run
 * through one helper, with the name printed on a mismatch. Input without an RTF opening must give
 * no result, while a document that opens properly but is broken later still gives the text read so
 * far.
 */
#include "HalvernCore/Documents/RtfText.h"

#include <gtest/gtest.h>

namespace {

// Turns a refusal into a marker string, so that it shows up in a comparison and cannot pass for
// empty text.
QString textOf(const QByteArray &rtf)
{
    return RtfText::plainText(rtf).value_or("<not rtf>");
}

}

TEST(RtfText, readsTheBodyTextOfADocument)
{
    // One space after a control word ends that word and is not text, which is why some inputs have
    // two spaces where one is expected. A cell ends in a tab and a row in a line break, so "B" is
    // followed by both.
    const struct {
        const char *name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"paragraphs and lines",
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 Invoice 42\\par\r\n"
            "Total\\line due\\par}",
            "Invoice 42\nTotal\ndue\n"},
        {"source line breaks are not text", "{\\rtf1 Rent\r\nal car}", "Rental car"},
        {"a backslash before a line break is a paragraph", "{\\rtf1 one\\\ntwo}", "one\ntwo"},
        {"tables and tabs", "{\\rtf1 Item\\tab 12\\par\\trowd A\\cell B\\cell\\row}", "Item\t12\nA\tB\t\n"},
        {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"special characters",
            "{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote  x\\emdash y\\endash z \\bullet  1\\~2 co\\-op "
            "e\\_mail}",
            QStringLiteral("\u2018a\u2019 \u201Cb\u201D x\u2014y\u2013z \u2022 1\u00A02 coop e\u2011mail")},
        {"pard and plain are not paragraphs", "{\\rtf1\\pard\\plain Hello}", "Hello"},
        {"a control word's space belongs to it", "{\\rtf1 \\b bold\\b0  plain}", "bold plain"},
        {"text after the document's end is ignored", "{\\rtf1 inside}outside", "inside"},
        {"a document cut short keeps what it has", "{\\rtf1 Dear customer,\\par your invoice", "Dear customer,\nyour invoice"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(textOf(testCase.rtf), testCase.text) << testCase.name;
}

TEST(RtfText, skipsDestinationsThatHoldNoBodyText)
{
    // In the binary case the count of 4 covers the bytes {}\x, so the brace after them is the one
    // that closes the group. A field keeps its result and loses its instruction.
    const struct {
        const char *name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"tables, style sheet and information",
            "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
            "{\\info{\\title Secret title}{\\author Someone}}Body}",
            "Body"},
        {"ignorable destinations", "{\\rtf1{\\*\\generator Writer 1.0;}{\\*\\unknownthing stuff{nested}}Body}", "Body"},
        {"pictures", "{\\rtf1 A{\\pict\\pngblip 89504e470d0a1a0a}B}", "AB"},
        {"binary data that looks like markup", "{\\rtf1 A{\\*\\blob\\bin4 {}\\x}B}", "AB"},
        {"headers and footers", "{\\rtf1{\\header Page header\\par}{\\footer Page 1}Letter}", "Letter"},
        {"field instructions but not their result",
            "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"https://example.com\"}{\\fldrslt the site}}.}",
            "See the site."},
        {"a skipped group ends with its brace", "{\\rtf1{\\info{\\title T}}after{\\b bold}}", "afterbold"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(textOf(testCase.rtf), testCase.text) << testCase.name;
}

TEST(RtfText, decodesUnicodeEscapesAndCodePageBytes)
{
    const struct {
        const char *name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"windows-1252 bytes", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'93quoted\\'94 \\'80 5}",
            QStringLiteral("caf\u00E9 \u201Cquoted\u201D \u20AC 5")},
        {"a unicode escape and its fallback", "{\\rtf1 price \\u8364? 5}", QStringLiteral("price \u20AC 5")},
        {"a fallback given as a byte", "{\\rtf1 \\u8220\\'93hi\\u8221\\'94}", QStringLiteral("\u201Chi\u201D")},
        {"a longer fallback", "{\\rtf1\\uc2 \\u8364EU!}", QStringLiteral("\u20AC!")},
        {"no fallback", "{\\rtf1\\uc0 \\u8364 x}", QStringLiteral("\u20ACx")},
        {"the fallback length ends with its group", "{\\rtf1{\\uc3 a}\\u8364?b}", QStringLiteral("a\u20ACb")},
        {"negative escapes and surrogate pairs", "{\\rtf1 \\u-10179?\\u-8704?!}", QStringLiteral("\U0001F600!")},
        {"a font's character set", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Times CYR;}}"
                                   "\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\f0  ok \\'e9}",
            QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442 ok \u00E9")},
        {"a double-byte code page", "{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'93\\'fa\\'96\\'7b}",
            QStringLiteral("\u65E5\u672C")},
        {"a group restores the font", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 CYR;}}\\f0{\\f1 \\'c0}\\'c0}",
            QStringLiteral("\u0410\u00C0")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(textOf(testCase.rtf), testCase.text) << testCase.name;
}

TEST(RtfText, refusesWhatIsNoRtf)
{
    // The opening brace and \rtf must come first: RTF inside HTML, or the control word without its
    // group, does not count.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("plain words"), QByteArray("<html>{\\rtf1 x}</html>"),
             QByteArray("\\rtf1 no group")})
        EXPECT_FALSE(RtfText::plainText(bytes)) << bytes.constData();
}

TEST(RtfText, survivesHostileInput)
{
    // A parser that recursed once per brace could exhaust the stack at this depth. The outer group
    // is left unclosed as well.
    const QByteArray unbalanced = QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}');
    EXPECT_EQ(textOf(unbalanced), "deep");
    // The byte count runs far past the end of the input, so everything left is taken as binary
    // data.
    EXPECT_EQ(textOf("{\\rtf1 a\\bin999999999 b}"), "a");
    // The number is too large even for 64 bits and must yield no character; the "b" is then
    // dropped as the escape's one fallback character.
    EXPECT_EQ(textOf("{\\rtf1 a\\u99999999999999999999 b}"), "a");
    // Without two hex digits the escape itself is dropped and the letters stay as text.
    EXPECT_EQ(textOf("{\\rtf1 a\\'zz}"), "azz");
    EXPECT_EQ(textOf("{\\rtf1 a\\"), "a");
    // A control word takes at most 32 letters, so the remaining 100 - 32 = 68 are read as text.
    EXPECT_EQ(textOf("{\\rtf1 \\" + QByteArray(100, 'x') + "}"), QByteArray(68, 'x'));
}
