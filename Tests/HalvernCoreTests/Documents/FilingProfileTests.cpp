/*
 * Follows learned filing rules from a value in memory to a file on disk. A FilingProfile is
 * written as JSON, read back strictly and asked for the folder of a document, and its rules and
 * naming style produce titles and file names. FilingProfileStore then keeps one profile in memory,
 * saves it, and sets a damaged file aside. The store tests that touch files each work in a folder
 * of their own, and sampleProfile() is the value most of them expect back.
 */
#include "HalvernCore/Documents/FilingProfile.h"

#include "HalvernCore/Documents/FilingProfileStore.h"
#include "CapturedLog.h"
#include "LearnedRuleFixtures.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "QtPrinters.h"
#include "ScopedTimeZone.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The first rule fills the optional fields. learnedAt is in UTC and whole seconds, the form the
// file holds, so that it comes back exactly equal.
FilingProfile sampleProfile()
{
    FilingProfile profile;
    LearnedRule sender = makeRule(LearnedRule::Basis::sender, "Acme", "/home/t/Documents/Acme", DocKind::bill);
    sender.byYear = true;
    sender.moves = 2;
    sender.examples = {"Acme bill 2024-01.pdf", "Acme bill 2024-02.pdf"};
    profile.rules = {sender, makeRule(LearnedRule::Basis::kind, "payslip", "/home/t/Documents/Pay", DocKind::payslip)};
    profile.style.separator = "_";
    profile.style.dateFormat = "yyyy-MM-dd";
    profile.style.dateFirst = true;
    profile.learnedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 15, 30), Qt::UTC);
    profile.filesSeen = 42;
    profile.roots = {"/home/t/Documents", "/home/t/Desktop"};
    return profile;
}

// A file that cannot be opened reads as empty, so a missing file fails the comparison with the
// expected bytes.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces every occurrence in a copy. If the pattern is not found the data stays valid, so a
// refusal case whose pattern no longer fits the JSON layout fails instead of passing unnoticed.
QByteArray withReplaced(const QByteArray &data, const char *from, const char *to)
{
    QByteArray changed = data;
    changed.replace(from, to);
    return changed;
}

// The default confidence is high enough for a rule to apply; the folder test shows that 0.69 is
// not.
DocumentFacts facts(DocKind kind, std::optional<QString> sender, double confidence = 0.9)
{
    DocumentFacts facts;
    facts.kind = kind;
    facts.sender = std::move(sender);
    facts.confidence = confidence;
    return facts;
}

}

TEST(FilingProfile, writesTheFileFormAndReadsItBack)
{
    const FilingProfile profile = sampleProfile();
    const QByteArray data = profile.toFileData();

    // Slashes are written escaped, as \/, and patterns that search the file's text must be spelled
    // the same way.
    EXPECT_TRUE(data.contains("\"folder\": \"\\/home\\/t\\/Documents\\/Acme\"")) << data.toStdString();
    EXPECT_TRUE(data.contains("\"learnedAt\": \"2025-03-07T09:15:30Z\""));
    EXPECT_TRUE(data.contains("\"version\": 3"));
    // A value that is not set is left out altogether, not written as null.
    EXPECT_FALSE(data.contains("\"moves\": null"));
    // Keys are in alphabetical order, at the top level and inside a rule.
    EXPECT_LT(data.indexOf("\"filesSeen\""), data.indexOf("\"learnedAt\""));
    EXPECT_LT(data.indexOf("\"basis\""), data.indexOf("\"byYear\""));
    EXPECT_TRUE(data.contains('\n'));
    EXPECT_EQ(FilingProfile::fromFileData(data), profile);

    FilingProfile bare;
    bare.learnedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // A new profile carries version 3 by default, so it has to be cleared for the key to disappear
    // from the file.
    bare.version.reset();
    bare.rules = {makeRule(LearnedRule::Basis::sender, "Acme", "/x")};
    const QByteArray bareData = bare.toFileData();
    for (const char *absent : {"\"version\"", "\"moves\"", "\"kind\"", "\"dateFormat\""})
        EXPECT_FALSE(bareData.contains(absent)) << absent;
    EXPECT_EQ(FilingProfile::fromFileData(bareData), bare);
    // A file without a version reads back as having none; the default of 3 is not filled in.
    EXPECT_EQ(FilingProfile::fromFileData(bareData)->version, std::nullopt);
}

TEST(FilingProfile, refusesAFileThatIsNotAWholeProfile)
{
    const QByteArray good = sampleProfile().toFileData();
    // From the third case on, each entry makes one change to a good file, so the refusal can only
    // come from that change. The last adds 16 MiB of spaces, which JSON permits, so its size alone
    // is the reason.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"not JSON", "{\"rules\": ["},
        {"an array", "[]"},
        {"rule without examples", withReplaced(good, "\"examples\"", "\"samples\"")},
        {"rule without key", withReplaced(good, "\"key\"", "\"keys\"")},
        {"unknown basis", withReplaced(good, "\"basis\": \"kind\"", "\"basis\": \"folder\"")},
        {"unknown kind", withReplaced(good, "\"kind\": \"payslip\"", "\"kind\": \"paycheck\"")},
        {"wrong type", withReplaced(good, "\"filesSeen\": 42", "\"filesSeen\": \"42\"")},
        {"fractional count", withReplaced(good, "\"filesSeen\": 42", "\"filesSeen\": 42.5")},
        {"date with fraction", withReplaced(good, "09:15:30Z", "09:15:30.250Z")},
        {"date with offset", withReplaced(good, "09:15:30Z", "09:15:30+01:00")},
        {"impossible date", withReplaced(good, "2025-03-07", "2025-02-30")},
        {"relative folder", withReplaced(good, "\"\\/home\\/t\\/Documents\\/Pay\"", "\"Pay\"")},
        {"missing style", withReplaced(good, "\"style\"", "\"styles\"")},
        {"too big", good + QByteArray(16 * 1024 * 1024, ' ')},
    };
    // Reading is all or nothing: one faulty rule refuses the whole profile rather than being
    // dropped from it.
    for (const auto &testCase : cases)
        EXPECT_EQ(FilingProfile::fromFileData(testCase.data), std::nullopt) << testCase.name;

    // An unknown key is the exception: it is ignored and the rest is read as usual.
    EXPECT_EQ(FilingProfile::fromFileData(withReplaced(good, "\"roots\"", "\"extra\": 1, \"roots\"")), sampleProfile());
}

TEST(FilingProfile, findsTheLearnedFolder)
{
    // The year folder depends on the local day, so the zone is fixed for this test and does not
    // come from the machine.
    const ScopedTimeZone zone("America/Los_Angeles");
    FilingProfile profile;
    LearnedRule receipts = makeRule(LearnedRule::Basis::kind, "receipt", "/d/Receipts", DocKind::receipt);
    receipts.byYear = true;
    // Rules are tried in order and the first that fits wins. Sender names match in any letter
    // case, and a sender rule without a kind fits every kind that is filed. The third rule can
    // therefore never be reached, since the second takes everything it would.
    profile.rules = {makeRule(LearnedRule::Basis::sender, "ACME Bank", "/d/Acme bills", DocKind::bill),
                     makeRule(LearnedRule::Basis::sender, "acme bank", "/d/Acme other"),
                     makeRule(LearnedRule::Basis::sender, "ACME BANK", "/d/Never"),
                     receipts,
                     makeRule(LearnedRule::Basis::kind, "bankstatement", "/d/Lowercase key")};
    // Late on New Year's Eve in California is already the next year in UTC.
    const QDateTime lateOnNewYearsEve(QDate(2025, 1, 1), QTime(6, 30), Qt::UTC);

    // Reduces the answer to its folder. The profile is captured by reference, so the rule put in
    // front further down is seen as well.
    const auto destination = [&](const DocumentFacts &document) -> std::optional<QString> {
        const auto found = profile.destination(document, lateOnNewYearsEve);
        return found ? std::optional(found->folder) : std::nullopt;
    };
    EXPECT_EQ(destination(facts(DocKind::bill, "Acme bank")), "/d/Acme bills");
    // The first sender rule is for bills only, so the receipt goes to the second. A fitting sender
    // comes before the rule for receipts.
    EXPECT_EQ(destination(facts(DocKind::receipt, "Acme bank")), "/d/Acme other");
    // 06:30 UTC on 1 January 2025 is 22:30 on 31 December 2024 in this zone, so the year folder is
    // 2024.
    EXPECT_EQ(destination(facts(DocKind::receipt, "Someone")), "/d/Receipts/2024");
    EXPECT_EQ(destination(facts(DocKind::receipt, std::nullopt)), "/d/Receipts/2024");
    // Unlike senders, the key of a kind rule must match in case: "bankstatement" is not
    // bankStatement.
    EXPECT_EQ(destination(facts(DocKind::bankStatement, std::nullopt)), std::nullopt);
    EXPECT_EQ(destination(facts(DocKind::bill, "Acme bank", 0.69)), std::nullopt);
    // A document of kind other is not filed by its sender, however high its confidence.
    EXPECT_EQ(destination(facts(DocKind::other, "Acme bank", 1.0)), std::nullopt);
    // Every comparison with NaN is false, so a check that only asked whether the confidence is
    // below the limit would let it through.
    EXPECT_EQ(destination(facts(DocKind::bill, "Acme bank", std::nan(""))), std::nullopt);
    EXPECT_EQ(profile.destination(facts(DocKind::bill, "Acme bank"), lateOnNewYearsEve)->rule, profile.rules[0]);

    // Placed in front, the rule without a kind now wins over the one made for bills: position
    // decides, not how exact a rule is.
    profile.rules.prepend(makeRule(LearnedRule::Basis::sender, "Acme Bank", "/d/First"));
    EXPECT_EQ(destination(facts(DocKind::bill, "Acme bank")), "/d/First");
}

TEST(LearnedRule, namesItselfForTheSettingsWindow)
{
    // The id lowers the key's case while the title keeps a sender's spelling. A kind key that
    // names no known kind is titled "Other", and a sender rule without a kind becomes "Files from"
    // its sender.
    const struct {
        LearnedRule::Basis basis;
        const char *key;
        std::optional<DocKind> kind;
        const char *id;
        const char *title;
    } cases[] = {
        {LearnedRule::Basis::kind, "payslip", DocKind::payslip, "kind:payslip", "Payslips"},
        {LearnedRule::Basis::kind, "bankStatement", DocKind::bankStatement, "kind:bankstatement", "Statements"},
        {LearnedRule::Basis::kind, "paycheck", std::nullopt, "kind:paycheck", "Other"},
        {LearnedRule::Basis::sender, "Acme", DocKind::taxForm, "sender:acme", "Acme tax forms"},
        {LearnedRule::Basis::sender, "Acme GmbH", DocKind::identity, "sender:acme gmbh", "Acme GmbH IDs"},
        {LearnedRule::Basis::sender, "Acme", std::nullopt, "sender:acme", "Files from Acme"},
    };
    for (const auto &testCase : cases) {
        const LearnedRule learned = makeRule(testCase.basis, testCase.key, "/x", testCase.kind);
        EXPECT_EQ(learned.id(), testCase.id);
        EXPECT_EQ(learned.title(), testCase.title);
    }
}

TEST(NamingStyle, shapesNamesAndShowsAnExample)
{
    NamingStyle style;
    // A style with nothing set leaves the name exactly as it was.
    EXPECT_EQ(style.apply("Acme Bank statement 2024-05-01.PDF"), "Acme Bank statement 2024-05-01.PDF");
    EXPECT_EQ(style.example(), "Uber receipt $23.40");

    style.separator = "_";
    style.lowercase = true;
    // Only spaces become the separator, so the hyphens in the date stay. Lower case stops at the
    // extension, which remains PDF.
    EXPECT_EQ(style.apply("Acme Bank statement 2024-05-01.PDF"), "acme_bank_statement_2024-05-01.PDF");
    EXPECT_EQ(style.apply("Notes From Call"), "notes_from_call");
    EXPECT_EQ(style.example(), "uber_receipt_$23.40");

    style.separator = "-";
    style.lowercase = false;
    EXPECT_EQ(style.example(), "Uber-receipt-$23.40");
}

TEST(FilingProfileStore, readsAgainUntilAProfileIsCached)
{
    const TestFolder folder;
    FilingProfileStore store(folder.filePath("Tallowin/filing-profile.json"));
    // A failed read is not remembered. The same store first finds no file, then an unreadable one,
    // and still picks up the good profile written afterwards.
    EXPECT_EQ(store.current(), std::nullopt);

    folder.write("Tallowin/filing-profile.json", "not a profile");
    EXPECT_EQ(store.current(), std::nullopt);

    folder.write("Tallowin/filing-profile.json", sampleProfile().toFileData());
    EXPECT_EQ(store.current(), sampleProfile());

    // Once cached, the file is not read again.
    folder.write("Tallowin/filing-profile.json", FilingProfile().toFileData());
    EXPECT_EQ(store.current(), sampleProfile());
}

TEST(FilingProfileStore, keepsADamagedFileAsideBeforeASaveCouldWriteOverIt)
{
    const QByteArray whole = sampleProfile().toFileData();
    // The damage ranges from broken JSON to well-formed JSON with a kind that does not exist. All
    // of it must be kept, since the user may still want the rules.
    const struct
    {
        const char *name;
        QByteArray damaged;
    } cases[] = {
        { "cut short", whole.left(whole.size() / 2) },
        { "a kind no document has", withReplaced(whole, "\"payslip\"", "\"horoscope\"") },
        { "zeroed", QByteArray(whole.size(), '\0') },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TestFolder folder;
        folder.write("Tallowin/filing-profile.json", testCase.damaged);
        FilingProfileStore store(folder.filePath("Tallowin/filing-profile.json"));
        CapturedLog log;

        EXPECT_EQ(store.current(), std::nullopt);

        // The name ends in a part that varies, hence the pattern. Exactly one match means the file
        // was set aside once.
        const QStringList aside = QDir(folder.filePath("Tallowin")).entryList({ "filing-profile.json.unreadable-*" });
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(contentsOf(folder.filePath("Tallowin/" + aside[0])), testCase.damaged);
        EXPECT_EQ(log.matching(aside[0]).size(), 1);

        store.save(FilingProfile());
        // The save writes to the usual path and must leave the kept copy byte for byte as it was.
        EXPECT_EQ(contentsOf(folder.filePath("Tallowin/" + aside[0])), testCase.damaged);
        // A new store has nothing in memory, so this reads what the save put on disk.
        EXPECT_EQ(FilingProfileStore(store.filePath()).current(), FilingProfile());
    }
}

TEST(FilingProfileStore, tellsOnceThatTheProfileDidNotReadAndWhereItIsKept)
{
    const TestFolder folder;
    folder.write("Tallowin/filing-profile.json", "{ not a profile");
    FilingProfileStore store(folder.filePath("Tallowin/filing-profile.json"));
    QVariantList told;
    QObject context;
    NotificationCenter::shared().observe(Notifications::filingProfileUnreadable, &context,
        [&told](const QVariant &aside) { told.append(aside); });

    // Asking repeatedly must not repeat the message or make further copies.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(store.current(), std::nullopt);

    // qWaitFor runs the event loop while it waits, so a message posted through it can arrive. Two
    // seconds is the limit, not the usual wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 2000));
    QTest::qWait(100); // ample for a second post to arrive, were there one
    EXPECT_EQ(told.size(), 1);
    const QStringList aside = QDir(folder.filePath("Tallowin")).entryList({ "filing-profile.json.unreadable-*" });
    ASSERT_EQ(aside.size(), 1);
    // The message carries the full path of the kept copy, not just its name.
    EXPECT_EQ(told[0].toString(), folder.filePath("Tallowin/" + aside[0]));
}

TEST(FilingProfileStore, savesAtomicallyForTheOwnerOnly)
{
    const TestFolder folder;
    const QString path = folder.filePath("Library/Tallowin/filing-profile.json");
    FilingProfileStore store(path);
    store.save(sampleProfile());

    // Every permission bit of the group and of others. A result of 0 after masking means that
    // nobody but the owner has any access.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, 0);
    // The folder that save creates is held to the same rule as the file.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & others, 0);
    EXPECT_TRUE(QFileInfo(path).permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(FilingProfile::fromFileData(file.readAll()), sampleProfile());
    // A second store has to read the file, so this does not merely repeat what the first one has
    // in memory.
    EXPECT_EQ(FilingProfileStore(path).current(), sampleProfile());
}

TEST(FilingProfileStore, keepsASavedProfileWhenTheFileCannotBeWritten)
{
    const TestFolder folder;
    // A plain file stands where a folder is needed, so neither the folder nor the profile below it
    // can be created.
    folder.write("blocked", "a file where the folder should be");
    FilingProfileStore store(folder.filePath("blocked/Tallowin/filing-profile.json"));

    store.save(sampleProfile());

    // The failed write is not reported to the caller; the profile stays in use from memory for as
    // long as the store lives.
    EXPECT_EQ(store.current(), sampleProfile());
    EXPECT_FALSE(QFileInfo::exists(store.filePath()));
}

TEST(FilingProfileStore, servesManyThreadsAtOnce)
{
    const TestFolder folder;
    FilingProfileStore store(folder.filePath("Tallowin/filing-profile.json"));
    std::atomic<int> wrongReads = 0;
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index) {
        threads.emplace_back([&, index] {
            for (int round = 0; round < 40; ++round) {
                FilingProfile profile = sampleProfile();
                // The number is different in every round of every thread: thread 3 in round 8
                // gives 3008. With 40 rounds the ranges cannot overlap, so the last check can tell
                // which save it is looking at.
                profile.filesSeen = index * 1000 + round;
                // Each thread saves in rounds 0, 4 and so on up to 36, ten times in all, and reads
                // in every round, so 80 saves mix with 320 reads.
                if (round % 4 == 0)
                    store.save(profile);
                const auto read = store.current();
                // The rules are the same in every profile saved, so a differing list would mean a
                // read caught a profile half replaced.
                if (read && read->rules != sampleProfile().rules)
                    ++wrongReads;
            }
        });
    }
    // The threads use locals of this test by reference, so they must all end before the results
    // are read.
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(wrongReads, 0);
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // File and memory must agree on the last save. If writing the file and replacing the cached
    // profile could be ordered differently between two threads, filesSeen would differ here.
    EXPECT_EQ(FilingProfile::fromFileData(file.readAll()), store.current());
}

TEST(FilingProfile, livesInTheLibraryFolder)
{
    EXPECT_EQ(FilingProfile::fileURL(), DataFolder::library() + "/filing-profile.json");
    // The shared store is asked only for its path, so this test neither loads nor saves the
    // profile kept there.
    EXPECT_EQ(FilingProfileStore::shared().filePath(), FilingProfile::fileURL());
}
