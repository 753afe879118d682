/*
 * Works out a better name for a document from its facts and its current name, or none when the
 * current one should stay. proposedName tries the sender first, then the identity rules, then the
 * current title and at last the subject. Names built from facts pass through finished, names from
 * the person's pattern through render and sanitize, and a telling current name has only its
 * brackets and spacing repaired. Every name ends in withExtension, which fits it to the file
 * system and can still refuse it. The only shared state is the constant expressions in render.
 */
#include "HalvernCore/Documents/DocumentFiling.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "HalvernCore/Support/LocalizedDate.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace DocumentFiling {

namespace {

bool hasNoProposedName(DocKind kind)
{
    switch (kind) {
    case DocKind::installer:
    case DocKind::archive:
    case DocKind::photo:
    case DocKind::audio:
    case DocKind::video:
    case DocKind::other:
        return true;
    // A kind added to DocKind lands here and may be given a name until it is listed above.
    default:
        return false;
    }
}

bool isBlank(const QString &text)
{
    // Empty text is blank too, since all_of holds for no characters. A line break is not blank, so
    // a pattern made of one still counts as a pattern.
    return std::all_of(text.cbegin(), text.cend(), [](QChar character) {
        return character == u'\t' || character.category() == QChar::Separator_Space;
    });
}

// The stem made to fit a file name with the extension; none under 3 characters.
std::optional<QString> withExtension(const QString &stem, const QString &extension)
{
    const QString fitted = fittingStem(stem, extension);
    // Counted after the cut, so the limit applies to the stem that would really be used.
    if (DocumentText::characterCount(fitted) < 3)
        return std::nullopt;
    // A file without an extension must not end in a bare dot.
    return extension.isEmpty() ? fitted : fitted + u'.' + extension;
}

QString firstLetterUpperCased(const QString &text)
{
    // Works on whole user-perceived characters, so a letter stored as two units or with a separate
    // accent is raised in one piece. The length is taken before toUpper, which may lengthen the
    // text: "ß" becomes "SS".
    const QList<QStringView> characters = DocumentText::characters(text);
    if (characters.isEmpty())
        return text;
    const qsizetype firstLength = characters.first().size();
    return text.first(firstLength).toUpper() + text.sliced(firstLength);
}

// A built name: the date when asked for, a capital first letter, made safe.
std::optional<QString> finished(const QString &name, const DocumentFacts &facts, const QDateTime &fallbackDate,
                                bool includeDate, const QString &extension)
{
    QString built = name;
    if (includeDate)
        built += u' ' + dateString(facts.docDate.value_or(fallbackDate));
    // The extension is joined last, so that sanitize trims and shortens the stem alone.
    return withExtension(sanitize(firstLetterUpperCased(built)), extension);
}

// The current name with its brackets repaired; none when nothing needed repair.
std::optional<QString> repairedCurrentName(const QString &originalName, const QString &extension)
{
    const QString base = deletingPathExtension(originalName);
    const QString fixed = balanceBrackets(base);
    // balanceBrackets also joins white space and trims the ends, so a doubled space alone counts
    // as a repair. "Report (2" becomes "Report (2)", while "Report (2)" gives none.
    if (fixed == base)
        return std::nullopt;
    return withExtension(fixed, extension);
}

std::optional<QString> identityName(const DocumentFacts &facts, const std::optional<QString> &title)
{
    const QStringList &labels = DocumentUnderstanding::idTypeLabels();
    const bool subjectIsLabelled =
        facts.subject && std::any_of(labels.cbegin(), labels.cend(), [&](const QString &label) {
            return facts.subject->startsWith(label);
        });
    // A labelled subject beats a missing or generic title and is returned without tidyCase, so the
    // label keeps its capitals.
    if (subjectIsLabelled && (!title || weakIDName(*title)))
        return *facts.subject;
    if (title) {
        // A generic title gives way only to a subject that is neither generic nor speaks of an
        // authority. In the other cases with a title the result is none, and proposedName goes on
        // to repair the current name.
        if (weakIDName(*title) && facts.subject && !weakIDName(*facts.subject)
            && !facts.subject->toLower().contains(QLatin1StringView("authority")))
            return tidyCase(*facts.subject);
        return std::nullopt;
    }
    return facts.subject ? std::optional(tidyCase(*facts.subject)) : std::nullopt;
}

QString tokenValue(const QString &name, const QString &argument, const QString &token, const DocumentFacts &facts,
                   const QString &originalName, const QDateTime &date)
{
    // A date pattern that cannot be formatted leaves the token in the name as it was written.
    const auto formatted = [&](const QString &format) {
        return LocalizedDate::format(date, format).value_or(token);
    };
    if (name == QLatin1StringView("sender"))
        return facts.sender.value_or(QString());
    if (name == QLatin1StringView("kind"))
        return nameWord(facts.kind);
    // A missing, zero or negative amount gives empty text, and render then tidies the join around
    // it.
    if (name == QLatin1StringView("amount"))
        return facts.amount && *facts.amount > Decimal() ? moneyString(*facts.amount, facts.currency) : QString();
    if (name == QLatin1StringView("date"))
        return formatted(argument.isEmpty() ? QStringLiteral("yyyy-MM-dd") : argument);
    // Only {date} heeds an argument: "{year:yy}" still gives four digits.
    if (name == QLatin1StringView("year"))
        return formatted(QStringLiteral("yyyy"));
    if (name == QLatin1StringView("month"))
        return formatted(QStringLiteral("MM"));
    if (name == QLatin1StringView("subject"))
        return facts.subject ? tidyCase(*facts.subject) : QString();
    if (name == QLatin1StringView("original"))
        return deletingPathExtension(originalName);
    return token;
}

}

std::optional<QString> proposedName(const DocumentFacts &facts, const QString &originalName,
                                    const QDateTime &fallbackDate, bool includeDate, const QString &pattern)
{
    const QString extension = pathExtension(originalName);
    if (hasNoProposedName(facts.kind))
        return std::nullopt;
    const std::optional<QString> title = DocumentUnderstanding::meaningfulTitle(originalName);

    // Comes before the title is looked at, so a document with a known sender gets a built name
    // even when its current one already says something.
    if (namedBySender(facts.kind) && facts.sender) {
        if (!isBlank(pattern)) {
            const QString rendered = render(pattern, facts, originalName, facts.docDate.value_or(fallbackDate));
            // A pattern that yields nothing ends in no proposal; it does not fall back to the
            // built-in naming.
            if (rendered.isEmpty())
                return std::nullopt;
            // The pattern alone decides on date and capitals: includeDate and the raised first
            // letter apply to built names only.
            return withExtension(sanitize(rendered), extension);
        }
        const QString cleaned = plainCompany(*facts.sender);
        QStringList words{tidyCase(DocumentText::characterCount(cleaned) < 2 ? *facts.sender : cleaned),
                          nameWord(facts.kind)};
        const bool showsMoney = facts.kind == DocKind::payslip || isSpending(facts.kind);
        // For a bill from "Acme" over 1234.5 USD the words are "Acme", "bill" and "$1,234.50".
        if (showsMoney && facts.amount && *facts.amount > Decimal())
            words.append(moneyString(*facts.amount, facts.currency));
        return finished(words.join(u' '), facts, fallbackDate, includeDate, extension);
    }

    if (facts.kind == DocKind::identity) {
        if (const auto name = identityName(facts, title))
            return finished(*name, facts, fallbackDate, includeDate, extension);
        if (title)
            return repairedCurrentName(originalName, extension);
        return std::nullopt;
    }

    // A title that already says something is kept, whatever the subject offers.
    if (title)
        return repairedCurrentName(originalName, extension);
    if (!facts.subject)
        return std::nullopt;
    QString name = tidyCase(*facts.subject);
    // The kind is looked for anywhere in the name, ignoring case. With the word "bill",
    // "Electricity March" becomes "Electricity March bill", but "Billing overview" stays as it is.
    if (namedBySender(facts.kind) && !name.toLower().contains(nameWord(facts.kind).toLower()))
        name += u' ' + nameWord(facts.kind);
    return finished(name, facts, fallbackDate, includeDate, extension);
}

QString render(const QString &pattern, const DocumentFacts &facts, const QString &originalName,
               const QDateTime &date)
{
    // The argument needs at least one character, so "{date:}" is no token and stays in the text.
    static const QRegularExpression tokenExpression(QStringLiteral("\\{([a-z]+)(?::([^}]+))?\\}"));
    QList<QRegularExpressionMatch> matches;
    for (auto iterator = tokenExpression.globalMatch(pattern); iterator.hasNext();)
        matches.append(iterator.next());

    // From the last token to the first, so no filled-in text is read as a token again.
    QString text = pattern;
    // The positions were measured in the untouched pattern, and working backwards keeps the
    // earlier ones valid. In "{sender} {kind}" the second token starts at 9; filling in the sender
    // first would shift it.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const QString value =
            tokenValue(match->captured(1), match->captured(2), match->captured(0), facts, originalName, date);
        text.replace(match->capturedStart(0), match->capturedLength(0), value);
    }

    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s{2,}"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscoreRun(QStringLiteral("_{2,}"));
    static const QRegularExpression dashRun(QStringLiteral("-{2,}"));
    static const QRegularExpression danglingDashes(QStringLiteral("( - )+$|^( - )+"));
    // These passes run over the filled-in values as well as the pattern's own text, so a subject
    // "A--B" comes out as "A-B".
    text.replace(whiteSpaceRun, QStringLiteral(" "));
    text.replace(underscoreRun, QStringLiteral("_"));
    text.replace(dashRun, QStringLiteral("-"));
    // Removes a join left at either end by an empty token: "{sender} - {amount}" without an amount
    // gives "Acme - " and then "Acme".
    text.remove(danglingDashes);

    qsizetype start = 0;
    qsizetype end = text.size();
    const QStringView edges = u" -_";
    while (start < end && edges.contains(text[start]))
        ++start;
    // Stopping at start keeps the length from going below zero. Text made only of spaces, dashes
    // and underscores ends up empty, which proposedName takes as no name.
    while (end > start && edges.contains(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

}
