/*
 * Turns sampled files into filing rules and a naming style. learn tallies the samples by sender
 * and by kind for each folder, winner picks a folder that clearly dominates, and ruleFor makes a
 * rule of it. style then reads the bare file names for separator, case and date habits, and
 * confirmedSeparator tests a learned separator against the folder names. Apart from that,
 * kindFromName and senderFromName guess a file's kind or sender by searching its name for the
 * words of a table, built once on first use.
 */
#include "HalvernCore/Services/Learning/SystemLearner.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/WholeWords.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace SystemLearner {

namespace {

// What the samples of one sender or kind in one folder add up to.
struct Tally
{
    qint64 count = 0; // weighted
    qint64 files = 0;
    qint64 moves = 0;
    qint64 inYear = 0; // weighted, files in year folders
    QStringList examples;
    QMap<DocKind, qint64> kinds; // weighted; sender tallies only
};

// Ordered maps, so rules of equal evidence come out in the same order every run.
using FolderTallies = QMap<QString, Tally>;

// The weight decides which folder wins, while files and moves rise by one for each sample.
void add(Tally &tally, const Sample &sample, bool inYearFolder, const QString &example)
{
    tally.count += sample.weight();
    tally.files += 1;
    if (sample.movedItem)
        tally.moves += 1;
    if (inYearFolder)
        tally.inYear += sample.weight();
    if (tally.examples.size() < 3)
        tally.examples.append(example);
}

// The folder holding a clear majority of the weight, with at least `minimum` of it.
std::optional<std::pair<QString, Tally>> winner(const FolderTallies &folders, qint64 minimum)
{
    qint64 total = 0;
    auto best = folders.cend();
    for (auto folder = folders.cbegin(); folder != folders.cend(); ++folder) {
        total += folder->count;
        if (best == folders.cend() || folder->count > best->count)
            best = folder;
    }
    if (best == folders.cend() || best->count < minimum)
        return std::nullopt;
    // The share is of the whole weight, so files scattered elsewhere count against the best
    // folder. Weights of 3 and 2 give 3 / 5 = 0.6, which passes; 4 and 3 give about 0.57, and no
    // rule is learned.
    if (double(best->count) / double(total) < 0.6)
        return std::nullopt;
    return std::pair(best.key(), best.value());
}

LearnedRule ruleFor(LearnedRule::Basis basis, const QString &key, const QString &folder, const Tally &tally)
{
    LearnedRule rule;
    rule.basis = basis;
    rule.key = key;
    rule.folder = folder;
    // More than half the weight must lie in year folders: 3 of 5 gives 6 > 5 and sets it, 2 of 4
    // gives 4 > 4 and does not.
    rule.byYear = 2 * tally.inYear > tally.count;
    rule.evidence = tally.files;
    rule.examples = tally.examples;
    if (tally.moves >= 1)
        rule.moves = tally.moves;
    return rule;
}

// Works on the text alone. A slash at position 0, or none at all, gives "/", so the result is
// never empty.
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.first(slash);
}

QString lastComponent(const QString &path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

bool isMultiWord(const QString &name)
{
    return name.contains(u' ') || name.contains(u'_') || name.contains(u'-');
}

// A learned "_" or "-" stays only when the person's folder names agree with it.
QString confirmedSeparator(const QString &separator, const QList<Sample> &samples)
{
    QSet<QString> folderNames;
    for (const Sample &sample : samples)
        folderNames.insert(lastComponent(parentOf(sample.path)));
    qsizetype multiWord = 0;
    qsizetype agreeing = 0;
    for (const QString &name : std::as_const(folderNames)) {
        if (!isMultiWord(name))
            continue;
        ++multiWord;
        if (!name.contains(u' ') && name.contains(separator))
            ++agreeing;
    }
    // Fewer than three multi-word folder names prove nothing, and at least half must agree. Of 5
    // such names, 3 agreeing give 6 >= 5 and keep the separator; 2 give 4 < 5 and a space is used.
    if (multiWord < 3 || 2 * agreeing < multiWord)
        return QStringLiteral(" ");
    return separator;
}

// The ASCII letters and digits a text holds, as bits: a word holding one the name lacks
// cannot occur in it, which settles most of the table's words without a search.
quint64 characterMask(const QString &text)
{
    // Bits 0 to 25 stand for a to z, bits 26 to 35 for 0 to 9. Upper case sets no bit, so names
    // and words must be lower-cased first, or a word that does occur could be ruled out. Spaces,
    // dashes and other letters set no bit and never rule a word out.
    quint64 mask = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit >= u'a' && unit <= u'z')
            mask |= quint64(1) << (unit - u'a');
        else if (unit >= u'0' && unit <= u'9')
            mask |= quint64(1) << (26 + unit - u'0');
    }
    return mask;
}

// A table word with its character mask.
template <typename Value>
struct MaskedWord
{
    QString word;
    quint64 mask;
    Value value;
};

// The order of the list decides: the first word found wins, even if a later one occurs too.
template <typename Value>
std::optional<Value> firstWordIn(const QString &name, const QList<MaskedWord<Value>> &words)
{
    const quint64 nameMask = characterMask(name);
    std::optional<DocumentUnderstanding::WordSearch> search;
    for (const MaskedWord<Value> &entry : words) {
        // Passing this test only means that the characters are all present: "bill" passes against
        // "lib", and the search below has to turn it away. "cv" against "resume" stops here.
        if ((entry.mask & ~nameMask) != 0)
            continue;
        if (!search)
            search.emplace(name);
        if (search->contains(entry.word))
            return entry.value;
    }
    return std::nullopt;
}

// Names are compared in one form: lower case, with "_" (and for kinds "-") read as spaces.
QString normalizedName(const QString &fileName, bool dashesAreSpaces)
{
    // For kinds "Pay-Slip_May.pdf" becomes "pay slip may"; for senders it becomes "pay-slip may".
    QString name = DocumentFiling::deletingPathExtension(fileName).toLower();
    name.replace(u'_', u' ');
    if (dashesAreSpaces)
        name.replace(u'-', u' ');
    return name;
}

}

const QSet<QString> &skipFolderNames()
{
    static const QSet<QString> names{"node_modules", "Library", "Applications", ".git",        "build",
                                     "dist",         "DerivedData", "Pods",      "venv",        ".venv",
                                     "__pycache__",  "target"};
    return names;
}

// The walk skips a folder holding an entry of one of these names, with everything below it, unless
// that folder is a root.
const QSet<QString> &projectMarkers()
{
    static const QSet<QString> markers{".git",           "package.json", "Package.swift", "Cargo.toml",
                                       "pyproject.toml", "go.mod",       "Gemfile",       "pom.xml"};
    return markers;
}

const QList<std::pair<QString, DocKind>> &nameSignals()
{
    // Row order is precedence, because kindFromName returns the first word found: "tax invoice" is
    // an invoice, as that row stands before taxForm. The words must be lower case, since only
    // their dashes are converted later.
    static const QList<std::pair<QString, DocKind>> table = [] {
        const struct {
            DocKind kind;
            QStringList words;
        } rows[] = {
            {DocKind::invoice, {"invoice"}},
            {DocKind::receipt, {"receipt"}},
            {DocKind::bill, {"bill"}},
            {DocKind::bankStatement, {"statement"}},
            {DocKind::payslip, {"payslip", "pay slip", "salary slip", "salary"}},
            {DocKind::taxForm, {"itr", "form 16", "form16", "w-2", "1099", "tax", "challan"}},
            {DocKind::ticket,
             {"boarding pass", "boardingpass", "eticket", "e-ticket", "ticket", "admit card", "hall ticket"}},
            {DocKind::booking, {"booking", "reservation", "itinerary", "hotel"}},
            {DocKind::identity,
             {"passport", "aadhaar", "aadhar", "pan card", "licence", "license", "voter id", "national id"}},
            {DocKind::insurance, {"insurance", "policy"}},
            {DocKind::warranty, {"warranty", "guarantee"}},
            {DocKind::contract, {"agreement", "contract", "lease", "rental", "offer letter"}},
            {DocKind::medical, {"prescription", "lab report", "medical", "blood"}},
            {DocKind::resume, {"resume", "cv", "curriculum vitae"}},
            {DocKind::letter, {"letter"}},
            {DocKind::manual, {"manual", "user guide"}},
            {DocKind::study, {"assignment", "case study", "notes", "lecture", "project report"}},
        };
        QList<std::pair<QString, DocKind>> pairs;
        for (const auto &row : rows) {
            for (const QString &word : row.words)
                pairs.append({word, row.kind});
        }
        return pairs;
    }();
    return table;
}

// A sample with both a sender and a kind is tallied under each and can back two rules. One with
// neither still counts for the naming style.
FilingProfile learn(const QList<Sample> &samples, const QStringList &roots)
{
    FilingProfile profile;
    profile.learnedAt = QDateTime::currentDateTimeUtc();
    profile.filesSeen = samples.size();
    profile.roots = roots;
    profile.version = FilingProfile::currentVersion;

    QMap<QString, FolderTallies> bySender;
    QMap<DocKind, FolderTallies> byKind;
    for (const Sample &sample : samples) {
        QString folder = parentOf(sample.path);
        // A year folder is folded into its parent, so "/Bills/2023/a.pdf" and "/Bills/2024/b.pdf"
        // both count for "/Bills". Kept apart, the years would compete with each other and might
        // each hold too little weight to win.
        const bool inYearFolder = isYear(lastComponent(folder));
        if (inYearFolder)
            folder = parentOf(folder);
        const QString example = lastComponent(sample.path);
        if (sample.sender) {
            Tally &tally = bySender[*sample.sender][folder];
            add(tally, sample, inYearFolder, example);
            if (sample.kind)
                tally.kinds[*sample.kind] += sample.weight();
        }
        if (sample.kind)
            add(byKind[*sample.kind][folder], sample, inYearFolder, example);
    }

    for (auto sender = bySender.cbegin(); sender != bySender.cend(); ++sender) {
        const auto won = winner(sender.value(), 2);
        if (!won)
            continue;
        LearnedRule rule = ruleFor(LearnedRule::Basis::sender, sender.key(), won->first, won->second);
        // The rule names a kind only if the samples of known kind in the winning folder all agree;
        // samples without a kind do not stand in the way.
        if (won->second.kinds.size() == 1)
            rule.kind = won->second.kinds.firstKey();
        profile.rules.append(rule);
    }
    for (auto kind = byKind.cbegin(); kind != byKind.cend(); ++kind) {
        const auto won = winner(kind.value(), 3);
        if (!won)
            continue;
        LearnedRule rule = ruleFor(LearnedRule::Basis::kind, toRaw(kind.key()), won->first, won->second);
        rule.kind = kind.key();
        profile.rules.append(rule);
    }
    // Sender rules come first, then those with more files. The sort must be stable, so that rules
    // of equal evidence keep the key order of the maps.
    std::stable_sort(profile.rules.begin(), profile.rules.end(), [](const LearnedRule &a, const LearnedRule &b) {
        if (a.basis != b.basis)
            return a.basis == LearnedRule::Basis::sender;
        return a.evidence > b.evidence;
    });

    QStringList names;
    names.reserve(samples.size());
    // Extensions are dropped so that a closing date really ends the text, where style looks for
    // it.
    for (const Sample &sample : samples)
        names.append(DocumentFiling::deletingPathExtension(lastComponent(sample.path)));
    profile.style = style(names);
    if (profile.style.separator != QLatin1StringView(" "))
        profile.style.separator = confirmedSeparator(profile.style.separator, samples);
    return profile;
}

NamingStyle style(const QStringList &names)
{
    // A name matching any of the first three patterns is left out of the separator and case
    // counts. "IMG_2041" matches the third; "invoice march" has no digit and stays, as does
    // "2024-03-01", whose longest run of digits is 4.
    static const QRegularExpression longNumber(QStringLiteral("\\d{5,}"));
    static const QRegularExpression hexRun(QStringLiteral("[0-9a-fA-F]{8,}"));
    static const QRegularExpression generatedName(
        QStringLiteral("^(inv|invoice|receipt|order|statement|scan|img|dsc|pxl|doc|file|download)[-_ ]?[A-Z0-9-]*\\d"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dateAtStart(QStringLiteral("^(19|20)\\d{2}-\\d{2}-\\d{2}"));
    static const QRegularExpression dateAtEnd(QStringLiteral("(19|20)\\d{2}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dayFirstDate(QStringLiteral("\\b\\d{2}-\\d{2}-(19|20)\\d{2}\\b"));

    NamingStyle learned;
    QStringList humanMade;
    for (const QString &name : names) {
        if (!name.contains(longNumber) && !name.contains(hexRun) && !name.contains(generatedName))
            humanMade.append(name);
    }
    QStringList multiWord;
    for (const QString &name : std::as_const(humanMade)) {
        if (isMultiWord(name))
            multiWord.append(name);
    }
    // With fewer than 20 such names the default style is returned whole, so case and dates are not
    // learned either.
    if (multiWord.size() < 20)
        return learned;

    const qsizetype total = multiWord.size();
    // Dashes are allowed here, so "rent_2024-03-01" counts as underscored. The dashed count
    // refuses underscores, so no name is in both.
    const qsizetype underscored = std::count_if(multiWord.cbegin(), multiWord.cend(), [](const QString &name) {
        return name.contains(u'_') && !name.contains(u' ');
    });
    const qsizetype dashed = std::count_if(multiWord.cbegin(), multiWord.cend(), [](const QString &name) {
        return name.contains(u'-') && !name.contains(u' ') && !name.contains(u'_');
    });
    // Three quarters are needed: of 20 names, 15 give 60 >= 60, while 14 give 56 and the default
    // stays.
    if (4 * underscored >= 3 * total)
        learned.separator = QStringLiteral("_");
    else if (4 * dashed >= 3 * total)
        learned.separator = QStringLiteral("-");

    qsizetype lettered = 0;
    qsizetype lowerCased = 0;
    for (const QString &name : std::as_const(humanMade)) {
        // A name without letters equals its own lower case and would pass for lower-cased, so it
        // is left out of both counts.
        if (!std::any_of(name.cbegin(), name.cend(), [](QChar character) { return character.isLetter(); }))
            continue;
        ++lettered;
        if (name == name.toLower())
            ++lowerCased;
    }
    // Without lettered names both products are 0 and the comparison alone would hold, hence the
    // first condition.
    learned.lowercase = lettered > 0 && 10 * lowerCased >= 7 * lettered;

    const auto matching = [&](const QRegularExpression &expression) {
        return std::count_if(names.cbegin(), names.cend(),
                             [&](const QString &name) { return name.contains(expression); });
    };
    const qsizetype atStart = matching(dateAtStart);
    const qsizetype atEnd = matching(dateAtEnd);
    const qsizetype dayFirst = matching(dayFirstDate);
    const qsizetype top = std::max({atStart, atEnd, dayFirst});
    // The date counts run over all names, not just the filtered ones, and one form must appear in
    // more than half of them: 6 of 10 is enough, 5 is not.
    if (2 * top > names.size()) {
        learned.dateFormat =
            dayFirst >= std::max(atStart, atEnd) ? QStringLiteral("dd-MM-yyyy") : QStringLiteral("yyyy-MM-dd");
        // A name that is nothing but a year-first date counts both at the start and at the end;
        // comparing with top settles such a tie for the start.
        learned.dateFirst = atStart == top;
    }
    return learned;
}

bool isYear(const QString &folderName)
{
    static const QRegularExpression span(QStringLiteral("^(19|20)\\d{2}[-\u2013](\\d{2}|(19|20)\\d{2})$"));
    // Four digits are judged by range alone, so "1099" is no year. Other names must be a span such
    // as "2023-24" or "2023-2024", with a hyphen or an en dash.
    if (folderName.size() == 4
        && std::all_of(folderName.cbegin(), folderName.cend(),
                       [](QChar character) { return character >= u'0' && character <= u'9'; })) {
        const int year = folderName.toInt();
        return year >= 1990 && year <= 2100;
    }
    return span.match(folderName).hasMatch();
}

std::optional<DocKind> kindFromName(const QString &fileName)
{
    // The signal words are read in the name's own form, so "w-2" and "e-ticket" can match.
    static const QList<MaskedWord<DocKind>> words = [] {
        QList<MaskedWord<DocKind>> table;
        for (const auto &[word, kind] : nameSignals()) {
            const QString normalized = QString(word).replace(u'-', u' ');
            table.append({normalized, characterMask(normalized), kind});
        }
        return table;
    }();
    return firstWordIn(normalizedName(fileName, true), words);
}

std::optional<QString> senderFromName(const QString &fileName)
{
    static const QList<MaskedWord<QString>> senders = [] {
        QList<MaskedWord<QString>> table;
        for (const QString &sender : DocumentUnderstanding::knownSenders()) {
            if (sender.size() > 3) {
                const QString lowerCased = sender.toLower();
                table.append({lowerCased, characterMask(lowerCased), sender});
            }
        }
        return table;
    }();
    // Dashes stay in the name because the senders in the table keep theirs. The value returned is
    // the sender's own spelling, not the lower-cased word.
    return firstWordIn(normalizedName(fileName, false), senders);
}

}
