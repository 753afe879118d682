#include "HalvernCore/Documents/Sender/SenderSources.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/Sender/SenderNames.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace DocumentUnderstanding::SenderReading {

namespace {

// A scan's top lines that may hold the issuer's legal name, above any recipient block.
constexpr qsizetype legalNameLineCount = 8;

// Words that end a company's legal name as printed ("Sdn Bhd" for the Malaysian private
// company, "S/B" its short form); matched as whole words in any case. "Sdn" alone stands for
// the pair, whose second word a scan often misreads.
constexpr std::array legalForms{"sdn", "bhd", "berhad", "s/b", "pvt", "private limited", "limited", "ltd",
    "inc", "llc", "gmbh", "plc", "b.v.", "bv", "n.v.", "s.a.s.", "sas", "sarl", "s.a.r.l.", "eurl", "s.a.", "ag",
    "e.k.", "s.l.", "s.p.a.", "spa", "s.r.l.", "srl", "ltda", "pty", "llp"};

// A scan's top lines that may hold the issuer's name above its registration number.
constexpr qsizetype registeredNameLineCount = 10;

bool isLetterOrDigit(QChar character)
{
    return character.isLetterOrNumber();
}

// What follows a legal form is only the rest of it and a registration number: at most one
// short word with letters outside brackets ("BHD", "Ltd."). A lone letter is a speck a scan
// read at the row's edge ("LTD j").
bool isLegalTail(QStringView tail)
{
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));
    qsizetype wordsWithLetters = 0;
    for (const QString &word : withoutBrackets(tail).split(space, Qt::SkipEmptyParts)) {
        const qsizetype letters = std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (letters > 5 || (letters > 1 && ++wordsWithLetters > 1))
            return false;
    }
    return true;
}

// A legal form found in a line: where it starts and how long it is.
struct LegalForm
{
    qsizetype offset = 0;
    qsizetype length = 0;
};

// The first legal form of the line, after a space and before a character that is neither
// letter nor digit; none when the line holds none.
std::optional<LegalForm> legalFormIn(const QString &line)
{
    std::optional<LegalForm> first;
    for (const char *form : legalForms) {
        const QLatin1StringView word(form);
        for (qsizetype at = line.indexOf(word, 1, Qt::CaseInsensitive); at > 0;
             at = line.indexOf(word, at + 1, Qt::CaseInsensitive)) {
            const qsizetype after = at + word.size();
            if (line[at - 1] == u' ' && (after == line.size() || !isLetterOrDigit(line[after]))) {
                if (!first || at < first->offset)
                    first = LegalForm{at, word.size()};
                break;
            }
        }
    }
    return first;
}

// The name in front of a legal form, as in "MAGNOLIA BAKERIES (KL) SDN BHD (245917 X)",
// from the scan's leading marks to the form; none when the line is no legal name.
std::optional<QString> legalName(const QString &line)
{
    const std::optional<LegalForm> form = legalFormIn(line);
    if (!form || !isLegalTail(QStringView(line).sliced(form->offset + form->length)))
        return std::nullopt;
    // After a label such as "Owned by:" or "Registered office:", or in a cell of its own
    // after a label's cell ("Employer<tab>…"), the name.
    qsizetype begin = std::max(line.lastIndexOf(u':', form->offset), line.lastIndexOf(u'\t', form->offset)) + 1;
    // "Powered by Tillwise · © 2026 Tillwise Inc.": the name stands in the last part of the line.
    for (const QChar separator : {u'·', u'•', u'|'})
        begin = std::max(begin, line.lastIndexOf(separator, form->offset) + 1);
    if (const qsizetype sign = line.lastIndexOf(u'©', form->offset); sign >= begin)
        begin = sign;
    while (begin < form->offset && !isLetterOrDigit(line[begin]))
        ++begin;
    // "© 2026 Acme Ltd", "Copyright 2025-2026 Acme Ltd": the notice's years are none of the name.
    static const QRegularExpression copyright(QStringLiteral(R"(^(?:copyright\s+)?\d{4}(?:\s*[-–]\s*\d{2,4})?\s+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (line.first(begin).contains(u'©')) {
        if (const QRegularExpressionMatch year = copyright.match(QStringView(line).sliced(begin)); year.hasMatch())
            begin += year.capturedLength();
    } else if (const QRegularExpressionMatch year = copyright.match(QStringView(line).sliced(begin));
               year.hasMatch() && DocumentText::lowerCase(line.sliced(begin)).startsWith(QLatin1StringView("copyright"))) {
        begin += year.capturedLength();
    }
    if (begin >= form->offset)
        return std::nullopt;
    QString name = line.sliced(begin, form->offset - begin);
    // "Acme Brokers (Pty) Ltd": the South African form opens in brackets.
    static const QRegularExpression bracketedForm(QStringLiteral(R"(\s*\((?:pty|proprietary)\)\s*$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    name.remove(bracketedForm);
    // "CO. (M) SDN BHD" is the tail of a name broken over two lines: no name by itself.
    QString bare = DocumentText::lowerCase(withoutBrackets(name)).simplified();
    if (bare.endsWith(QLatin1StringView(" co.")) || bare == u"co." || bare == u"co")
        bare.chop(bare.endsWith(u'.') ? 3 : 2);
    if (std::count_if(bare.begin(), bare.end(), [](QChar c) { return c.isLetter(); }) < 2)
        return std::nullopt;
    return cleanName(name);
}

// A company's registration number standing on its own line, as receipts print it under the
// name: "(73524-K)", "001837264-P", "Co. Reg. No. 482915-K". A tax number is printed further
// down, under the address, and names no line above it.
bool isRegistrationLine(const QString &line)
{
    static const QRegularExpression number = [] {
        QRegularExpression compiled(
            QStringLiteral(R"(^[\W_]*(?:(?:co(?:mpany)?\.?\s*(?:reg(?:istration)?\.?\s*)?no|reg(?:istration)?\.?\s*no|roc)\W*)?[A-Z]{0,3}\s?\d{4,12}\s?-\s?[A-Z0-9]\W*$)"),
            QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return line.contains(number);
}

// The name a firm trades under, after its legal name ("… Pty Ltd t/a Saltbush Bakery"), on the
// legal name's line or the next.
std::optional<QString> tradingName(const QString &line)
{
    static const QRegularExpression tradingAs(QStringLiteral(R"((?:^|\s)(?:t/a|trading\s+as)\s+(.+)$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = tradingAs.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<QString> name = cleanName(match.captured(1));
    if (!name || !containsLetter(*name) || containsDigit(*name) || isNoiseName(*name))
        return std::nullopt;
    return name;
}

}

// A company's legal name printed at the top, as till receipts carry it under the shop's
// trade name; a web address further down may be another firm's. Where it trades under
// another name, that name.
std::optional<QString> senderFromLegalName(const QStringList &lines)
{
    const qsizetype count = std::min(lines.size(), legalNameLineCount);
    for (qsizetype index = 0; index < count; ++index) {
        const QString &line = lines[index];
        if (opensRecipientBlock(line))
            break;
        if (std::optional<QString> trading = tradingName(line); trading && legalFormIn(line))
            return trading;
        if (std::optional<QString> name = legalName(line)) {
            if (index + 1 < lines.size()) {
                if (std::optional<QString> trading = tradingName(lines[index + 1]))
                    return trading;
            }
            return name;
        }
        // A name broken over two lines ("EASTERN HARDWARE" above "TRADING (M) SDN BHD").
        if (index > 0 && legalFormIn(line)) {
            if (std::optional<QString> name = legalName(lines[index - 1] + u' ' + line))
                return name;
        }
    }
    return std::nullopt;
}

// The name of a company printed just above its registration or tax number, as the tills of
// several countries print it; a scan's noise between the two is stepped over.
std::optional<QString> senderFromRegisteredName(const QStringList &lines)
{
    const qsizetype count = std::min(lines.size(), registeredNameLineCount);
    for (qsizetype index = 1; index < count; ++index) {
        if (opensRecipientBlock(lines[index]))
            break;
        if (!isRegistrationLine(lines[index]))
            continue;
        for (qsizetype above = index - 1; above >= 0 && above >= index - 3; --above) {
            const QString &line = lines[above];
            if (isNoise(line) || isRegistrationLine(line))
                continue;
            // A bracket closed that was never opened: the end of a name broken over lines.
            const bool continues = line.indexOf(u')') >= 0
                && (line.indexOf(u'(') < 0 || line.indexOf(u'(') > line.indexOf(u')'));
            if (isHeading(line) || containsDigit(line) || opensRecipientBlock(line) || line.contains(u':')
                || line.contains(u'@') || line.contains(webAddressPattern()) || continues)
                break;
            const std::optional<QString> name = cleanName(readScannedName(withoutBrackets(line)));
            if (name && !isNoiseName(*name) && DocumentText::characterCount(*name) >= 4)
                return name;
            break;
        }
    }
    return std::nullopt;
}

}
