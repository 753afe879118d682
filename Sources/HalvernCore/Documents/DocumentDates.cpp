#include "HalvernCore/Documents/DocumentDates.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QtGlobal>

#include <algorithm>

namespace DocumentUnderstanding {

namespace {

constexpr qsizetype scannedLines = 401;
constexpr qsizetype reportedLines = 400;
constexpr qsizetype longestLabelLine = 39; // characters

constexpr qint64 yearMilliseconds = 31'536'000'000; // a 365-day year
constexpr qint64 fallbackPastMilliseconds = 630'720'000'000;
constexpr qint64 fallbackAheadMilliseconds = 172'800'000;

QRegularExpression compiled(const QString &source)
{
    QRegularExpression pattern(source, QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        qFatal("A date rule pattern does not compile: %s", qPrintable(pattern.errorString()));
    pattern.optimize();
    return pattern;
}

// Digits in user-perceived characters: a digit carrying a combining mark is still one.
qsizetype numberCount(const QString &text)
{
    qsizetype count = 0;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
        const QStringView cluster = QStringView(text).sliced(start, end - start);
        if (!cluster.isEmpty() && QChar::isNumber(cluster.toUcs4().first()))
            ++count;
        start = end;
    }
    return count;
}

// The word must start a word; its end needs no boundary ("date" finds "dated").
QRegularExpression compiledLabel(const QString &nearWord)
{
    return compiled(QStringLiteral("\\b") + QRegularExpression::escape(nearWord));
}

// A near word's pattern: those of the fixed label tables are compiled once, on first use.
QRegularExpression labelPattern(const QString &nearWord)
{
    static const QHash<QString, QRegularExpression> known = [] {
        QHash<QString, QRegularExpression> patterns;
        for (const DateLabels *labels : {&dueDateLabels(), &expiryLabels(), &documentDateLabels()}) {
            for (const QString &word : labels->nearWords)
                patterns.insert(word, compiledLabel(word));
        }
        return patterns;
    }();
    const auto found = known.constFind(nearWord);
    return found != known.constEnd() ? *found : compiledLabel(nearWord);
}

bool containsAny(const QString &text, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return text.contains(word); });
}

}

const DateLabels &dueDateLabels()
{
    static const DateLabels labels{
        {"due date", "payment due", "pay by", "due on", "due by", "amount due by",
         // French, German, Dutch, Spanish, Italian, Portuguese
         "date d'échéance", "date d’échéance", "échéance", "date limite de paiement", "à payer avant",
         "payer avant", "régler avant", "fällig am", "fälligkeitsdatum", "zahlbar bis", "vervaldatum",
         "te betalen vóór", "te betalen voor", "fecha de vencimiento", "vencimiento", "data di scadenza", "scadenza",
         "data de vencimento", "vencimento",
         // in a sentence: "Please pay $240.00 by 14 January", "to reach us by", a direct debit's day
         "please pay", "reach us by", "must be received by", "due within", "we'll collect", "we will collect",
         "will be collected", "will be debited", "will be taken", "due"},
        {},
    };
    return labels;
}

const DateLabels &expiryLabels()
{
    static const DateLabels labels{
        {"date of expiry", "expiry", "expires", "expiration", "valid until", "valid thru", "valid through",
         "renewal date", "warranty ends", "coverage ends",
         "cover ends", "valid to", "guaranteed until", "expire"},
        {},
    };
    return labels;
}

const DateLabels &coverEndLabels()
{
    // Words that end a cover or a term, too loose for a statement's or a payslip's period.
    static const DateLabels labels{{"term ends", "policy end", "end date", "ends", "ending"}, {}};
    return labels;
}

const DateLabels &issueLabelsOf(DocKind kind)
{
    // The day a booking or a ticket was bought, not the day of the stay or the journey.
    static const DateLabels booked{
        {"order date", "booked on", "booking date", "date booked", "reserved on", "purchased", "purchase date",
         "date of purchase", "issued", "date of issue", "issue date", "transaction date"},
        {},
    };
    // The day the pay is paid, not the days of the period it pays.
    static const DateLabels paid{{"pay date", "payment date", "date paid", "paid on", "pay day", "payday", "date of credit", "credited on"}, {}};
    // The day a statement is drawn up; its period's end serves where none is printed.
    static const DateLabels stated{
        {"statement date", "closing date", "date of statement", "date of issue", "issue date", "issued"}, {}};
    // A warranty's registration is dated when it was registered, not when the goods were bought.
    static const DateLabels registered{
        {"registration date", "date of registration", "registered on", "registered", "date of issue", "issue date"},
        {}};
    static const DateLabels none{};
    switch (kind) {
    case DocKind::warranty:
        return registered;
    case DocKind::ticket:
    case DocKind::booking:
        return booked;
    case DocKind::payslip:
        return paid;
    case DocKind::bankStatement:
        return stated;
    default:
        return none;
    }
}

std::optional<QDateTime> periodEnd(const QList<DatedLine> &lines, const QStringList &allLines,
                                   const QStringList &periodWords, qsizetype anyRangeBefore, const QDateTime &now)
{
    static const QRegularExpression range = compiled(
        QStringLiteral(R"((?:\s(?:to|through|thru|until|till|and ending|ending|au|bis|tot)\s|\s?[–—-]\s?))"));
    const qint64 earliest = now.toMSecsSinceEpoch() - 40 * yearMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + 15 * yearMilliseconds;
    for (const DatedLine &datedLine : lines) {
        if (datedLine.dates.size() < 2 || datedLine.dates.first() >= datedLine.dates.last())
            continue;
        const QString lower = DocumentText::lowerCase(datedLine.line);
        if (!lower.contains(range))
            continue;
        // The period's label may stand on its own line above the range.
        const QString above = datedLine.index > 0 && datedLine.index - 1 < allLines.size()
            ? DocumentText::lowerCase(allLines[datedLine.index - 1])
            : QString();
        const bool labelled = containsAny(lower, periodWords)
            || (DocumentText::characterCount(above) <= longestLabelLine && containsAny(above, periodWords));
        if (!labelled && datedLine.index >= anyRangeBefore)
            continue;
        const qint64 end = datedLine.dates.last().toMSecsSinceEpoch();
        if (end > earliest && end < latest)
            return datedLine.dates.last();
    }
    return std::nullopt;
}

const QStringList &coverPeriodWords()
{
    static const QStringList words{"period", "term", "cover", "coverage", "premium", "policy", "lease", "tenancy",
                                   "agreement", "contract", "insurance", "valid", "effective", "from", "warranty",
                                   "guarantee", "plan", "subscription", "trip", "travel"};
    return words;
}

const QStringList &statementPeriodWords()
{
    static const QStringList words{"period", "statement", "from", "opening", "closing", "cycle"};
    return words;
}

const DateLabels &documentDateLabels()
{
    // The issue date's own labels come first, then the bare word for a date in each language;
    // an order date is taken only where nothing else names one.
    static const DateLabels labels{
        {"invoice date", "statement date", "date of issue", "issue date", "issued", "date de facture",
         "date de la facture", "date facture", "date d'émission", "date d’émission", "rechnungsdatum",
         "belegdatum", "ausstellungsdatum", "factuurdatum", "fecha de factura", "fecha de emisión",
         "fecha factura", "data fattura", "data della fattura", "data di emissione", "data da fatura",
         "data de emissão", "facture du", "rechnung vom", "bill date", "notice date", "date of notice",
         "booked on", "reserved on", "purchased", "closing date", "date:", "date", "datum",
         "fecha", "data", "order date"},
        {"birth", "dob", "due", "expir", "valid", "renewal", "check-out", "check out",
         // a due, delivery, order or period date, in the same languages
         "échéance", "écheance", "echéance", "echeance", "limite", "avant", "prélèvement", "prélevé", "fällig",
         "zahlbar", "vervaldatum", "betalen", "vencimiento", "scadenza", "vencimento", "order date",
         "date of order", "commande", "bestelldatum", "besteldatum", "delivery", "livraison", "lieferdatum",
         "leverdatum", "leveringsdatum", "entrega", "consegna", "period", "période", "zeitraum", "periode",
         "periodo",
         // a day that is planned, or long past, rather than the document's own
         "scheduled", "joining", "of purchase", "next"},
    };
    return labels;
}

const QStringList &calendarMonthWords()
{
    static const QStringList words{"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    return words;
}

const QRegularExpression &calendarYearRegex()
{
    static const QRegularExpression pattern = compiled(QStringLiteral(R"((19|20)\d{2})"));
    return pattern;
}

const QStringList &fallbackUnfitWords()
{
    static const QStringList words{"birth", "dob", "expir", "valid", "due",
                                   // a due date in French, German, Dutch, Spanish, Italian, Portuguese
                                   "échéance", "écheance", "echéance", "echeance", "avant", "fällig", "zahlbar",
                                   "vervaldatum", "vencimiento", "scadenza", "vencimento"};
    return words;
}

const DateRecognizer &dateDetector()
{
    static const DateRecognizer recognizer;
    return recognizer;
}

namespace {

// A line of at most three characters and no letter: a rule or a speck read as text.
bool isCrumb(const QString &line)
{
    return DocumentText::characterCount(line) <= 3
        && std::none_of(line.begin(), line.end(), [](QChar unit) { return unit.isLetter(); });
}

}

QList<DatedLine> datedLines(const QStringList &lines, const QDateTime &now, const DateRecognizer &recognizer)
{
    const qsizetype scanned = std::min(lines.size(), scannedLines);

    // Only the lines that may hold a date are handed to the recogniser, one per line of its
    // text; the others could only cost it time.
    QList<qsizetype> searchedLines;
    QList<qsizetype> starts;
    QString searched;
    for (qsizetype index = 0; index < scanned; ++index) {
        if (!DateRecognizer::mayHoldDate(lines[index]))
            continue;
        if (!starts.isEmpty())
            searched += u'\n';
        searchedLines.append(index);
        starts.append(searched.size());
        searched += lines[index];
    }

    QList<QList<QDateTime>> datesByLine(scanned);
    for (const DateRecognizer::Match &match : recognizer.matches(searched, now)) {
        if (!looksLikeCalendarDate(searched.sliced(match.start, match.length)))
            continue;
        const auto holder = std::upper_bound(starts.begin(), starts.end(), match.start) - 1;
        datesByLine[searchedLines[holder - starts.begin()]].append(match.date);
    }

    QList<DatedLine> result;
    for (qsizetype index = 0; index < std::min(scanned, reportedLines); ++index) {
        QList<QDateTime> dates = datesByLine[index];
        // A label on its own short line, with its date on the line below; recognition may
        // put a crumb or two of a ruled box between them ("|", "1").
        if (dates.isEmpty() && DocumentText::characterCount(lines[index]) <= longestLabelLine) {
            qsizetype below = index + 1;
            while (below < scanned && below <= index + 3 && datesByLine[below].isEmpty() && isCrumb(lines[below]))
                ++below;
            if (below < scanned && below <= index + 3)
                dates = datesByLine[below];
        }
        if (!dates.isEmpty())
            result.append({lines[index], dates, index});
    }
    return result;
}

bool looksLikeCalendarDate(const QString &matchedText)
{
    const qsizetype digits = numberCount(matchedText);
    // The month names of the other languages read count as well ("5. Mai 2014").
    const bool hasMonthWord
        = containsAny(matchedText.toLower(), calendarMonthWords()) || DateRecognizer::namesMonth(matchedText);
    const bool hasYear = matchedText.contains(calendarYearRegex());

    if (hasYear)
        return hasMonthWord || digits > 5;
    if (hasMonthWord && digits >= 1)
        return true;
    return digits > 5
        && (matchedText.contains(u'/') || matchedText.contains(u'-') || matchedText.contains(u'.'));
}

namespace {

// "If this date does not suit you": a bare word for a date that a sentence speaks of, not a label.
bool namedInASentence(const QString &lowerLine, const QString &nearWord)
{
    static const QRegularExpression determiner = compiled(QStringLiteral(
        R"(\b(?:this|that|the|a|an|any|which|your|our|same|new|another|such|later|earlier|other)\s+$)"));
    if (nearWord.contains(u' '))
        return false;
    for (qsizetype at = lowerLine.indexOf(nearWord); at >= 0; at = lowerLine.indexOf(nearWord, at + 1)) {
        if (!lowerLine.left(at).contains(determiner))
            return false;
    }
    return true;
}

}

std::optional<QDateTime> date(const QList<DatedLine> &lines, const QStringList &nearWords,
                              const QDateTime &now, const QStringList &avoidWords)
{
    const qint64 earliest = now.toMSecsSinceEpoch() - 40 * yearMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + 15 * yearMilliseconds;

    QStringList lowerLines;
    lowerLines.reserve(lines.size());
    for (const DatedLine &datedLine : lines)
        lowerLines.append(DocumentText::lowerCase(datedLine.line));

    for (const QString &nearWord : nearWords) {
        const QRegularExpression label = labelPattern(nearWord);
        QStringList barring;
        for (const QString &avoidWord : avoidWords) {
            if (!nearWord.contains(avoidWord))
                barring.append(avoidWord);
        }

        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QString &line = lowerLines[index];
            // The pattern is the word itself after a boundary: a line without the word
            // needs no match.
            if (!line.contains(nearWord) || !line.contains(label) || containsAny(line, barring))
                continue;
            if (namedInASentence(line, nearWord))
                continue;
            // "Opening/Closing Date 04/15/25 - 05/14/25": a label naming an end takes the last day.
            QList<QDateTime> candidates = lines[index].dates;
            if (nearWord.contains(QLatin1StringView("closing")) || nearWord.contains(QLatin1StringView("end")))
                std::reverse(candidates.begin(), candidates.end());
            for (const QDateTime &candidate : candidates) {
                const qint64 moment = candidate.toMSecsSinceEpoch();
                if (moment > earliest && moment < latest)
                    return candidate;
            }
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> firstPlausibleDate(const QList<DatedLine> &lines, const QDateTime &now)
{
    const qint64 earliest = now.toMSecsSinceEpoch() - fallbackPastMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + fallbackAheadMilliseconds;

    for (const DatedLine &datedLine : lines) {
        if (containsAny(datedLine.line.toLower(), fallbackUnfitWords()))
            continue;
        for (const QDateTime &candidate : datedLine.dates) {
            const qint64 moment = candidate.toMSecsSinceEpoch();
            if (moment > earliest && moment <= latest)
                return candidate;
        }
    }
    return std::nullopt;
}

}
