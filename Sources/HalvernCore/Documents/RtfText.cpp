/*
 * Turns RTF bytes into plain text in one forward pass, without building a document tree.
 * plainText() checks the opening bytes and hands the rest to an Extractor, whose run() loop sorts
 * the input into braces, control sequences and plain bytes. Plain and \'hh bytes collect in a
 * pending run that is decoded with one code page; characters named by control words go straight to
 * the text, so the run must be flushed before them to keep the order. Group state is saved at an
 * opening brace and restored at its closing one, which is also how a skipped group ends.
 */
#include "HalvernCore/Documents/RtfText.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace RtfText {

namespace {

// No control word switches back to Text: a group that leaves it stays out until its closing brace
// restores the outer state.
enum class Destination {
    Text,      // body text
    FontTable, // no text, but it says which code page each font uses
    Skipped,   // no text
};

// What a pair of braces scopes. A nested group starts with a copy of its parent's values, and its
// own changes are lost at the closing brace; settings that must outlive a group, such as the font
// code pages, are members of Extractor instead.
struct GroupState
{
    Destination destination = Destination::Text;
    int fallbackLength = 1; // characters after \uN that stand in for readers without Unicode
    int codePage = 0;       // the current font's code page; 0 for the document's
};

// Destinations whose contents are not part of the body text. Groups marked with \* are
// skipped as well, whatever their name.
bool isSkippedDestination(QByteArrayView word)
{
    static const QList<QByteArrayView> names = {
        "colortbl", "stylesheet", "info", "pict", "object", "objdata", "header", "headerl",
        "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "fldinst",
        "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "listtable",
        "listoverridetable", "rsidtbl", "revtbl", "filetbl", "generator", "private", "annotation",
        "atnid", "atnauthor", "xe", "tc", "pntxta", "pntxtb", "nonshppict", "shpinst",
    };
    return names.contains(word);
}

QChar specialCharacter(QByteArrayView word)
{
    // Cells end in a tab and rows in a line break, so "a\cell b\cell\row" gives "a", tab, "b",
    // tab, newline. No entry maps to the null character, which is what an unknown word returns.
    static const QHash<QByteArray, char16_t> characters = {
        {"par", u'\n'}, {"line", u'\n'}, {"sect", u'\n'}, {"page", u'\n'}, {"row", u'\n'},
        {"tab", u'\t'}, {"cell", u'\t'}, {"emdash", u'\u2014'}, {"endash", u'\u2013'},
        {"bullet", u'\u2022'}, {"lquote", u'\u2018'}, {"rquote", u'\u2019'},
        {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
        {"enspace", u'\u2002'}, {"qmspace", u'\u2005'}, {"zwj", u'\u200D'}, {"zwnj", u'\u200C'},
    };
    return characters.value(word.toByteArray(), 0);
}

// The code page of a font's \fcharset.
int codePageOfCharset(int charset)
{
    static const QHash<int, int> codePages = {
        {0, 1252}, {77, 10000}, {128, 932}, {129, 949}, {134, 936}, {136, 950}, {161, 1253},
        {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
        {222, 874}, {238, 1250}, {254, 437}, {255, 850},
    };
    // A charset outside the table gives 0, which appendByte() takes as the document's code page.
    return codePages.value(charset, 0);
}

QByteArray codecName(int codePage)
{
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 65001:
        return "UTF-8";
    default:
        // Other pages are named by number, 1251 as "windows-1251". \ansicpg and \cpg can bring any
        // number; where the name has no codec, decoder() falls back.
        return "windows-" + QByteArray::number(codePage);
    }
}

bool isLetter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

int hexValue(char character)
{
    if (isDigit(character))
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return -1;
}

class Extractor
{
public:
    explicit Extractor(QByteArrayView rtf)
        : m_rtf(rtf)
    {
    }

    QString run()
    {
        while (m_position < m_rtf.size()) {
            const char character = m_rtf[m_position];
            if (character == '{') {
                flushBytes();
                // The current state stays in force, so the new group inherits it.
                m_groups.push_back(m_state);
                m_pendingFallback = 0;
                ++m_position;
            } else if (character == '}') {
                flushBytes();
                m_pendingFallback = 0;
                ++m_position;
                // plainText() removed the outermost opening brace, so an empty stack means that
                // this brace closes the document; bytes after it are not read.
                if (m_groups.empty())
                    break; // the end of the document
                m_state = m_groups.back();
                m_groups.pop_back();
            } else if (character == '\\') {
                readControl();
            } else if (character == '\r' || character == '\n') {
                // Raw line breaks are layout of the source, not text. The pending run is left
                // alone, so a double-byte character split over two lines stays whole.
                ++m_position;
            } else {
                ++m_position;
                if (consumeFallback())
                    continue;
                if (m_state.destination == Destination::Text)
                    appendByte(character);
            }
        }
        // Input cut short has no closing brace to flush its last run.
        flushBytes();
        return m_text;
    }

private:
    void readControl()
    {
        ++m_position; // the backslash
        if (m_position >= m_rtf.size())
            return;
        const char next = m_rtf[m_position];
        if (isLetter(next)) {
            readControlWord();
            return;
        }
        ++m_position;
        if (next == '\'') {
            readHexByte();
            return;
        }
        if (consumeFallback())
            return;
        switch (next) {
        case '*':
            m_state.destination = Destination::Skipped;
            return;
        case '\\':
        case '{':
        case '}':
            if (m_state.destination == Destination::Text)
                appendByte(next);
            return;
        case '\r':
        case '\n':
            appendCharacter(u'\n');
            return;
        case '~':
            appendCharacter(u'\u00A0');
            return;
        case '_':
            appendCharacter(u'\u2011');
            return;
        default:
            return; // \- optional hyphen, \| and \: formula and index marks
        }
    }

    void readHexByte()
    {
        int value = -1;
        if (m_position + 1 < m_rtf.size()) {
            const int high = hexValue(m_rtf[m_position]);
            const int low = hexValue(m_rtf[m_position + 1]);
            if (high >= 0 && low >= 0) {
                value = high * 16 + low;
                m_position += 2;
            }
        }
        if (value < 0 || consumeFallback())
            return;
        if (m_state.destination == Destination::Text)
            appendByte(static_cast<char>(value));
    }

    void readControlWord()
    {
        const qsizetype wordStart = m_position;
        while (m_position < m_rtf.size() && isLetter(m_rtf[m_position]) && m_position - wordStart < 32)
            ++m_position;
        const QByteArrayView word = m_rtf.sliced(wordStart, m_position - wordStart);

        std::optional<int> parameter;
        const qsizetype numberStart = m_position;
        const bool negative = m_position < m_rtf.size() && m_rtf[m_position] == '-';
        if (negative)
            ++m_position;
        const qsizetype digitsStart = m_position;
        qint64 magnitude = 0;
        while (m_position < m_rtf.size() && isDigit(m_rtf[m_position])) {
            // Capping at each digit keeps the product far inside qint64 and the result inside int,
            // however many digits the file holds.
            magnitude = std::min<qint64>(magnitude * 10 + (m_rtf[m_position] - '0'), INT_MAX);
            ++m_position;
        }
        // A hyphen without digits is no sign: in "\tab-x" the position goes back so that "-x" is
        // read as text.
        if (m_position > digitsStart)
            parameter = static_cast<int>(negative ? -magnitude : magnitude);
        else
            m_position = numberStart;
        if (m_position < m_rtf.size() && m_rtf[m_position] == ' ')
            ++m_position; // the delimiter belongs to the control word

        flushBytes();
        if (word == "bin") {
            // Raw bytes follow; they must not be read as text or as control words.
            m_position += std::clamp<qsizetype>(parameter.value_or(0), 0, m_rtf.size() - m_position);
            return;
        }
        if (consumeFallback())
            return;
        handleControlWord(word, parameter);
    }

    void handleControlWord(QByteArrayView word, std::optional<int> parameter)
    {
        if (word == "u" && parameter) {
            const int unit = *parameter < 0 ? *parameter + 65536 : *parameter;
            if (unit > 0 && unit <= 0xFFFF && m_state.destination == Destination::Text)
                m_text.append(QChar(static_cast<char16_t>(unit)));
            m_pendingFallback = m_state.fallbackLength;
        } else if (word == "uc") {
            m_state.fallbackLength = std::clamp(parameter.value_or(1), 0, 16);
        } else if (word == "ansicpg" && parameter) {
            m_documentCodePage = *parameter;
        } else if (word == "mac") {
            m_documentCodePage = 10000;
        } else if (word == "pc") {
            m_documentCodePage = 437;
        } else if (word == "pca") {
            m_documentCodePage = 850;
        } else if (word == "deff" && parameter) {
            m_defaultFont = *parameter;
        } else if (word == "fonttbl") {
            m_state.destination = Destination::FontTable;
        } else if (word == "f" && parameter) {
            // In the font table \fN opens a definition, which a later \fcharset or \cpg completes;
            // elsewhere it selects the font. After {\f1\fcharset204 Arial;}, the words \f1\'cf
            // select code page 1251 and give the Cyrillic letter U+041F.
            if (m_state.destination == Destination::FontTable)
                m_fontBeingDefined = *parameter;
            else
                m_state.codePage = fontCodePage(*parameter);
        } else if (word == "fcharset" && parameter && m_state.destination == Destination::FontTable) {
            if (m_fontBeingDefined)
                m_fontCodePages[*m_fontBeingDefined] = codePageOfCharset(*parameter);
        } else if (word == "cpg" && parameter && m_state.destination == Destination::FontTable) {
            if (m_fontBeingDefined)
                m_fontCodePages[*m_fontBeingDefined] = *parameter;
        } else if (word == "plain") {
            // The default font is looked up here, not at \deff, which usually stands before the
            // font table.
            m_state.codePage = m_defaultFont ? fontCodePage(*m_defaultFont) : 0;
        } else if (isSkippedDestination(word)) {
            m_state.destination = Destination::Skipped;
        } else if (const QChar special = specialCharacter(word); !special.isNull()) {
            appendCharacter(special);
        }
    }

    int fontCodePage(int font) const
    {
        const auto found = m_fontCodePages.find(font);
        return found == m_fontCodePages.end() ? 0 : found->second;
    }

    // Whether the token just read stands in for the character of a preceding \uN.
    bool consumeFallback()
    {
        if (m_pendingFallback == 0)
            return false;
        --m_pendingFallback;
        return true;
    }

    // Flushes for itself because control symbols such as \~ arrive without passing through
    // readControlWord().
    void appendCharacter(QChar character)
    {
        if (m_state.destination != Destination::Text)
            return;
        flushBytes();
        m_text.append(character);
    }

    // Bytes are gathered into runs so that a double-byte code page sees both halves at once.
    void appendByte(char byte)
    {
        const int codePage = m_state.codePage ? m_state.codePage : m_documentCodePage;
        if (!m_pendingBytes.isEmpty() && codePage != m_pendingCodePage)
            flushBytes();
        m_pendingCodePage = codePage;
        m_pendingBytes.append(byte);
    }

    void flushBytes()
    {
        if (m_pendingBytes.isEmpty())
            return;
        m_text.append(decoder(m_pendingCodePage).decode(m_pendingBytes));
        m_pendingBytes.clear();
    }

    // Decoders are built once per code page. The reference stays valid as others are added,
    // because std::map does not move its elements.
    QStringDecoder &decoder(int codePage)
    {
        auto found = m_decoders.find(codePage);
        if (found != m_decoders.end())
            return found->second;
        // Stateless, since the decoder is reused: an incomplete character at the end of one run
        // must not affect the next.
        QStringDecoder decoder(codecName(codePage).constData(), QStringConverter::Flag::Stateless);
        if (!decoder.isValid())
            decoder = QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
        // Stored under the requested page even when it is the fallback, so an unknown name is
        // tried once.
        return m_decoders.emplace(codePage, std::move(decoder)).first->second;
    }

    // A view of the caller's bytes, which must outlive the extractor.
    QByteArrayView m_rtf;
    qsizetype m_position = 0;
    GroupState m_state;
    std::vector<GroupState> m_groups;
    QString m_text;

    int m_pendingFallback = 0;
    QByteArray m_pendingBytes;
    int m_pendingCodePage = 1252;

    int m_documentCodePage = 1252;
    std::optional<int> m_defaultFont;
    std::optional<int> m_fontBeingDefined;
    std::map<int, int> m_fontCodePages;
    std::map<int, QStringDecoder> m_decoders;
};

}

// A document without body text gives an empty string, not an empty optional.
std::optional<QString> plainText(QByteArrayView rtf)
{
    if (!rtf.startsWith("{\\rtf"))
        return std::nullopt;
    // The outermost group is entered by hand: its closing brace ends the document.
    return Extractor(rtf.sliced(1)).run();
}

}
