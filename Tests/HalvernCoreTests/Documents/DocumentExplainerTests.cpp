/*
 * Pins down the sentences and symbols that explain builds from a document's facts, its library
 * item, an optional filing profile, a fixed time and a locale. The fixture starts as a proposed
 * bill; a test changes its fields and asks again, and each helper call runs explain afresh on the
 * fields as they stand at that moment. Values set earlier in a test stay in force for its later
 * expectations, so the order of assignments within a test matters.
 */
#include "HalvernCore/Documents/DocumentExplainer.h"

#include "LearnedRuleFixtures.h"
#include "QtPrinters.h"
#include "ScopedTimeZone.h"

#include <QDir>

#include <gtest/gtest.h>

using DocumentExplainer::explain;
using DocumentExplainer::Line;

namespace {

QString home(const QString &relative)
{
    return QDir::homePath() + u'/' + relative;
}

class Explanations : public ::testing::Test
{
protected:
    Explanations()
    {
        // The baseline is a bill at 0.9, above the 0.85 from which the wording is "Clearly".
        // Sender, dates, amount and proposed path are left unset, and the tests that need those
        // lines add them.
        facts.docKind = "bill";
        facts.confidence = 0.9;
        facts.status = FileFacts::Status::proposed;
        // The original path and the item's name agree on scan.pdf. The name tests later set them
        // apart to show which of the two a proposed name is compared with.
        facts.originalPath = home("Downloads/scan.pdf");
        item.fileName = "scan.pdf";
    }

    QList<Line> lines(const std::optional<FilingProfile> &profile = std::nullopt) const
    {
        // Time and locale are passed in rather than taken from the machine, so date texts and the
        // "has passed" remark come out the same wherever the tests run.
        return explain(facts, item, profile, now, QLocale(QLocale::English, QLocale::UnitedStates));
    }
    QStringList texts(const std::optional<FilingProfile> &profile = std::nullopt) const
    {
        QStringList result;
        for (const Line &line : lines(profile))
            result.append(line.text);
        return result;
    }
    // Returns the text of the first line with this symbol. Without a match the result is a null
    // QString, which compares equal to "", so an expectation of "" means that no such line was
    // written.
    QString lineWith(const QString &symbol, const std::optional<FilingProfile> &profile = std::nullopt) const
    {
        for (const Line &line : lines(profile)) {
            if (line.symbol == symbol)
                return line.text;
        }
        return QString();
    }

    ScopedTimeZone zone{"Europe/Lisbon"};
    FileFacts facts;
    Screenshot item;
    // Lisbon is on UTC in winter, so this moment is March 7 in local time as well, and the
    // expected dates need no shift.
    const QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC);
};

}

TEST_F(Explanations, saysLittleOfADocumentUnderReview)
{
    facts.status = FileFacts::Status::review;
    facts.docKind = "other";
    facts.sender = "Acme";
    facts.docDate = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC);

    // Comparing the whole list also proves what is missing: the kind is neither named nor guessed
    // while the document is under review.
    EXPECT_EQ(lines(), QList<Line>({{"questionmark.circle", "Not sure what this is, so it stays where it is."},
                                    {"building.2", "From Acme."},
                                    {"calendar", "Dated Mar 7, 2025."}}));

    facts.status = FileFacts::Status::left;
    EXPECT_EQ(lines().first(), (Line{"doc", "Nothing to read in this file, so it stays where it is."}));
    // The status decides this line, so a kind string that matches no known kind still gets the
    // "doc" symbol.
    facts.docKind = "no such kind";
    EXPECT_EQ(lines().first().symbol, "doc");
}

TEST_F(Explanations, saysHowSureItIs)
{
    // The limit is inclusive: 0.85 gives "Clearly", 0.849 gives "Looks like". The article follows
    // the kind's wording, as in "an ID" and "an invoice" against "a bill".
    const struct {
        const char *kind;
        double confidence;
        const char *text;
    } cases[] = {
        {"bill", 0.85, "Clearly a bill."},       {"bill", 0.849, "Looks like a bill."},
        {"identity", 0.9, "Clearly an ID."},     {"taxForm", 0.7, "Looks like a tax form."},
        {"invoice", 0.5, "Looks like an invoice."}, {"receipt", 1.0, "Clearly a receipt."},
    };
    for (const auto &testCase : cases) {
        facts.docKind = testCase.kind;
        facts.confidence = testCase.confidence;
        EXPECT_EQ(lines().first(), (Line{"doc.text.magnifyingglass", testCase.text})) << testCase.kind;
    }
}

TEST_F(Explanations, aKindThePersonChoseIsTheirsNotAGuess)
{
    // It takes both the tag and a confidence of exactly 1.0 to credit the person. The tag with 0.9
    // and 1.0 without the tag each fall back to the ordinary "Clearly".
    const struct {
        const char *name;
        QStringList tags;
        double confidence;
        const char *text;
    } cases[] = {
        {"relabelled", {"user-corrected"}, 1.0, "You said it is an invoice."},
        {"renamed only", {"user-corrected"}, 0.9, "Clearly an invoice."},
        {"sure on its own", {}, 1.0, "Clearly an invoice."},
    };
    for (const auto &testCase : cases) {
        facts.docKind = "invoice";
        facts.confidence = testCase.confidence;
        item.tags = testCase.tags;
        EXPECT_EQ(lines().first(), (Line{"doc.text.magnifyingglass", testCase.text})) << testCase.name;
    }
}

TEST_F(Explanations, showsTheTotalOnlyForPayslipsAndSpending)
{
    facts.amount = 1234.5;
    facts.currency = "EUR";
    EXPECT_EQ(lineWith("banknote"), QString::fromUtf8("Total €1,234.50."));
    facts.docKind = "payslip";
    // As a double this sum is slightly more than 0.3, so the test shows the total being rounded to
    // two places. Without a currency the number stands alone.
    facts.amount = 0.1 + 0.2;
    facts.currency = std::nullopt;
    EXPECT_EQ(lineWith("banknote"), "Total 0.30.");
    // Zero counts as no total, even for a payslip. Insurance gets no total below although its
    // amount is 640.
    facts.amount = 0;
    EXPECT_EQ(lineWith("banknote"), "");
    facts.docKind = "insurance";
    facts.amount = 640;
    EXPECT_EQ(lineWith("banknote"), "");
}

TEST_F(Explanations, tellsOfDueAndEndDates)
{
    facts.dueDate = now.addDays(-2);
    EXPECT_EQ(lineWith("bell"), "Due Mar 5, 2025. That date has passed.");
    facts.dueDate = now.addSecs(60);
    EXPECT_EQ(lineWith("bell"), "Due Mar 7, 2025.");
    // A due date equal to now has already passed, while one 60 seconds ahead has not.
    facts.dueDate = now;
    EXPECT_EQ(lineWith("bell"), "Due Mar 7, 2025. That date has passed.");
    facts.dueDate = now.addDays(-2);
    // A reminder takes the place of the "has passed" remark, although this date is two days old.
    facts.reminderID = "reminder-1";
    EXPECT_EQ(lineWith("bell"), "Due Mar 5, 2025. A reminder is set.");

    // 400 days before March 7, 2025 is February 1, 2024: 365 days lead to March 7, 2024 and 35
    // more cross the leap day.
    facts.expiresAt = now.addDays(-400);
    EXPECT_EQ(lineWith("hourglass"), "Ends Feb 1, 2024. A reminder is set.");
    // An end date gets no "has passed" remark once the reminder is gone, unlike a due date.
    facts.reminderID.reset();
    EXPECT_EQ(lineWith("hourglass"), "Ends Feb 1, 2024.");
}

TEST_F(Explanations, explainsTheDestination)
{
    facts.proposedPath = home("Documents/Filed/Finance/Bills/2025/Acme bill.pdf");
    EXPECT_EQ(lineWith("folder"), "Goes to ~/Documents/Filed/Finance/Bills/2025, the usual place for bills.");

    FilingProfile profile;
    // Neither rule's sender is set on the document, so what links a rule to the path here is its
    // folder.
    profile.rules = {makeRule(LearnedRule::Basis::sender, "Acme", home("Documents/Bank"), std::nullopt, 4),
                     makeRule(LearnedRule::Basis::sender, "Harbour", home("Documents/Landlord"), std::nullopt, 2, 1)};
    // "Bank statements" begins with the text "Bank" but is another folder, so the first rule must
    // not claim it. A plain prefix test on the path would.
    facts.proposedPath = home("Documents/Bank statements/a.pdf");
    EXPECT_EQ(lineWith("folder", profile), "Goes to ~/Documents/Bank statements, the usual place for bills.");
    // A subfolder such as 2024 still counts as the learned folder.
    facts.proposedPath = home("Documents/Landlord/2024/a.pdf");
    EXPECT_EQ(lineWith("folder.badge.person.crop", profile),
              "Goes to ~/Documents/Landlord/2024 because you moved one there before.");

    // Files the person moved outweigh files merely found there: with 12 kept and 3 moved, the
    // sentence speaks of the 3. A count of 0 moves reads the same as no count at all.
    const struct {
        LearnedRule learned;
        const char *reason;
    } reasons[] = {
        {makeRule(LearnedRule::Basis::kind, "bill", "/srv/papers", std::nullopt, 12, 3), "you moved 3 there before"},
        {makeRule(LearnedRule::Basis::kind, "bill", "/srv/papers", std::nullopt, 12), "you keep 12 bills there"},
        {makeRule(LearnedRule::Basis::kind, "bill", "/srv/papers", std::nullopt, 12, 0), "you keep 12 bills there"},
        {makeRule(LearnedRule::Basis::sender, "Acme", "/srv/papers", std::nullopt, 4), "you keep 4 files from Acme there"},
    };
    facts.proposedPath = "/srv/papers/a.pdf";
    for (const auto &testCase : reasons) {
        profile.rules = {testCase.learned};
        EXPECT_EQ(lineWith("folder.badge.person.crop", profile),
                  QStringLiteral("Goes to /srv/papers because %1.").arg(testCase.reason));
    }
}

TEST_F(Explanations, sendsDuplicatesToDuplicatesAndStillNamesThem)
{
    facts.proposedPath = home("Documents/Filed/Duplicates/scan.pdf");
    item.tags = {"duplicate"};

    const QList<Line> explained = lines();

    // The duplicate line stands second to last, where the destination would be explained, and the
    // name line still follows it.
    EXPECT_EQ(explained.at(explained.size() - 2),
              (Line{"square.on.square", "The same file is already in your library, so this copy goes to Duplicates. "
                                        "Nothing is deleted."}));
    EXPECT_EQ(explained.last(), (Line{"character.cursor.ibeam", "Keeps its own name, which already says what it is."}));
}

TEST_F(Explanations, explainsTheNameAndHowToUndo)
{
    facts.proposedPath = home("Documents/Filed/Finance/Bills/2025/Acme bill.pdf");
    // With no sender known, the proposed name is credited to the document's title. Setting the
    // sender below changes the reason, not the path.
    EXPECT_EQ(lineWith("character.cursor.ibeam"), "Named from the title on its first page.");
    facts.sender = "Acme";
    EXPECT_EQ(lineWith("character.cursor.ibeam"), "Named after who sent it and what it is.");
    // Before filing, the proposed name is compared with the item's current name, and equal names
    // mean it is kept.
    item.fileName = "Acme bill.pdf";
    EXPECT_EQ(lineWith("character.cursor.ibeam"), "Keeps its own name, which already says what it is.");
    EXPECT_EQ(lineWith("arrow.uturn.backward"), "");

    // Once filed, the comparison turns to the original path's scan.pdf. The item already carries
    // the new name here, so comparing with that would wrongly claim nothing was renamed.
    facts.status = FileFacts::Status::filed;
    const QList<Line> filed = lines();
    EXPECT_EQ(lineWith("character.cursor.ibeam"), "Named after who sent it and what it is.");
    EXPECT_EQ(filed.last(), (Line{"arrow.uturn.backward", "Undo puts it back as scan.pdf."}));

    facts.proposedPath = home("Documents/Filed/Finance/Bills/2025/scan.pdf");
    EXPECT_EQ(lineWith("character.cursor.ibeam"), "Keeps its own name, which already says what it is.");
    // Without a proposed path the folder and name lines vanish, but undo remains because it takes
    // its name from the original path.
    facts.proposedPath.reset();
    EXPECT_EQ(texts(), QStringList({"Clearly a bill.", "From Acme.", "Undo puts it back as scan.pdf."}));
}

TEST_F(Explanations, writesDatesInThePersonsLanguage)
{
    facts.docDate = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC);
    const QList<Line> german = explain(facts, item, std::nullopt, now, QLocale(QLocale::German, QLocale::Germany));
    // Index 0 is the kind line. The sentence itself stays English; the locale shapes the date
    // inside it.
    EXPECT_EQ(german.at(1).text, "Dated 7. März 2025.");
}
