/*
 * Checks the texts of a file row: the name shown, the detail line under it and the trailing text.
 * Rows are FactsRow values made with FactsRowBuilder, directly or through proposed() and filed().
 * The same row reads differently by the FilesPlace it is shown in, so detail takes the place along
 * with guesses, a reason and a fixed now. A nullopt detail means there is no line to show.
 */
#include "HalvernApp/Presentation/FileRowPresentation.h"

#include "FactsRowBuilder.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace FileRowPresentation;
using Status = FileFacts::Status;
using Kind = Trailing::Kind;

namespace {

// Due and end dates below are phrased against this moment, so changing it changes their expected
// texts.
const QDateTime now = utcAt(2025, 3, 14, 10, 30);

// Leaves the status at the builder's default. Passing nullopt makes a proposal that has no
// destination yet.
FactsRow proposed(const QString &fileName, const std::optional<QString> &proposedPath, DocKind kind = DocKind::bill)
{
    FactsRow row = FactsRowBuilder(fileName).kind(kind);
    row.facts.proposedPath = proposedPath;
    return row;
}

// Takes the file name from what follows the last slash; without a slash lastIndexOf gives -1 and
// the whole path is the name. The row counts as renamed when arrivedAs differs from that name.
FactsRow filed(const QString &path, DocKind kind, const QString &arrivedAs)
{
    FactsRow row = FactsRowBuilder(path.mid(path.lastIndexOf(u'/') + 1)).kind(kind).status(Status::filed);
    row.item.filePath = path;
    row.facts.originalPath = QStringLiteral("/home/ana/Downloads/") + arrivedAs;
    return row;
}

} // namespace

TEST(FileRowPresentation, aProposedDocumentShowsItsNewNameWhatItWasAndWhereItGoes)
{
    const FactsRow row = proposed("scan0001.pdf", "/home/ana/Documents/Invoices/2025/Water Bill.pdf");

    // The name comes from the end of the proposed path, while the detail line below takes the
    // file's present name.
    EXPECT_EQ(withoutExtension(shownName(row)), "Water Bill");
    EXPECT_EQ(detail(row, FilesPlace::ready(), {}, {}, now), "was scan0001.pdf");
    // A year folder is titled with its parent, so ".../Invoices/2025/" becomes "Invoices 2025".
    EXPECT_EQ(trailing(row), (Trailing{Kind::destination, "Invoices 2025"}));
}

TEST(FileRowPresentation, aProposalWithoutAPathShowsItsOwnNameTheKindAndTheAmount)
{
    FactsRow row = proposed("scan 3.pdf", std::nullopt, DocKind::receipt);
    row.facts.amount = 12.5;
    row.facts.currency = "EUR";

    EXPECT_EQ(withoutExtension(shownName(row)), "scan 3");
    // Without a proposed path the shown name is still the file's own, so there is no former name
    // and the detail falls back to the kind.
    EXPECT_FALSE(formerName(row));
    EXPECT_EQ(detail(row, FilesPlace::ready(), {}, {}, now), "Receipt");
    // The amount takes the place a destination would have; 12.5 is written with two decimals.
    EXPECT_EQ(trailing(row), (Trailing{Kind::amount, "€12.50"}));
}

TEST(FileRowPresentation, aFiledDocumentNeverRenamedShowsItsKindAndFolder)
{
    const FactsRow row = filed("/home/ana/Documents/Receipts/2025/Receipt.pdf", DocKind::receipt, "Receipt.pdf");

    // Only the name counts: the file moved from Downloads to Receipts/2025 but is still called
    // Receipt.pdf.
    EXPECT_FALSE(formerName(row));
    EXPECT_EQ(detail(row, FilesPlace::recent(), {}, {}, now), "Receipt \u00B7 Receipts 2025");
    const FactsRow renamed = filed("/home/ana/Documents/Receipts/2025/Receipt.pdf", DocKind::receipt, "IMG_1.pdf");
    // Once there is a former name, it replaces both the kind and the folder in the detail.
    EXPECT_EQ(detail(renamed, FilesPlace::all(), {}, {}, now), "was IMG_1.pdf");
}

TEST(FileRowPresentation, theAmountShowsOnlyWhenPositiveAndOfSpending)
{
    struct Case
    {
        DocKind kind;
        double amount;
        bool shown;
    };
    // Two conditions must both hold. The bill fails on its amount of 0 and the receipt on -4,
    // while the bank statement with 900 and the contract with 5 fail on their kind. A payslip does
    // show its amount.
    const Case cases[] = {
        {DocKind::invoice, 10, true},       {DocKind::payslip, 2000, true},        {DocKind::bill, 0, false},
        {DocKind::receipt, -4, false},      {DocKind::bankStatement, 900, false}, {DocKind::contract, 5, false},
    };
    for (const Case &test : cases) {
        FactsRow row = filed("/home/ana/Documents/a.pdf", test.kind, "a.pdf");
        row.facts.amount = test.amount;
        EXPECT_EQ(trailing(row).kind == Kind::amount, test.shown) << toRaw(test.kind).toStdString() << test.amount;
    }
    FactsRow unknownKind = filed("/home/ana/a.pdf", DocKind::invoice, "a.pdf");
    // The kind is stored as text, so it can hold a word that matches no DocKind. Such a row shows
    // no amount even at 3, and where() names the folder the file lies in.
    unknownKind.facts.docKind = "notAKind";
    unknownKind.facts.amount = 3;
    EXPECT_EQ(trailing(unknownKind).kind, Kind::none);
    EXPECT_EQ(where(unknownKind), "ana");
}

TEST(FileRowPresentation, aReviewRowHintsAtItsFirstGuessInLowerCase)
{
    const FactsRow row = FactsRowBuilder("x.pdf").status(Status::review);

    // Only the first guess is used; the bill after it leaves no trace. With an empty list the line
    // says so in general words.
    EXPECT_EQ(detail(row, FilesPlace::notSure(), {DocKind::bankStatement, DocKind::bill}, {}, now),
              "Maybe bank statement");
    EXPECT_EQ(detail(row, FilesPlace::notSure(), {}, {}, now), "Not sure what this is");
    EXPECT_EQ(trailing(row).kind, Kind::review);
}

TEST(FileRowPresentation, comingUpShowsTheDueDateBeforeTheEndDate)
{
    // Due at 9:00 on March 15 is 22.5 hours after now, less than a full day, yet reads "tomorrow".
    // The June end date is ignored while a due date exists.
    FactsRow both = FactsRowBuilder("bill.pdf").due(utcAt(2025, 3, 15, 9)).expires(utcAt(2025, 6, 1));
    const FactsRow expiring = FactsRowBuilder("id.pdf").expires(utcAt(2025, 3, 20));
    const FactsRow neither = FactsRowBuilder("none.pdf");

    EXPECT_EQ(detail(both, FilesPlace::comingUp(), {}, {}, now), "Due tomorrow");
    EXPECT_EQ(detail(expiring, FilesPlace::comingUp(), {}, {}, now), "Runs out in 6 days");
    EXPECT_FALSE(detail(neither, FilesPlace::comingUp(), {}, {}, now));
}

TEST(FileRowPresentation, cleanUpShowsTheReasonTheFolderItLiesInAndTheSize)
{
    // The builder puts a file in Downloads unless at() says otherwise, which is where the folder
    // in the detail comes from.
    const FactsRow row = FactsRowBuilder("copy.pdf").size(1'200'000);

    EXPECT_EQ(detail(row, FilesPlace::cleanUp(), {}, "Copy of Lease", now), "Copy of Lease \u00B7 Downloads \u00B7 1.2 MB");
    EXPECT_EQ(detail(row, FilesPlace::cleanUp(), {}, {}, now), "Downloads \u00B7 1.2 MB");
}

// A Clean Up row is about the file its actions reach: its name and folder as it lies now,
// never the name or folder it would be filed under.
TEST(FileRowPresentation, aCleanUpRowNamesTheFileWhereItLies)
{
    struct Case
    {
        const char *what;
        FactsRow row;
        QString name;
        QString folder;
    };
    // Each row separates one mix-up. The first has already moved, so its folder is Duplicates. The
    // second keeps its name in the proposal, so only the folder could go wrong. The third differs
    // from its proposal in both name and folder.
    const Case cases[] = {
        {"a copy filed into Duplicates",
         FactsRowBuilder("x").at("/home/ana/Documents/Filed/Duplicates/Acme invoice (1).pdf").status(Status::filed).size(1'200'000),
         "Acme invoice (1).pdf", "Duplicates"},
        {"a copy waiting to go to Duplicates",
         FactsRowBuilder("x").at("/home/ana/Downloads/Acme invoice (1).pdf")
             .proposed("/home/ana/Documents/Filed/Duplicates/Acme invoice (1).pdf").size(1'200'000),
         "Acme invoice (1).pdf", "Downloads"},
        {"a download waiting under a new name",
         FactsRowBuilder("x").at("/home/ana/Downloads/scan0001.pdf")
             .proposed("/home/ana/Documents/Filed/Invoices/2026/Acme invoice.pdf").size(1'200'000),
         "scan0001.pdf", "Downloads"},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(FileRowPresentation::shownName(testCase.row, FilesPlace::cleanUp()), testCase.name) << testCase.what;
        EXPECT_EQ(detail(testCase.row, FilesPlace::cleanUp(), {}, "Copy of Acme invoice", now),
                  "Copy of Acme invoice \u00B7 " + testCase.folder + " \u00B7 1.2 MB") << testCase.what;
        // Clean Up must not show a destination, even for the two rows that have a proposed path.
        EXPECT_EQ(FileRowPresentation::trailing(testCase.row, FilesPlace::cleanUp()).kind, Kind::none) << testCase.what;
    }
    // Elsewhere a waiting document still shows the name and folder it goes to.
    const FactsRow waiting = cases[2].row;
    // Relies on the third table entry being the download with a new name; reordering the table
    // breaks these two checks.
    EXPECT_EQ(FileRowPresentation::shownName(waiting, FilesPlace::ready()), "Acme invoice.pdf");
    EXPECT_EQ(FileRowPresentation::trailing(waiting, FilesPlace::ready()).text, "Invoices 2026");
}

TEST(FileRowPresentation, oddPathsAndNamesGiveNoFolderAndKeepTheName)
{
    EXPECT_EQ(trailing(proposed("a.pdf", "/")).kind, Kind::none);
    // The path ends in a slash, so there is no file name after the folder. No destination is made
    // of it, and where() falls back to the kind's label.
    EXPECT_EQ(trailing(proposed("a.pdf", "/home/ana/Invoices/")).kind, Kind::none);
    EXPECT_EQ(where(proposed("a.pdf", "/home/ana/Invoices/")), "Bill");
    EXPECT_EQ(withoutExtension("README"), "README");
    // A leading dot starts the name and not an extension, so nothing is cut.
    EXPECT_EQ(withoutExtension(".bashrc"), ".bashrc");
    // Only the last suffix goes.
    EXPECT_EQ(withoutExtension("a.tar.gz"), "a.tar");
    const QString longName = QString(300, u'x') + ".pdf";
    // Of 304 characters just the four of ".pdf" are cut; long names are not shortened here.
    EXPECT_EQ(withoutExtension(longName).size(), 300);
}
