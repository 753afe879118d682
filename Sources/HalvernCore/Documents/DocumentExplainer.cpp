/*
 * Turns the stored facts of one document into short English sentences, each paired with a symbol
 * name. explain settles the kind once and appends the lines in display order, leaving out those
 * whose fact is absent. The helpers before it phrase the verdict, the destination with its reason,
 * and the name. destination and name read facts.proposedPath without testing it, so they may be
 * called only when it holds a value.
 */
#include "HalvernCore/Documents/DocumentExplainer.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Support/Decimal.h"
#include "HalvernCore/Support/HomePath.h"
#include "HalvernCore/Support/LocalizedDate.h"

#include <QHashFunctions>

namespace DocumentExplainer {

namespace {

const QString duplicateTag = QStringLiteral("duplicate");
const QString correctedTag = QStringLiteral("user-corrected");

QString lastComponent(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and a bare "a.pdf" comes back
    // whole.
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // A file directly below "/" has its slash at 0 and gives an empty folder, the same as a path
    // without a slash.
    return slash < 0 ? QString() : path.first(slash);
}

// The stored amount is the double nearest the exact one; its shortest text brings the
// exact amount back.
QString money(double amount, const std::optional<QString> &currency)
{
    const QString text = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    // Text that Decimal cannot read is shown as the bare number, without its currency.
    if (const auto exact = Decimal::fromString(text))
        return DocumentFiling::moneyString(*exact, currency);
    return text;
}

Line whatItIs(const FileFacts &facts, const Screenshot &item, DocKind kind)
{
    // A file left alone although its kind is known passes this test and gets an ordinary verdict
    // below.
    if (facts.status == FileFacts::Status::left && kind == DocKind::other)
        return {QStringLiteral("doc"), QStringLiteral("Nothing to read in this file, so it stays where it is.")};
    // Review outranks the kind and the confidence, so a doubtful guess is never worded as a
    // finding.
    if (facts.status == FileFacts::Status::review)
        return {QStringLiteral("questionmark.circle"), QStringLiteral("Not sure what this is, so it stays where it is.")};
    const QString word = nameWord(kind);
    // The emptiness test has to come first, since word[0] needs a character to read.
    const bool vowel = !word.isEmpty() && QStringView(u"aeiou").contains(word[0].toLower());
    // A kind the person chose (a relabel sets it for sure and marks the record theirs) is
    // theirs to tell, not a guess of ours.
    const bool chosen = item.tags.contains(correctedTag) && facts.confidence >= 1.0;
    // The person's choice is tested before the confidence, because it would otherwise read as
    // "Clearly a". Exactly 0.85 still counts as clear.
    QString text = chosen                    ? QStringLiteral("You said it is a")
        : facts.confidence >= 0.85           ? QStringLiteral("Clearly a")
                                             : QStringLiteral("Looks like a");
    // All three openings end in "a", so one added letter is enough: before "invoice", "Looks like
    // a" becomes "Looks like an".
    if (vowel)
        text += u'n';
    return {QStringLiteral("doc.text.magnifyingglass"), text + u' ' + word + u'.'};
}

QString reason(const LearnedRule &rule, DocKind kind)
{
    // An empty moves equals no number, so a rule without counted moves falls through both tests,
    // as does one with 0, and is explained by its evidence instead.
    if (rule.moves == 1)
        return QStringLiteral("you moved one there before");
    if (rule.moves && *rule.moves >= 2)
        return QStringLiteral("you moved %1 there before").arg(*rule.moves);
    if (rule.basis == LearnedRule::Basis::kind)
        return QStringLiteral("you keep %1 %2 there").arg(rule.evidence).arg(folderName(kind).toLower());
    return QStringLiteral("you keep %1 files from %2 there").arg(rule.evidence).arg(rule.key);
}

Line destination(const FileFacts &facts, const Screenshot &item, const std::optional<FilingProfile> &profile,
                 DocKind kind)
{
    // Tested before the learned rules and the usual folders: a copy is explained as a duplicate
    // whatever folder is proposed.
    if (item.tags.contains(duplicateTag))
        return {QStringLiteral("square.on.square"),
                QStringLiteral("The same file is already in your library, so this copy goes to Duplicates. "
                               "Nothing is deleted.")};
    const QString folder = folderOf(*facts.proposedPath);
    const QString shown = HomePath::abbreviated(folder);
    if (profile) {
        for (const LearnedRule &rule : profile->rules) {
            // The added slash keeps the match to whole folder names: a rule for "Work/Tax" covers
            // "Work/Tax/2024" but not "Work/Taxi". The first matching rule in the profile's order
            // gives the reason.
            if (folder == rule.folder || folder.startsWith(rule.folder + u'/'))
                return {QStringLiteral("folder.badge.person.crop"),
                        QStringLiteral("Goes to %1 because %2.").arg(shown, reason(rule, kind))};
        }
    }
    // Both values go in with a single arg call, so a "%2" inside a folder name is not taken for a
    // placeholder.
    return {QStringLiteral("folder"),
            QStringLiteral("Goes to %1, the usual place for %2.").arg(shown, folderName(kind).toLower())};
}

Line name(const FileFacts &facts, const Screenshot &item)
{
    const QString proposed = lastComponent(*facts.proposedPath);
    // The library's name counts only while the document is not filed. Once filed, that name could
    // already be the proposed one, and a renamed document would then read as keeping its own name.
    const bool keeps = proposed == lastComponent(facts.originalPath)
                       || (facts.status != FileFacts::Status::filed && proposed == item.fileName);
    QString text;
    if (keeps)
        text = QStringLiteral("Keeps its own name, which already says what it is.");
    else if (facts.sender)
        text = QStringLiteral("Named after who sent it and what it is.");
    else
        text = QStringLiteral("Named from the title on its first page.");
    return {QStringLiteral("character.cursor.ibeam"), text};
}

}

QList<Line> explain(const FileFacts &facts, const Screenshot &item, const std::optional<FilingProfile> &profile,
                    const QDateTime &now, const QLocale &locale)
{
    const DocKind kind = facts.kind();
    // The same date the inspector beside the sheet writes.
    const auto date = [&](const QDateTime &value) { return LocalizedDate::abbreviatedDate(value, locale); };

    QList<Line> lines{whatItIs(facts, item, kind)};
    if (facts.sender)
        lines.append({QStringLiteral("building.2"), QStringLiteral("From %1.").arg(*facts.sender)});
    // The same kinds, and below the same above-zero test, for which proposedName puts an amount
    // into a built name.
    const bool showsMoney = kind == DocKind::payslip || isSpending(kind);
    if (showsMoney && facts.amount && *facts.amount > 0)
        lines.append({QStringLiteral("banknote"), QStringLiteral("Total %1.").arg(money(*facts.amount, facts.currency))});
    if (facts.docDate)
        lines.append({QStringLiteral("calendar"), QStringLiteral("Dated %1.").arg(date(*facts.docDate))});
    if (facts.dueDate) {
        QString text = QStringLiteral("Due %1.").arg(date(*facts.dueDate));
        // A set reminder is mentioned in place of the passed date, never beside it. A due date
        // equal to now already counts as passed.
        if (facts.reminderID)
            text += QStringLiteral(" A reminder is set.");
        else if (!(*facts.dueDate > now))
            text += QStringLiteral(" That date has passed.");
        lines.append({QStringLiteral("bell"), text});
    }
    if (facts.expiresAt) {
        QString text = QStringLiteral("Ends %1.").arg(date(*facts.expiresAt));
        // The due line and this one share the one reminderID, so a document with both dates
        // mentions the reminder twice. An end date in the past gets no extra sentence.
        if (facts.reminderID)
            text += QStringLiteral(" A reminder is set.");
        lines.append({QStringLiteral("hourglass"), text});
    }
    if (facts.proposedPath) {
        lines.append(destination(facts, item, profile, kind));
        lines.append(name(facts, item));
    }
    // Only a filed document gets this line, and the name in it comes from originalPath, not from
    // the library record.
    if (facts.status == FileFacts::Status::filed)
        lines.append({QStringLiteral("arrow.uturn.backward"),
                      QStringLiteral("Undo puts it back as %1.").arg(lastComponent(facts.originalPath))});
    return lines;
}

}

// Mixes the two fields that the defaulted operator== compares, so equal lines hash alike. A field
// added to Line is compared at once but hashed only when it is added here too; until then lines
// differing in it alone collide.
size_t qHash(const DocumentExplainer::Line &line, size_t seed) noexcept
{
    return qHashMulti(seed, line.symbol, line.text);
}
