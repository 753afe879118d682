/*
 * Turns HTML into plain text in a single forward pass, building no tree. Extractor walks the
 * input: a "<" is read as markup, a "&" as a character reference, the rest as text. Layout is
 * lazy: collapsible white space and block ends only set flags, and the space or line break they
 * stand for is written when the next content arrives, so empty blocks leave no blank lines. Tag
 * names and named references are found by binary search, so their tables must stay sorted when
 * entries are added. Broken markup raises no error; it is kept as text or skipped.
 */
#include "HalvernCore/Documents/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace HtmlText {

namespace {

// The name stands without its "&" and ";". Letter case counts: "Prime" and "prime" are different
// characters.
struct NamedReference
{
    const char *name;
    char32_t character;
};

// HTML 4's named character references and &apos;, sorted by their bytes for a binary search.
// clang-format off
constexpr NamedReference namedReferences[] = {
    {"AElig", 0xC6}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Agrave", 0xC0}, {"Alpha", 0x391}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Beta", 0x392}, {"Ccedil", 0xC7}, {"Chi", 0x3A7}, {"Dagger", 0x2021},
    {"Delta", 0x394}, {"ETH", 0xD0}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Egrave", 0xC8}, {"Epsilon", 0x395},
    {"Eta", 0x397}, {"Euml", 0xCB}, {"Gamma", 0x393}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Igrave", 0xCC},
    {"Iota", 0x399}, {"Iuml", 0xCF}, {"Kappa", 0x39A}, {"Lambda", 0x39B}, {"Mu", 0x39C}, {"Ntilde", 0xD1},
    {"Nu", 0x39D}, {"OElig", 0x152}, {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Ograve", 0xD2}, {"Omega", 0x3A9},
    {"Omicron", 0x39F}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"Phi", 0x3A6}, {"Pi", 0x3A0},
    {"Prime", 0x2033}, {"Psi", 0x3A8}, {"Rho", 0x3A1}, {"Scaron", 0x160}, {"Sigma", 0x3A3}, {"THORN", 0xDE},
    {"Tau", 0x3A4}, {"Theta", 0x398}, {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Ugrave", 0xD9}, {"Upsilon", 0x3A5},
    {"Uuml", 0xDC}, {"Xi", 0x39E}, {"Yacute", 0xDD}, {"Yuml", 0x178}, {"Zeta", 0x396}, {"aacute", 0xE1},
    {"acirc", 0xE2}, {"acute", 0xB4}, {"aelig", 0xE6}, {"agrave", 0xE0}, {"alefsym", 0x2135}, {"alpha", 0x3B1},
    {"amp", 0x26}, {"and", 0x2227}, {"ang", 0x2220}, {"apos", 0x27}, {"aring", 0xE5}, {"asymp", 0x2248},
    {"atilde", 0xE3}, {"auml", 0xE4}, {"bdquo", 0x201E}, {"beta", 0x3B2}, {"brvbar", 0xA6}, {"bull", 0x2022},
    {"cap", 0x2229}, {"ccedil", 0xE7}, {"cedil", 0xB8}, {"cent", 0xA2}, {"chi", 0x3C7}, {"circ", 0x2C6},
    {"clubs", 0x2663}, {"cong", 0x2245}, {"copy", 0xA9}, {"crarr", 0x21B5}, {"cup", 0x222A}, {"curren", 0xA4},
    {"dArr", 0x21D3}, {"dagger", 0x2020}, {"darr", 0x2193}, {"deg", 0xB0}, {"delta", 0x3B4}, {"diams", 0x2666},
    {"divide", 0xF7}, {"eacute", 0xE9}, {"ecirc", 0xEA}, {"egrave", 0xE8}, {"empty", 0x2205}, {"emsp", 0x2003},
    {"ensp", 0x2002}, {"epsilon", 0x3B5}, {"equiv", 0x2261}, {"eta", 0x3B7}, {"eth", 0xF0}, {"euml", 0xEB},
    {"euro", 0x20AC}, {"exist", 0x2203}, {"fnof", 0x192}, {"forall", 0x2200}, {"frac12", 0xBD},
    {"frac14", 0xBC}, {"frac34", 0xBE}, {"frasl", 0x2044}, {"gamma", 0x3B3}, {"ge", 0x2265}, {"gt", 0x3E},
    {"hArr", 0x21D4}, {"harr", 0x2194}, {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0xED},
    {"icirc", 0xEE}, {"iexcl", 0xA1}, {"igrave", 0xEC}, {"image", 0x2111}, {"infin", 0x221E}, {"int", 0x222B},
    {"iota", 0x3B9}, {"iquest", 0xBF}, {"isin", 0x2208}, {"iuml", 0xEF}, {"kappa", 0x3BA}, {"lArr", 0x21D0},
    {"lambda", 0x3BB}, {"lang", 0x2329}, {"laquo", 0xAB}, {"larr", 0x2190}, {"lceil", 0x2308},
    {"ldquo", 0x201C}, {"le", 0x2264}, {"lfloor", 0x230A}, {"lowast", 0x2217}, {"loz", 0x25CA},
    {"lrm", 0x200E}, {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x3C}, {"macr", 0xAF}, {"mdash", 0x2014},
    {"micro", 0xB5}, {"middot", 0xB7}, {"minus", 0x2212}, {"mu", 0x3BC}, {"nabla", 0x2207}, {"nbsp", 0xA0},
    {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220B}, {"not", 0xAC}, {"notin", 0x2209}, {"nsub", 0x2284},
    {"ntilde", 0xF1}, {"nu", 0x3BD}, {"oacute", 0xF3}, {"ocirc", 0xF4}, {"oelig", 0x153}, {"ograve", 0xF2},
    {"oline", 0x203E}, {"omega", 0x3C9}, {"omicron", 0x3BF}, {"oplus", 0x2295}, {"or", 0x2228}, {"ordf", 0xAA},
    {"ordm", 0xBA}, {"oslash", 0xF8}, {"otilde", 0xF5}, {"otimes", 0x2297}, {"ouml", 0xF6}, {"para", 0xB6},
    {"part", 0x2202}, {"permil", 0x2030}, {"perp", 0x22A5}, {"phi", 0x3C6}, {"pi", 0x3C0}, {"piv", 0x3D6},
    {"plusmn", 0xB1}, {"pound", 0xA3}, {"prime", 0x2032}, {"prod", 0x220F}, {"prop", 0x221D}, {"psi", 0x3C8},
    {"quot", 0x22}, {"rArr", 0x21D2}, {"radic", 0x221A}, {"rang", 0x232A}, {"raquo", 0xBB}, {"rarr", 0x2192},
    {"rceil", 0x2309}, {"rdquo", 0x201D}, {"real", 0x211C}, {"reg", 0xAE}, {"rfloor", 0x230B}, {"rho", 0x3C1},
    {"rlm", 0x200F}, {"rsaquo", 0x203A}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"scaron", 0x161},
    {"sdot", 0x22C5}, {"sect", 0xA7}, {"shy", 0xAD}, {"sigma", 0x3C3}, {"sigmaf", 0x3C2}, {"sim", 0x223C},
    {"spades", 0x2660}, {"sub", 0x2282}, {"sube", 0x2286}, {"sum", 0x2211}, {"sup", 0x2283}, {"sup1", 0xB9},
    {"sup2", 0xB2}, {"sup3", 0xB3}, {"supe", 0x2287}, {"szlig", 0xDF}, {"tau", 0x3C4}, {"there4", 0x2234},
    {"theta", 0x3B8}, {"thetasym", 0x3D1}, {"thinsp", 0x2009}, {"thorn", 0xFE}, {"tilde", 0x2DC},
    {"times", 0xD7}, {"trade", 0x2122}, {"uArr", 0x21D1}, {"uacute", 0xFA}, {"uarr", 0x2191}, {"ucirc", 0xFB},
    {"ugrave", 0xF9}, {"uml", 0xA8}, {"upsih", 0x3D2}, {"upsilon", 0x3C5}, {"uuml", 0xFC}, {"weierp", 0x2118},
    {"xi", 0x3BE}, {"yacute", 0xFD}, {"yen", 0xA5}, {"yuml", 0xFF}, {"zeta", 0x3B6}, {"zwj", 0x200D},
    {"zwnj", 0x200C},
};
// clang-format on

// Numeric references to 128...159 mean what those bytes mean in Windows-1252, as browsers read
// them; 0 marks a byte that code page leaves undefined.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};

enum class Element {
    other, // inline or unknown: no effect on the text
    block, // stands on lines of its own
    lineBreak, // <br>
    preformatted, // <pre>: a block whose white space is kept
    skipped, // contents are no text of the page: read up to the end tag and dropped
};

struct ElementName
{
    // In lower case, as readName() delivers names; an entry with a capital would never be found.
    const char *name;
    Element element;
};

// Sorted by name for a binary search.
// clang-format off
constexpr ElementName elementNames[] = {
    {"address", Element::block}, {"article", Element::block}, {"aside", Element::block},
    {"blockquote", Element::block}, {"body", Element::block}, {"br", Element::lineBreak},
    {"caption", Element::block}, {"center", Element::block}, {"dd", Element::block}, {"details", Element::block},
    {"dialog", Element::block}, {"dir", Element::block}, {"div", Element::block}, {"dl", Element::block},
    {"dt", Element::block}, {"fieldset", Element::block}, {"figcaption", Element::block},
    {"figure", Element::block}, {"footer", Element::block}, {"form", Element::block}, {"h1", Element::block},
    {"h2", Element::block}, {"h3", Element::block}, {"h4", Element::block}, {"h5", Element::block},
    {"h6", Element::block}, {"header", Element::block}, {"hgroup", Element::block}, {"hr", Element::block},
    {"html", Element::block}, {"legend", Element::block}, {"li", Element::block}, {"main", Element::block},
    {"menu", Element::block}, {"nav", Element::block}, {"ol", Element::block}, {"p", Element::block},
    {"pre", Element::preformatted}, {"script", Element::skipped}, {"section", Element::block},
    {"style", Element::skipped}, {"summary", Element::block}, {"table", Element::block},
    {"tbody", Element::block}, {"td", Element::block}, {"tfoot", Element::block}, {"th", Element::block},
    {"thead", Element::block}, {"title", Element::skipped}, {"tr", Element::block}, {"ul", Element::block},
};
// clang-format on

// Longer names are no element this extractor knows.
constexpr qsizetype longestKnownName = 10;

// A tag's name in lower case, in a buffer of its own; empty when longer than any known name.
struct TagName
{
    // Zero-filled and one longer than the longest known name, so strcmp finds an end even after
    // the ten letters of "blockquote".
    char characters[longestKnownName + 1] = {};
    bool operator==(const char *other) const { return std::strcmp(characters, other) == 0; }
};

// The search gives the first entry not below the name, which may be a mere neighbour, hence the
// comparison after it. The empty name of an overlong tag lands on "address", does not equal it and
// so counts as other.
Element elementNamed(const TagName &name)
{
    const auto *end = std::end(elementNames);
    const auto *found = std::lower_bound(std::begin(elementNames), end, name.characters,
        [](const ElementName &entry, const char *wanted) { return std::strcmp(entry.name, wanted) < 0; });
    return found != end && name == found->name ? found->element : Element::other;
}

bool isAsciiLetter(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

bool isAsciiDigit(QChar character)
{
    return character.unicode() >= u'0' && character.unicode() <= u'9';
}

// The no-break space is not among these, so it reaches addVisible() and does not collapse.
bool isHtmlSpace(QChar character)
{
    const char16_t unit = character.unicode();
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\f';
}

// Expects ASCII letters and digits, which readReference() makes sure of, so narrowing each to char
// loses nothing.
std::optional<char32_t> namedReference(QStringView name)
{
    if (name.size() > 8)
        return std::nullopt;
    // Room for eight characters, the length of "thetasym", and the closing zero.
    char key[9] = {};
    for (qsizetype index = 0; index < name.size(); ++index)
        key[index] = char(name[index].unicode());
    const auto *end = std::end(namedReferences);
    const auto *found = std::lower_bound(std::begin(namedReferences), end, key,
        [](const NamedReference &entry, const char *wanted) { return std::strcmp(entry.name, wanted) < 0; });
    if (found == end || std::strcmp(found->name, key) != 0)
        return std::nullopt;
    return found->character;
}

// For example, 150 is entry 22 of the table, U+2013, an en dash. 129 has no entry there and stays
// U+0081.
char32_t numericReference(char32_t value)
{
    if (value >= 0x80 && value <= 0x9F && windows1252High[value - 0x80] != 0)
        return windows1252High[value - 0x80];
    // Surrogates and values past the last code point are no characters of their own; the
    // replacement character stands in for them. The capped value from readNumericReference() ends
    // here too.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    return value;
}

// Holds a view of the input, so the caller's string must live until run() returns. The markup and
// reference readers move the position themselves; the functions that add text leave it alone. An
// object serves for one run, since nothing resets its state.
class Extractor
{
public:
    explicit Extractor(QStringView html)
        : m_html(html)
    {
    }

    QString run()
    {
        // Each branch moves the position forward by at least one character, which is what ends the
        // loop.
        while (m_position < m_html.size()) {
            const QChar character = m_html[m_position];
            if (character == u'<') {
                readMarkup();
            } else if (character == u'&') {
                readReference();
            } else {
                addCharacter(character);
                ++m_position;
            }
        }
        return m_text;
    }

private:
    // Text

    void addCharacter(QChar character)
    {
        // The position must still be on the character here, because the line break test looks at
        // the one after it. Inside <pre>, spaces and tabs go out as visible text.
        if (m_preformatted > 0) {
            if (character == u'\r') {
                // A CR LF pair is one line break.
                if (m_position + 1 < m_html.size() && m_html[m_position + 1] == u'\n')
                    return;
                character = u'\n';
            }
            if (character == u'\n')
                return addLineBreak();
            return addVisible(character);
        }
        if (isHtmlSpace(character)) {
            // A run of white space sets one flag, so several spaces become one. At the start of a
            // line, or while a line break is owed, the flag stays off and the space vanishes.
            m_pendingSpace = m_lineHasText && !m_newlineOwed;
            return;
        }
        addVisible(character);
    }

    void addVisible(QChar character)
    {
        // Comes first, so that an owed line break lands before the character and not after it.
        startContent();
        if (m_pendingSpace)
            m_text += u' ';
        m_pendingSpace = false;
        // A no-break space reads as a plain one, but it never collapses.
        m_text += character == QChar::Nbsp ? QChar(u' ') : character;
        m_lineHasText = true;
    }

    // Decoded references skip the white space rules of addCharacter(): "&#32;" is written as a
    // space even at the start of a line.
    void addCodePoint(char32_t codePoint)
    {
        // The first half goes through addVisible() to settle any owed break or space; the second
        // is appended directly, so nothing can come between them. U+1F600 becomes D83D DE00.
        if (QChar::requiresSurrogates(codePoint)) {
            addVisible(QChar(QChar::highSurrogate(codePoint)));
            m_text += QChar(QChar::lowSurrogate(codePoint));
        } else {
            addVisible(QChar(char16_t(codePoint)));
        }
    }

    // A forced line break (<br>, or a line of preformatted text).
    void addLineBreak()
    {
        // A break counts as content and adds to an owed one: "<p>a</p><br>b" gives "a", an empty
        // line and "b".
        startContent();
        m_text += u'\n';
        // White space on either side of a break disappears: "a <br> b" becomes two lines with no
        // spaces around them.
        m_pendingSpace = false;
        m_lineHasText = false;
    }

    // A block starts or ends: what follows goes on a new line, unless this block held nothing.
    void endBlock()
    {
        // The break is owed, not written, so a row of tags such as "</li></ul><p>" yields one new
        // line, and a block at the very end leaves no break behind it.
        if (m_blockHasContent)
            m_newlineOwed = true;
        m_blockHasContent = false;
        m_pendingSpace = false;
    }

    // To be called before anything is added to the text. It pays the owed line break once and
    // marks the block as filled, so that the next block boundary owes a new one.
    void startContent()
    {
        if (m_newlineOwed) {
            m_text += u'\n';
            m_lineHasText = false;
            m_pendingSpace = false;
            m_newlineOwed = false;
        }
        m_blockHasContent = true;
    }

    // Markup

    void readMarkup()
    {
        const qsizetype start = m_position;
        const QChar next = start + 1 < m_html.size() ? m_html[start + 1] : QChar();
        // Tested before the general "<!" case, because a comment may hold a ">" that does not end
        // it. An unclosed comment swallows the rest of the input.
        if (m_html.sliced(start).startsWith(u"<!--")) {
            const qsizetype end = m_html.indexOf(u"-->", start + 4);
            m_position = end < 0 ? m_html.size() : end + 3;
        } else if (next == u'!' || next == u'?') {
            // A doctype or processing instruction ends at its first ">"; quotes are not looked at.
            skipPast(u'>');
        } else if (next == u'/' && start + 2 < m_html.size() && isAsciiLetter(m_html[start + 2])) {
            m_position = start + 2;
            handleTag(readName(), false);
            skipPast(u'>');
        } else if (isAsciiLetter(next)) {
            m_position = start + 1;
            const TagName name = readName();
            // Has to run before handleTag(), which for <pre>, <script> and the like goes on
            // reading right behind the tag's ">".
            skipAttributes();
            handleTag(name, true);
        } else {
            // A "<" that opens no tag is text.
            addCharacter(u'<');
            ++m_position;
        }
    }

    // Leaves the position on the character that ended the name. A "/" ends it too, so "<br/>"
    // reads as "br".
    TagName readName()
    {
        const qsizetype start = m_position;
        while (m_position < m_html.size() && !isHtmlSpace(m_html[m_position]) && m_html[m_position] != u'/'
            && m_html[m_position] != u'>')
            ++m_position;
        TagName name;
        // The name is returned empty, but the position has already moved past it, so the tag is
        // still skipped as a whole.
        if (m_position - start > longestKnownName)
            return name;
        for (qsizetype index = start; index < m_position; ++index) {
            const char16_t unit = m_html[index].unicode();
            // Capitals are lowered by adding 32, "A" 65 to "a" 97. A non-ASCII unit becomes "?",
            // which is in no known name, so such a tag counts as unknown.
            name.characters[index - start]
                = unit < 0x80 ? char(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit) : '?';
        }
        return name;
    }

    // Up to and past the tag's ">", stepping over quoted attribute values, which may hold one.
    void skipAttributes()
    {
        // A quote opens a value only after "=", with white space allowed between them. In title="a
        // > b" the inner ">" is stepped over, while a stray apostrophe elsewhere in the tag hides
        // nothing.
        bool afterEquals = false;
        while (m_position < m_html.size()) {
            const QChar character = m_html[m_position];
            if (character == u'>') {
                ++m_position;
                return;
            }
            if (afterEquals && (character == u'"' || character == u'\'')) {
                const qsizetype end = m_html.indexOf(character, m_position + 1);
                // A value whose closing quote is missing runs to the end of the input.
                m_position = end < 0 ? m_html.size() : end + 1;
                afterEquals = false;
                continue;
            }
            if (character == u'=')
                afterEquals = true;
            else if (!isHtmlSpace(character))
                afterEquals = false;
            ++m_position;
        }
    }

    // Starts at the current position and, when the character does not come, goes to the end of the
    // input.
    void skipPast(QChar character)
    {
        const qsizetype end = m_html.indexOf(character, m_position);
        m_position = end < 0 ? m_html.size() : end + 1;
    }

    // Block tags act alike at start and end, since either is a boundary. For <br> and skipped
    // elements the end tag does nothing.
    void handleTag(const TagName &name, bool isStart)
    {
        switch (elementNamed(name)) {
        case Element::other:
            return;
        case Element::lineBreak:
            if (isStart)
                addLineBreak();
            return;
        case Element::skipped:
            if (isStart)
                skipContentsOf(name);
            return;
        case Element::block:
            endBlock();
            return;
        case Element::preformatted:
            endBlock();
            // A count and not a flag, so that an inner </pre> does not end the outer one. A stray
            // </pre> leaves it at zero.
            m_preformatted = isStart ? m_preformatted + 1 : std::max(0, m_preformatted - 1);
            // A line break right after <pre> belongs to the markup.
            if (isStart && m_position < m_html.size() && m_html[m_position] == u'\n')
                ++m_position;
            return;
        }
    }

    // Searches for the end tag as plain text, so a "<" or "&" in a script is never read as markup.
    // The position stops on the end tag, which run() then reads as a tag without effect. With no
    // end tag the rest of the input is dropped.
    void skipContentsOf(const TagName &name)
    {
        const QString endTag = QStringLiteral("</") + QLatin1StringView(name.characters);
        const qsizetype end = m_html.indexOf(endTag, m_position, Qt::CaseInsensitive);
        m_position = end < 0 ? m_html.size() : end;
    }

    // References

    void readReference()
    {
        // A named reference needs its ";": "&amp" without one stays as it is, and so does the "&"
        // in "AT&T".
        const qsizetype start = m_position + 1;
        if (start < m_html.size() && m_html[start] == u'#')
            return readNumericReference(start + 1);
        qsizetype end = start;
        // The scan may take a ninth character, one more than the longest name; namedReference()
        // then refuses the word, and the bound keeps a long run of letters from being scanned to
        // its end.
        while (end < m_html.size() && end - start <= 8
            && (isAsciiLetter(m_html[end]) || isAsciiDigit(m_html[end])))
            ++end;
        if (end > start && end < m_html.size() && m_html[end] == u';') {
            if (const std::optional<char32_t> character = namedReference(m_html.sliced(start, end - start))) {
                addCodePoint(*character);
                // Reading goes on behind the ";" and the decoded character is not read again:
                // "&amp;lt;" gives the text "&lt;", not "<".
                m_position = end + 1;
                return;
            }
        }
        // Only the "&" is used up here; what follows it is read as ordinary text.
        addCharacter(u'&');
        ++m_position;
    }

    // start is the place behind the "#". In "&#x41;" the digits give 4 * 16 + 1 = 65, an "A".
    void readNumericReference(qsizetype start)
    {
        const bool isHex = start < m_html.size() && (m_html[start] == u'x' || m_html[start] == u'X');
        qsizetype end = isHex ? start + 1 : start;
        const qsizetype digitsStart = end;
        char32_t value = 0;
        for (; end < m_html.size(); ++end) {
            const QChar character = m_html[end];
            int digit = -1;
            if (isAsciiDigit(character))
                digit = character.unicode() - u'0';
            else if (isHex && character.toLower().unicode() >= u'a' && character.toLower().unicode() <= u'f')
                digit = character.toLower().unicode() - u'a' + 10;
            if (digit < 0)
                break;
            // Past the last code point the value only needs to stay too large.
            value = std::min<char32_t>(value * (isHex ? 16 : 10) + digit, 0x110000);
        }
        // Without a digit, as in "&#;" or "&#x;", the "&" is text and the rest follows as ordinary
        // characters.
        if (end == digitsStart) {
            addCharacter(u'&');
            ++m_position;
            return;
        }
        // Unlike a named reference, a numeric one may lack its ";": "&#65 b" gives "A b".
        m_position = end < m_html.size() && m_html[end] == u';' ? end + 1 : end;
        // A reference to zero is used up but writes nothing, which keeps a null character out of
        // the text.
        if (value != 0)
            addCodePoint(numericReference(value));
    }

    QStringView m_html;
    qsizetype m_position = 0;
    QString m_text;
    int m_preformatted = 0; // depth of <pre> elements
    // Never set while a line break is owed, so a new block does not begin with a space.
    bool m_pendingSpace = false; // white space met after text on this line
    bool m_lineHasText = false; // the current line holds text
    bool m_blockHasContent = false; // text or a line break since the last block boundary
    bool m_newlineOwed = false; // a block ended after content; the next content starts a line
};

} // namespace

// Empty input gives empty text. A separate Extractor for each call means that no state is shared
// between calls.
QString plainText(QStringView html)
{
    return Extractor(html).run();
}

} // namespace HtmlText
