/*
 * Tests the learner's parts one by one, without a library or a profile file. The walk turns a
 * folder tree into samples, each a path with perhaps a kind, a sender and the id of a moved
 * document; learn turns samples into rules and a naming style. The walk tests build real files
 * through Tree, while the rule tests make up samples whose paths need not exist. The name readers,
 * the year check and the style finder are also called directly, with values on both sides of their
 * limits.
 */
#include "HalvernCore/Services/Learning/SystemLearner.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

using namespace SystemLearner;

namespace {

// A tree of files below one root; paths are relative to it.
class Tree
{
public:
    QString root() const { return m_folder.path(); }
    QString path(const QString &relative) const { return m_folder.filePath(relative); }
    QString add(const QString &relative, const QByteArray &contents = "x") const
    {
        return m_folder.write(relative, contents);
    }
    void addFolder(const QString &relative) const { QDir().mkpath(path(relative)); }

    // Walks the whole tree as a single root; the default limit is far above what these tests
    // create, so it doesn't cut a walk short.
    QList<Sample> collect(const QStringList &excluding = {}, const QHash<QString, KnownFile> &known = {},
                          const QList<FiledFile> &moved = {}, qsizetype maxFiles = 20000) const
    {
        return SystemLearner::collect({root()}, excluding, known, moved, maxFiles);
    }

    // The sampled paths below the root, sorted (listing order is the file system's).
    QStringList sampled(const QList<Sample> &samples) const
    {
        QStringList paths;
        for (const Sample &sample : samples)
            paths.append(QDir(root()).relativeFilePath(sample.path));
        paths.sort();
        return paths;
    }
    QStringList sampled() const { return sampled(collect()); }

private:
    TestFolder m_folder;
};

// A moved sample gets a fresh id, since having an id is what marks it as moved and raises its
// weight.
Sample sample(const QString &path, std::optional<DocKind> kind, std::optional<QString> sender = std::nullopt,
              bool moved = false)
{
    return Sample{path, kind, std::move(sender), moved ? std::optional(QUuid::createUuid()) : std::nullopt};
}

// The files are numbered from 0, and their names hint at no kind or sender, so what is learned
// comes from the arguments.
QList<Sample> repeated(int count, const QString &folder, std::optional<DocKind> kind,
                       std::optional<QString> sender = std::nullopt)
{
    QList<Sample> samples;
    for (int index = 0; index < count; ++index)
        samples.append(sample(folder + QStringLiteral("/file %1.pdf").arg(index), kind, sender));
    return samples;
}

// Gives nullopt when no rule has the id, which lets tests check for a rule's absence as well as
// its content.
std::optional<LearnedRule> ruleWithId(const FilingProfile &profile, const QString &id)
{
    for (const LearnedRule &rule : profile.rules) {
        if (rule.id() == id)
            return rule;
    }
    return std::nullopt;
}

}

// A file directly in the root is passed over, and so is one six folders down, while five folders
// is still within reach. Music, archives, screenshots and hidden names are left out too.
TEST(SystemLearnerWalk, samplesFilesBelowTheRootDownToFiveFolders)
{
    const Tree tree;
    tree.add("top.pdf");
    tree.add("a/one.pdf");
    tree.add("a/b/c/d/e/five.pdf");
    tree.add("a/b/c/d/e/f/six.pdf");
    tree.add("a/notes.txt");
    tree.add("a/table.csv");
    tree.add("a/photo.jpg");
    tree.add("a/song.mp3");
    tree.add("a/setup.zip");
    tree.add("a/Screenshot 2024-05-01.png");
    tree.add("a/.hidden.pdf");
    tree.add(".hidden/inside.pdf");

    EXPECT_EQ(tree.sampled(), QStringList({"a/b/c/d/e/five.pdf", "a/notes.txt", "a/one.pdf", "a/photo.jpg",
                                           "a/table.csv"}));
}

TEST(SystemLearnerWalk, skipsProjectsToolFoldersExcludedPathsAndLinks)
{
    const Tree tree;
    // A project marker in the root itself must not stop the walk; in a folder below it, as in web,
    // it rules out that folder and what lies beneath.
    tree.add("package.json");
    tree.add("kept/bill.pdf");
    tree.add("web/package.json");
    tree.add("web/bill.pdf");
    tree.add("web/docs/bill.pdf");
    tree.add("java/pom.xml");
    tree.add("java/bill.pdf");
    tree.add("repo/.git/HEAD");
    tree.add("repo/bill.pdf");
    tree.add("deps/node_modules/bill.pdf");
    tree.add("mac/Library/bill.pdf");
    tree.add("Filed/bill.pdf");
    tree.add("Filed/sub/bill.pdf");
    // An excluded path covers whole folder names, so excluding Filed must not take Filed2 with it.
    tree.add("Filed2/bill.pdf");
    tree.add("elsewhere/bill.pdf");
    // The links sit in a folder that is walked, so following one would show up as an extra path
    // under kept, and the last one would lead the walk round in a circle.
    QFile::link(tree.path("elsewhere"), tree.path("kept/linked folder"));
    QFile::link(tree.path("elsewhere/bill.pdf"), tree.path("kept/linked.pdf"));
    QFile::link(tree.path("kept"), tree.path("kept/loop"));

    // The trailing slash on the second path checks that an exclusion works with or without one.
    const auto samples = tree.collect({tree.path("Filed"), tree.path("elsewhere") + "/"});

    EXPECT_EQ(tree.sampled(samples), QStringList({"Filed2/bill.pdf", "kept/bill.pdf"}));
}

TEST(SystemLearnerWalk, passesOverNamesThatAreNotText)
{
    const Tree tree;
    tree.add("a/plain.pdf");
    // The byte 0xFF can't occur in UTF-8, so the file is made with the system call rather than
    // through a QString path.
    const QByteArray badName = QFile::encodeName(tree.path("a")) + "/bad\xff name.pdf";
    const int descriptor = ::open(badName.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);

    const QStringList sampled = tree.sampled();
    // Qt cannot remove what it cannot name.
    ::unlink(badName.constData());

    EXPECT_EQ(sampled, QStringList({"a/plain.pdf"}));
}

TEST(SystemLearnerWalk, readsNothingFromAFileOrAMissingRoot)
{
    const Tree tree;
    tree.add("open/bill.pdf");

    EXPECT_TRUE(SystemLearner::collect({tree.path("open/bill.pdf"), tree.path("gone")}, {}, {}, {}, 100).isEmpty());
}

TEST(SystemLearnerWalk, countsAFolderItCannotReadAsEmpty)
{
    // Permissions don't hold the superuser back, so the locked folder would be read and the
    // expectation would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    const Tree tree;
    tree.add("locked/inner/bill.pdf");
    tree.add("open/bill.pdf");
    const auto everything = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Without the read and execute bits the folder can be neither listed nor entered.
    QFile::setPermissions(tree.path("locked"), QFileDevice::WriteOwner);

    const QStringList sampled = tree.sampled();
    // Restored before the check, so that the tree can be deleted whether or not the check passes.
    QFile::setPermissions(tree.path("locked"), everything);

    EXPECT_EQ(sampled, QStringList({"open/bill.pdf"}));
}

// A moved document's facts come first, then those of a file known at that path, and the name is
// read last. The moved match needs both name and size: "12345" has the 5 bytes recorded for scan
// 12.pdf, while scan 7.pdf has 3 bytes against 99 and falls back to its known facts.
TEST(SystemLearnerWalk, takesKindAndSenderFromMovedKnownOrNamedFiles)
{
    const Tree tree;
    const QString moved = tree.add("Home/Landlord/scan 12.pdf", "12345");
    const QString resized = tree.add("Home/Other/scan 7.pdf", "123");
    const QString knownOther = tree.add("Home/Other/letter from Acme.pdf");
    const QString movedOther = tree.add("Home/Other/misc.pdf", "1234");
    const QString named = tree.add("Home/Shopping/amazon_order_march invoice.pdf");

    const FiledFile landlord{QUuid::createUuid(), "scan 12.pdf", 5, DocKind::letter, "Harbour Lettings"};
    const FiledFile otherSize{QUuid::createUuid(), "scan 7.pdf", 99, DocKind::bill, "Acme"};
    const FiledFile unsure{QUuid::createUuid(), "misc.pdf", 4, DocKind::other, std::nullopt};
    const QHash<QString, KnownFile> known{
        {resized, {DocKind::receipt, "Corner Shop"}},
        {knownOther, {DocKind::other, "Acme"}},
    };

    const auto samples = tree.collect({}, known, {otherSize, landlord, unsure});

    const auto find = [&](const QString &path) {
        return *std::find_if(samples.cbegin(), samples.cend(), [&](const Sample &s) { return s.path == path; });
    };
    EXPECT_EQ(find(moved), (Sample{moved, DocKind::letter, "Harbour Lettings", landlord.uuid}));
    EXPECT_EQ(find(moved).weight(), 3);
    EXPECT_EQ(find(resized), (Sample{resized, DocKind::receipt, "Corner Shop", std::nullopt}));
    EXPECT_EQ(find(resized).weight(), 1);
    // A known kind of `other` becomes no kind, and the word "letter" in the name doesn't fill the
    // gap. The moved file below does keep `other`.
    EXPECT_EQ(find(knownOther), (Sample{knownOther, std::nullopt, "Acme", std::nullopt}));
    EXPECT_EQ(find(movedOther), (Sample{movedOther, DocKind::other, std::nullopt, unsure.uuid}));
    EXPECT_EQ(find(named), (Sample{named, DocKind::invoice, "Amazon", std::nullopt}));
}

// The limit of 2 is checked between folders, not between files: the folder already begun gives all
// 5 files, and the second root is never read.
TEST(SystemLearnerWalk, stopsBeforeTheNextFolderOnceItHasEnough)
{
    const Tree first;
    for (int index = 0; index < 5; ++index)
        first.add(QStringLiteral("only/file %1.pdf").arg(index));
    const Tree second;
    second.add("a/file.pdf");

    const auto samples = SystemLearner::collect({first.root(), second.root()}, {}, {}, {}, 2);

    EXPECT_EQ(samples.size(), 5);
}

TEST(SystemLearnerRules, needsAClearMajorityForARule)
{
    const QString acme = QStringLiteral("Acme");
    // Three of five bills, 60 percent, lie in one folder, which is enough for a rule. Its evidence
    // counts those three and not the two elsewhere.
    QList<Sample> samples = repeated(3, "/d/Acme", DocKind::bill, acme) + repeated(2, "/d/Misc", DocKind::bill, acme);
    auto profile = learn(samples, {"/d"});
    const auto senderRule = ruleWithId(profile, "sender:acme");
    ASSERT_TRUE(senderRule.has_value());
    EXPECT_EQ(senderRule->folder, "/d/Acme");
    EXPECT_EQ(senderRule->evidence, 3);
    EXPECT_EQ(senderRule->kind, DocKind::bill);
    EXPECT_EQ(senderRule->examples, QStringList({"file 0.pdf", "file 1.pdf", "file 2.pdf"}));
    EXPECT_EQ(senderRule->moves, std::nullopt);
    EXPECT_EQ(ruleWithId(profile, "kind:bill")->evidence, 3);
    EXPECT_EQ(profile.filesSeen, 5);
    EXPECT_EQ(profile.roots, QStringList({"/d"}));
    EXPECT_EQ(profile.version, FilingProfile::currentVersion);

    // An even split of two against two is no majority, so neither the sender nor the kind gets a
    // rule.
    profile = learn(repeated(2, "/d/Acme", DocKind::bill, acme) + repeated(2, "/d/Misc", DocKind::bill, acme), {});
    EXPECT_TRUE(profile.rules.isEmpty());

    // Two files that agree are too few for a kind rule, although two are enough for the sender
    // rule below.
    profile = learn(repeated(2, "/d/Bills", DocKind::bill), {});
    EXPECT_EQ(ruleWithId(profile, "kind:bill"), std::nullopt);
    profile = learn(repeated(2, "/d/Acme", std::nullopt, acme), {});
    EXPECT_EQ(ruleWithId(profile, "sender:acme")->kind, std::nullopt);

    // Mixed kinds give a sender rule without a kind.
    profile = learn({sample("/d/Acme/a.pdf", DocKind::bill, acme), sample("/d/Acme/b.pdf", DocKind::receipt, acme)},
                    {});
    EXPECT_EQ(ruleWithId(profile, "sender:acme")->kind, std::nullopt);
}

// The moved letter weighs 3 against 1 for the other, so Landlord holds 3 of 4 and wins the kind
// rule, where two ordinary files would not have been enough. Evidence still counts files, so it is
// 1 and not 3.
TEST(SystemLearnerRules, countsAMovedDocumentThreeTimes)
{
    const auto profile =
        learn({sample("/d/Landlord/letter.pdf", DocKind::letter, "Harbour Lettings", true),
               sample("/d/Other/letter.pdf", DocKind::letter, std::nullopt)},
              {});

    const auto senderRule = ruleWithId(profile, "sender:harbour lettings");
    ASSERT_TRUE(senderRule.has_value());
    EXPECT_EQ(senderRule->moves, 1);
    EXPECT_EQ(senderRule->evidence, 1);
    const auto kindRule = ruleWithId(profile, "kind:letter");
    ASSERT_TRUE(kindRule.has_value());
    EXPECT_EQ(kindRule->folder, "/d/Landlord");
    EXPECT_EQ(profile.rules.first().basis, LearnedRule::Basis::sender);
}

TEST(SystemLearnerRules, dividesByYearWhenMostFilesLieInYearFolders)
{
    // Two of four files lie in year folders, and exactly half is not enough. Adding the one in
    // 2023-24 makes it three of five.
    QList<Sample> half{sample("/d/Pay/2023/a.pdf", DocKind::payslip), sample("/d/Pay/2024/b.pdf", DocKind::payslip),
                       sample("/d/Pay/c.pdf", DocKind::payslip), sample("/d/Pay/d.pdf", DocKind::payslip)};
    EXPECT_FALSE(ruleWithId(learn(half, {}), "kind:payslip")->byYear);
    half.append(sample("/d/Pay/2023-24/e.pdf", DocKind::payslip));
    const auto rule = ruleWithId(learn(half, {}), "kind:payslip");
    EXPECT_TRUE(rule->byYear);
    // The year folder is taken off before folders are compared, so all five files count for
    // /d/Pay.
    EXPECT_EQ(rule->folder, "/d/Pay");
    EXPECT_EQ(rule->evidence, 5);
}

TEST(SystemLearnerRules, ordersSenderRulesFirstThenByEvidence)
{
    // The samples come in the reverse of the expected order. Beta with 2 files still goes ahead of
    // the bills with 5, because evidence decides only within each group.
    const auto profile = learn(repeated(3, "/d/Receipts", DocKind::receipt) + repeated(5, "/d/Bills", DocKind::bill)
                                   + repeated(2, "/d/Beta", std::nullopt, QStringLiteral("Beta"))
                                   + repeated(4, "/d/Alpha", std::nullopt, QStringLiteral("Alpha")),
                               {});
    QStringList ids;
    for (const LearnedRule &rule : profile.rules)
        ids.append(rule.id());
    EXPECT_EQ(ids, QStringList({"sender:alpha", "sender:beta", "kind:bill", "kind:receipt"}));
}

TEST(SystemLearnerRules, knowsYearFolders)
{
    // A lone year counts from 1990 to 2100, while a span may begin as early as 1900. Spans may use
    // a hyphen or an en dash and a short or full second year.
    for (const char *name : {"2024", "1990", "2100", "2023-24", "2019\u20132020", "1900-01"})
        EXPECT_TRUE(isYear(QString::fromUtf8(name))) << name;
    // The whole name must be the year: a prefix, a sign, spaces round the hyphen, a one-digit
    // second year and full-width digits all fail.
    for (const char *name : {"1989", "2101", "FY2024", "1899-1900", "2023-2", "+202", "２０２４", "2023 - 24"})
        EXPECT_FALSE(isYear(QString::fromUtf8(name))) << name;
}

TEST(SystemLearnerRules, readsKindsAndSendersFromNames)
{
    // Words may be split by spaces, hyphens or underscores but must match whole, so "billing" is
    // no bill. When two kinds fit, their place in the name doesn't decide: invoice wins although
    // receipt comes first.
    const struct {
        const char *name;
        std::optional<DocKind> kind;
    } kinds[] = {
        {"Pay_Slip March.pdf", DocKind::payslip},
        {"receipt and invoice.pdf", DocKind::invoice},
        {"w-2 2024.pdf", DocKind::taxForm},
        {"e-ticket.pdf", DocKind::ticket},
        {"Lease-Agreement.docx", DocKind::contract},
        {"billing.pdf", std::nullopt},
        {"holiday.jpg", std::nullopt},
    };
    for (const auto &testCase : kinds)
        EXPECT_EQ(kindFromName(testCase.name), testCase.kind) << testCase.name;

    // The sender comes back in its usual spelling, whatever case or separators the file name uses.
    EXPECT_EQ(senderFromName("amazon_order_march.pdf"), "Amazon");
    EXPECT_EQ(senderFromName("Bank of America statement.pdf"), "Bank of America");
    EXPECT_EQ(senderFromName("t-mobile bill.pdf"), "T-Mobile");
    // "amazonia" shows that part of a word doesn't count, and the three short names give no sender
    // even as whole words.
    for (const char *name : {"BT bill.pdf", "KLM ticket.pdf", "amazonia.pdf", "jio.pdf"})
        EXPECT_EQ(senderFromName(name), std::nullopt) << name;
}

TEST(SystemLearnerStyle, needsTwentyMultiWordNamesAPersonWrote)
{
    QStringList names;
    for (int index = 0; index < 19; ++index)
        names.append(QStringLiteral("acme_bill_%1").arg(QChar(u'a' + index)));
    // None of these six counts towards the twenty, so 25 names still leave 19 that do, one short
    // of a learned style.
    names += {"Scan 0001", "IMG_4412", "invoice-88213", "DSC_1234", "3fa85f64 notes", "single"};
    EXPECT_EQ(style(names), NamingStyle());

    names.append("acme_bill_extra");
    const NamingStyle learned = style(names);
    EXPECT_EQ(learned.separator, "_");
    EXPECT_TRUE(learned.lowercase);
}

TEST(SystemLearnerStyle, findsTheDateHabit)
{
    // Makes 21 names and puts the date pattern on the first `dated` of them; the rest stay plain.
    const auto names = [](int dated, const char *format) {
        QStringList list;
        for (int index = 0; index < 21; ++index) {
            const QString words = QStringLiteral("Acme bill %1").arg(QChar(u'a' + index));
            list.append(index < dated ? QString::fromLatin1(format).arg(words) : words);
        }
        return list;
    };
    // A date habit needs more than half the names: 10 of 21 is too few, and 11 of 21 is enough.
    EXPECT_EQ(style(names(10, "2024-05-01 %1")).dateFormat, std::nullopt);
    const NamingStyle first = style(names(11, "2024-05-01 %1"));
    EXPECT_EQ(first.dateFormat, "yyyy-MM-dd");
    EXPECT_TRUE(first.dateFirst);
    const NamingStyle last = style(names(11, "%1 2024-05-01"));
    EXPECT_EQ(last.dateFormat, "yyyy-MM-dd");
    EXPECT_FALSE(last.dateFirst);
    EXPECT_EQ(style(names(11, "%1 01-05-2024")).dateFormat, "dd-MM-yyyy");

    // As many day-first dates as year-first ones at the start: day first wins the tie.
    QStringList tie = names(0, "");
    // Each of these eleven names now carries both dates, so the two formats are found equally
    // often.
    for (int index = 0; index < 11; ++index)
        tie[index] = QStringLiteral("2024-05-01 ") + tie[index] + QStringLiteral(" 01-05-2024");
    // Position and format are settled apart: the format that wins stands at the end of these
    // names, yet dateFirst is true.
    const NamingStyle tied = style(tie);
    EXPECT_EQ(tied.dateFormat, "dd-MM-yyyy");
    EXPECT_TRUE(tied.dateFirst);
}

TEST(SystemLearnerStyle, keepsALearnedSeparatorOnlyWhenFolderNamesAgree)
{
    // Twenty files are just enough for a style, and they are dealt out over the folders in turn,
    // so each folder name appears.
    const auto samplesIn = [](const QStringList &folders) {
        QList<Sample> samples;
        for (int index = 0; index < 20; ++index)
            samples.append(sample(QStringLiteral("/d/%1/acme_bill_%2.pdf").arg(folders[index % folders.size()])
                                      .arg(QChar(u'a' + index)),
                                  std::nullopt));
        return samples;
    };
    // Misc is one word and shows no separator, which leaves two telling folder names, one fewer
    // than needed. With three or more, at least half must agree: two of four keeps the underscore,
    // one of three falls back to a space.
    EXPECT_EQ(learn(samplesIn({"tax_forms", "bank_papers", "Misc"}), {}).style.separator, " ");
    EXPECT_EQ(learn(samplesIn({"tax_forms", "bank_papers", "old_bills"}), {}).style.separator, "_");
    EXPECT_EQ(learn(samplesIn({"tax_forms", "bank_papers", "old bills", "new bills"}), {}).style.separator, "_");
    EXPECT_EQ(learn(samplesIn({"tax_forms", "old bills", "new bills"}), {}).style.separator, " ");
}

TEST(SystemLearnerRules, learnsNothingFromNothing)
{
    const FilingProfile profile = learn({}, {});
    EXPECT_TRUE(profile.rules.isEmpty());
    EXPECT_EQ(profile.filesSeen, 0);
    EXPECT_EQ(profile.style, NamingStyle());
    // The time is stamped by learn itself, so the check allows a few seconds instead of asking for
    // an exact match.
    EXPECT_LE(qAbs(profile.learnedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
}
