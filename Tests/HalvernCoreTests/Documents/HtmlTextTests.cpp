/*
 * Checks the plain text that HtmlText::plainText draws from HTML. Ordinary pages are compared with
 * what QTextDocument reads from the same string, both sides passing through one normaliser; pages
 * that need another reading are compared with literal texts, unnormalised. A last test feeds it
 * very large, deeply nested input, where coming to an end is the point. The tests share helpers
 * but no state.
 */
#include "HalvernCore/Documents/HtmlText.h"

#include <QStringList>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Qt's rich-text import leaves white space at line ends and a blank line before a leading
// table; those differences are not compared.
QString withoutSpacesAtLineEnds(QString text, const QString &html)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        while (line.endsWith(u' '))
            line.chop(1);
    }
    // Spaces go before the outer line breaks do, so a first or last line holding only spaces is
    // empty by now and falls to the loops below: " \n\nx" becomes "x". Blank lines inside the text
    // stay and are compared.
    text = lines.join(u'\n');
    while (text.startsWith(u'\n'))
        text.remove(0, 1);
    // A page that ends in exactly "<br>" keeps its closing line breaks, so "x<br>" still tests
    // that the break is read. The html does not change in the loop, so either all trailing breaks
    // go or none do.
    while (text.endsWith(u'\n') && !html.endsWith("<br>"))
        text.chop(1);
    return text;
}

// Qt's rich-text import, as the reader used it before, for the pages where its reading is sound.
QString qtReading(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    // toPlainText puts U+FFFC where an image stands. Without the removal, "a<img
    // src=\"logo.png\">b" would give three characters here instead of "ab".
    return withoutSpacesAtLineEnds(document.toPlainText().remove(QChar::ObjectReplacementCharacter), html);
}

// The closing part is repeated as it stands, so it must list its own tags innermost first, as
// "</td></tr></table>" does for "<table><tr><td>".
QString nested(const QString &open, const QString &close, int depth, const QString &inner)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

} // namespace

TEST(HtmlText, readsOrdinaryPagesAsQtsImportDid)
{
    const char *pages[] = {
        "<h1>Title</h1><p>para one</p><p>para two</p>",
        "<html><head><title>Tab</title><style>p { color: red }</style></head><body><p>Body</p></body></html>",
        "<ul><li>one</li><li>two</li></ul>after",
        "<ol><li>one</li><li>two<ul><li>inner</li></ul></li></ol>",
        "<ul><li>a<li>b</ul>",
        "<dl><dt>term</dt><dd>definition</dd></dl>",
        "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>after",
        "before<table><tr><th>Item</th><th>Price</th></tr></table>",
        "<table><tr><td><p>p1</p><p>p2</p></td><td>c2</td></tr></table>",
        "<h1>x</h1>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<p>end</p>",
        "<table>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n</table>",
        "a<br>b<br/><br>c",
        "x<br>",
        "<p>a<br></p><p>b</p>",
        "<p>  lots   of\n spaces  </p>  <p> x </p>",
        "<p>one\r\ntwo\tthree</p>",
        "<div><div>nested</div></div><div>x</div>",
        "<div>a<p>b</p>c</div>",
        "<p>a</p><p></p><p>b</p>",
        "<p>a<p>b",
        "<p>x</P><P>y</p>",
        "<pre>  keep\n   this  </pre>after",
        "&amp;&lt;&gt;&quot;&apos;&copy;&eacute;&#233;&#x20AC;&euro;&bogus; &hellip;&mdash;&#8212;",
        "<p>Total&nbsp;12&nbsp;&nbsp;EUR</p>",
        "<p>&nbsp;</p><p>y</p>",
        "<p>&#128512; &notin; &Eacute;</p>",
        "<p>x<!-- a comment <p>inside</p> -->y</p>",
        "<!DOCTYPE html><html><body>d</body></html>",
        "<?xml version='1.0'?><p>x</p>",
        "<p title='a>b' class=\"c>d\">attributes</p>",
        "<p>A <b>bold</b>, <i>italic</i>, <a href='/x'>link</a> and <code>code</code>.</p>",
        "<p>a<img src=\"logo.png\">b</p>",
        "<p>Invoice</p><script>document.write('<p>x</p>')</script><p>Total</p>",
        "text<p>para</p>",
        "<p>para</p>text",
        "<blockquote>quoted</blockquote><center>centred</center>",
    };
    for (const char *page : pages) {
        // The same string serves both sides, since the normaliser looks at the page's ending as
        // well as at its text.
        const QString html = QString::fromUtf8(page);
        EXPECT_EQ(withoutSpacesAtLineEnds(HtmlText::plainText(html), html), qtReading(html)) << page;
    }
}

TEST(HtmlText, readsWhatQtsImportGotWrong)
{
    // Texts here must match to the character. "&#150;" falls in the range HTML maps through
    // Windows-1252, hence U+2013; 0x110000 is one past the last code point, and 99999999999 does
    // not fit in 32 bits, yet both must give U+FFFD. In "one\n\ntwo" one break ends the paragraph
    // and the other is the <BR>.
    const struct
    {
        const char *name;
        const char *html;
        const char *text;
    } cases[] = {
        { "a script holding a less-than sign", "<script>if (a < b) {}</script>z<style>q{}</style>w", "zw" },
        { "text after a block", "<div>block</div>tail", "block\ntail" },
        { "an inline element after a block", "<div>x</div><span>y</span>", "x\ny" },
        { "sections of a newer page", "<header>Acme</header><main>Invoice</main><footer>Thanks</footer>",
            "Acme\nInvoice\nThanks" },
        { "a less-than sign in text", "a < b and c > d", "a < b and c > d" },
        { "an ampersand without a name", "Smith & Sons &amp co", "Smith & Sons &amp co" },
        { "a Windows-1252 reference", "&#150; &#146;", "\u2013 \u2019" },
        { "a reference past the last character", "&#x110000; &#99999999999;", "\uFFFD \uFFFD" },
        { "a reference to a surrogate", "&#xD800;", "\uFFFD" },
        { "an unterminated comment", "a<!-- never closed", "a" },
        { "an unterminated script", "a<script>never closed", "a" },
        { "an unterminated tag", "a<p title=\"x", "a" },
        { "upper-case tags", "<P>one</P><BR><SCRIPT>x</SCRIPT>two", "one\n\ntwo" },
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(HtmlText::plainText(QString::fromUtf8(testCase.html)), QString::fromUtf8(testCase.text))
            << testCase.name;
}

TEST(HtmlText, finishesWhateverTheNesting)
{
    const struct
    {
        const char *name;
        // Built at run time, and all five exist before the first is read: about 86 million UTF-16
        // units, or some 170 MB.
        QString html;
    } cases[] = {
        { "nested divisions", nested("<div>", "</div>", 1'500'000, "deep") },
        { "nested tables", nested("<table><tr><td>", "</td></tr></table>", 600'000, "deep") },
        { "unclosed bold", QString("<b>").repeated(5'000'000) + "deep" },
        { "nested lists", nested("<ul><li>", "</li></ul>", 1'000'000, "deep") },
        { "a long run of text", QString("word ").repeated(3'300'000) + "deep" },
    };
    for (const auto &testCase : cases) {
        // Guards the test's worth: if a depth is cut, it stops here instead of passing on a small
        // input. The divisions come to 1,500,000 x 11 + 4 = 16,500,004 characters.
        ASSERT_GT(testCase.html.size(), 7'000'000) << testCase.name; // 16 MiB of UTF-16 or more
        // A reader that is quadratic in the nesting never finishes these; the speed itself is
        // measured in bench/.
        const QString text = HtmlText::plainText(testCase.html);

        // Only the end is checked, which shows that the innermost text was reached, whatever line
        // breaks the nesting puts before it.
        EXPECT_TRUE(text.endsWith("deep")) << testCase.name;
    }
}
