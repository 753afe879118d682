#include "HalvernCore/Documents/DocumentUnderstanding.h"

#include "HalvernCore/Documents/DocumentClassification.h"
#include "HalvernCore/Documents/DocumentDates.h"
#include "HalvernCore/Documents/DocumentIssueDate.h"
#include "HalvernCore/Documents/DocumentTerms.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "HalvernCore/Documents/Money.h"
#include "HalvernCore/Documents/Words.h"

#include <QRegularExpression>

namespace DocumentUnderstanding {

namespace {

// Lines near the top that may give an unlabelled document date.
constexpr qsizetype fallbackDateLines = 20;

// A time such as 13:58 or 9:05:12, not part of a longer number.
const QRegularExpression &timeOfDay()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral(R"((?<![\d:])([01]?\d|2[0-3]):[0-5]\d(?!\d))"));
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

bool takesFallbackDate(DocKind kind)
{
    // A date on an ID, a study paper, a CV or a manual is rarely the day it was issued.
    return kind != DocKind::identity && kind != DocKind::study && kind != DocKind::resume && kind != DocKind::manual;
}

}

DocumentFacts understand(const QString &text, const QString &fileName, FileKind fileKind, const QDateTime &now,
                         std::optional<DocKind> forcing)
{
    const TextSource source = fileKind == FileKind::image ? TextSource::recognised : TextSource::typed;
    return understand(text, fileName, fileKind, source, now, forcing);
}

DocumentFacts understand(const QString &text, const QString &fileName, FileKind fileKind, TextSource source,
                         const QDateTime &now, std::optional<DocKind> forcing)
{
    switch (fileKind) {
    case FileKind::audio:
    case FileKind::video:
        return {.kind = fileKind == FileKind::audio ? DocKind::audio : DocKind::video,
                .confidence = 0.5,
                .subject = plainTitle(fileName)};
    case FileKind::installer:
    case FileKind::archive:
        return {.kind = fileKind == FileKind::installer ? DocKind::installer : DocKind::archive, .confidence = 1.0};
    default:
        break;
    }

    const Classification classification = classify(text, fileName);
    DocumentFacts facts{.kind = classification.kind,
                        .runnerUp = classification.runnerUp,
                        .confidence = classification.confidence,
                        .textSource = source};
    if (forcing) {
        facts.kind = *forcing;
        facts.confidence = 1.0;
    }

    const QStringList lines = DocumentText::lines(text);

    if (hasSender(facts.kind))
        facts.sender = sender(lines, text, fileName, source);

    if (hasAmount(facts.kind)) {
        // A total of nothing is no total: a paid bill's "balance due 0.00" hides what was paid,
        // and a gap the person fills in is better than a zero that names the file.
        const std::optional<Money> found = total(lines, facts.kind, source);
        if (found && !found->amount.isZero()) {
            facts.amount = found->amount;
            facts.currency = found->currency;
        }
    }

    const QList<DatedLine> dated = datedLines(lines, now);
    // The due day as its label gives it, before the document's own date is known: a bill that
    // prints its term beside that day tells the day it was drawn up.
    const std::optional<QDateTime> labelledDue = dueDate(dated, lines, facts.kind, std::nullopt, now);
    // A document the rules could not place is dated as the kind it most resembles.
    const DocKind likeliest = facts.kind == DocKind::other && facts.runnerUp ? *facts.runnerUp : facts.kind;
    const DateLabels &ownLabels = issueLabelsOf(likeliest);
    facts.docDate = issueDate(dated, lines, ownLabels.nearWords, now, ownLabels.avoidWords);
    // A statement is dated by the end of its period.
    if (!facts.docDate && likeliest == DocKind::bankStatement)
        facts.docDate = periodEnd(dated, lines, statementPeriodWords(), fallbackDateLines, now);
    if (!facts.docDate)
        facts.docDate
            = issueDate(dated, lines, documentDateLabels().nearWords, now, documentDateLabels().avoidWords);
    // A date its own label names but that cannot be read is not replaced by a guess.
    if (!facts.docDate && takesFallbackDate(facts.kind) && !labelsAnUnreadDate(dated, lines, ownLabels.nearWords)) {
        QList<DatedLine> nearTheTop;
        for (const DatedLine &line : dated) {
            if (line.index < fallbackDateLines)
                nearTheTop.append(line);
        }
        facts.docDate = firstPlausibleDate(nearTheTop, now, lines);
        // A bill that states its term beside its due day tells the day it was drawn up. It
        // outweighs a day a sentence speaks of; where it and a plain date disagree, neither is sure.
        bool unsure = false;
        if (labelledDue && (facts.kind == DocKind::invoice || facts.kind == DocKind::bill)) {
            if (const std::optional<QDateTime> termStart = dayTheTermRunsFrom(dated, *labelledDue)) {
                const std::optional<QDateTime> plain
                    = firstPlausibleDate(nearTheTop, now, lines, SentenceDays::passOver);
                unsure = plain && plain->date() != termStart->date();
                facts.docDate = unsure ? std::nullopt : termStart;
            }
        }
        if (!facts.docDate && !unsure) {
            // A till prints the moment of sale at its foot, the date beside the time of day.
            QList<DatedLine> stamped;
            for (const DatedLine &line : dated) {
                if (line.index >= fallbackDateLines && line.line.contains(timeOfDay()))
                    stamped.append(line);
            }
            facts.docDate = firstPlausibleDate(stamped, now, lines);
        }
    }

    // Counted from the document's own date where its terms say so.
    facts.dueDate = dueDate(dated, lines, facts.kind, facts.docDate, now);
    facts.expiresAt = expiryDate(dated, lines, facts.kind, facts.docDate, now);

    if (facts.kind == DocKind::resume) {
        if (const std::optional<QString> name = personName(lines)) {
            facts.subject = *name + QStringLiteral(" CV");
            return facts;
        }
    }
    if (facts.kind == DocKind::identity && (fileKind == FileKind::image || fileKind == FileKind::pdf)) {
        if (const std::optional<QString> identity = idSubject(lines)) {
            facts.subject = identity;
            return facts;
        }
    }
    if (facts.sender)
        return facts;
    const std::optional<QString> heading = subject(lines, fileName);
    if (heading && Words::lookReal(*heading))
        facts.subject = heading;
    return facts;
}

}
