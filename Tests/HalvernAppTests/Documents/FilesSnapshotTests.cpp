/*
 * Checks how FilesSnapshot::make sorts a library's rows into the list and count of each place, and
 * how it builds the text that searches read and the lookup by identifier. Rows come from
 * FactsRowBuilder, pass through the make helper with a fixed moment, and are compared by file name
 * in the order listed. A row can stand in several places at once, so the lists overlap and their
 * counts do not add up to the number of rows.
 */
#include "HalvernApp/Documents/FilesSnapshot.h"

#include "FactsRowBuilder.h"
#include "HalvernApp/Documents/DocumentsModel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;
using Status = FileFacts::Status;

const QDateTime now = utcAt(2025, 3, 14, 10, 30);

QStringList names(const DocumentRows &rows)
{
    QStringList names;
    for (const DocumentRow &row : rows)
        names.append(row->item.fileName);
    return names;
}

// Fills in what most tests here leave alone: nothing to undo and no installed apps. Tests about
// those two call FilesSnapshot::make themselves.
FilesSnapshot make(const QList<FactsRow> &rows)
{
    return FilesSnapshot::make(documentRows(rows), 0, false, now, {});
}

TEST(FilesSnapshot, listsEveryPlaceEvenWhenEmpty)
{
    const FilesSnapshot snapshot = FilesSnapshot::make(DocumentRows(), 0, true, now, {});

    // Fourteen is the six named places, Ready to File, Not Sure, Coming Up, Clean Up, Recently
    // Filed and All Files, and the eight labels of FilesPlace::kinds. The screenshot places are
    // not among them.
    EXPECT_EQ(FilesSnapshot::listKeys().size(), 14);
    EXPECT_EQ(snapshot.lists.size(), 14);
    EXPECT_EQ(snapshot.counts.size(), 14);
    for (const FilesPlace &place : FilesSnapshot::listKeys()) {
        EXPECT_TRUE(snapshot.lists.contains(place)) << place.title().toStdString();
        // The fallback of -1 keeps a missing count from passing as zero.
        EXPECT_EQ(snapshot.counts.value(place, -1), 0);
    }
    EXPECT_FALSE(snapshot.lists.contains(FilesPlace::shots()));
    EXPECT_TRUE(snapshot.searchText.isEmpty());
    EXPECT_TRUE(snapshot.byID.isEmpty());
    EXPECT_EQ(snapshot.filedEver, 0);
    EXPECT_TRUE(snapshot.canUndo);
}

TEST(FilesSnapshot, sortsByCreationKeepingTheLibrarysOrderForTies)
{
    const QList<FactsRow> rows = {
        FactsRowBuilder("older").created(utcAt(2025, 3, 1)).kind(DocKind::receipt),
        FactsRowBuilder("tieFirst").created(utcAt(2025, 3, 5)).kind(DocKind::receipt),
        FactsRowBuilder("tieSecond").created(utcAt(2025, 3, 5)).kind(DocKind::receipt),
        FactsRowBuilder("newest").created(utcAt(2025, 3, 9)).kind(DocKind::receipt),
    };
    const FilesSnapshot snapshot = make(rows);

    // Newest first, and the two rows of 5 March keep the order they came in. That needs a stable
    // sort, since an unstable one may swap equal dates from one run to the next.
    const QStringList expected{"newest", "tieFirst", "tieSecond", "older"};
    EXPECT_EQ(names(snapshot.lists[FilesPlace::all()]), expected);
    EXPECT_EQ(names(snapshot.lists[FilesPlace::ready()]), expected);
    EXPECT_EQ(names(snapshot.lists[FilesPlace::kind(Category::finance)]), expected);
}

TEST(FilesSnapshot, putsEachStatusInItsPlaces)
{
    // The rows left and leftCopy share the hash h, so the second counts as a copy. The other
    // fields place one row in several lists: filed also has a due date, and left also has an
    // expiry date.
    const QList<FactsRow> rows = {
        FactsRowBuilder("proposed").status(Status::proposed).kind(DocKind::bill),
        FactsRowBuilder("review").status(Status::review),
        FactsRowBuilder("left").status(Status::left).kind(DocKind::insurance).expires(utcAt(2025, 4, 1)).hash("h"),
        FactsRowBuilder("leftCopy").status(Status::left).kind(DocKind::insurance).hash("h"),
        FactsRowBuilder("filed").status(Status::filed).kind(DocKind::contract).due(utcAt(2025, 3, 15)),
    };
    const FilesSnapshot snapshot = make(rows);

    EXPECT_EQ(names(snapshot.lists[FilesPlace::ready()]), QStringList{"proposed"});
    EXPECT_EQ(names(snapshot.lists[FilesPlace::notSure()]), QStringList{"review"});
    EXPECT_EQ(names(snapshot.lists[FilesPlace::recent()]), QStringList{"filed"});
    // The soonest date comes first, whether it is a due date or an expiry date: filed is due on 15
    // March, left expires on 1 April.
    EXPECT_EQ(names(snapshot.lists[FilesPlace::comingUp()]), (QStringList{"filed", "left"}));
    // A document left where it is stays out of Ready to File but is still listed under All Files
    // and its kind.
    EXPECT_TRUE(names(snapshot.lists[FilesPlace::all()]).contains("left"));
    EXPECT_TRUE(names(snapshot.lists[FilesPlace::kind(Category::finance)]).contains("left"));
    EXPECT_EQ(names(snapshot.lists[FilesPlace::cleanUp()]), QStringList{"leftCopy"});
    EXPECT_EQ(snapshot.counts[FilesPlace::all()], 5);
    EXPECT_EQ(snapshot.counts[FilesPlace::kind(Category::work)], 1);
}

TEST(FilesSnapshot, letsADueDateDecideWhatIsComingUp)
{
    // The limit is the start of the current day, not the moment itself: 00:05 today has passed by
    // 10:30 and still counts, 23:59 yesterday does not. A due date outranks an expiry date, so the
    // row due last week stays out although it expires next year.
    const QList<FactsRow> rows = {
        FactsRowBuilder("expiresNextMonth").expires(utcAt(2025, 4, 14)),
        FactsRowBuilder("dueEarlierToday").due(utcAt(2025, 3, 14, 0, 5)),
        FactsRowBuilder("dueLateYesterday").due(utcAt(2025, 3, 13, 23, 59)),
        FactsRowBuilder("dueLastWeekExpiresNextYear").due(utcAt(2025, 3, 7)).expires(utcAt(2026, 3, 1)),
        FactsRowBuilder("dueTomorrow").due(utcAt(2025, 3, 15)),
        FactsRowBuilder("neither"),
    };
    const FilesSnapshot snapshot = make(rows);

    EXPECT_EQ(names(snapshot.lists[FilesPlace::comingUp()]),
              (QStringList{"dueEarlierToday", "dueTomorrow", "expiresNextMonth"}));
}

TEST(FilesSnapshot, ordersRecentlyFiledByWhenTheFactsWereWritten)
{
    // The dates of creation and of the facts run in opposite orders here, so sorting by the wrong
    // one would turn the expected list round.
    const QList<FactsRow> rows = {
        FactsRowBuilder("filedLastWeek").status(Status::filed).created(utcAt(2025, 3, 10)).updated(utcAt(2025, 3, 7)),
        FactsRowBuilder("filedToday").status(Status::filed).created(utcAt(2024, 1, 1)).updated(utcAt(2025, 3, 14)),
    };
    EXPECT_EQ(names(make(rows).lists[FilesPlace::recent()]), (QStringList{"filedToday", "filedLastWeek"}));
}

TEST(FilesSnapshot, keepsArchiveAndScreenshotLabelsToAllFiles)
{
    // Neither archive nor code is among FilesPlace::kinds, so these rows have no list of their own
    // kind, and All Files is what keeps them reachable.
    const QList<FactsRow> rows = {FactsRowBuilder("old.zip").kind(DocKind::archive),
                                  FactsRowBuilder("odd").label(Category::code)};
    const FilesSnapshot snapshot = make(rows);

    EXPECT_EQ(snapshot.counts[FilesPlace::all()], 2);
    for (Category label : FilesPlace::kinds)
        EXPECT_EQ(snapshot.counts[FilesPlace::kind(label)], 0);
}

TEST(FilesSnapshot, ranksSearchByNameSenderKindWordAndText)
{
    const FactsRow lease = FactsRowBuilder("Lease.pdf").kind(DocKind::contract).sender("Acme Homes").text("Rent ABC");
    const FactsRow statement = FactsRowBuilder("Feb.pdf").kind(DocKind::bankStatement);
    const FactsRow unknownKind = FactsRowBuilder("X.pdf").docKindText("poster");
    const FactsRow id = FactsRowBuilder("P.pdf").kind(DocKind::identity);
    const FilesSnapshot snapshot = make({lease, statement, unknownKind, id});

    // Four parts in lower case, each on its own line: name, sender, word for the kind, text.
    EXPECT_EQ(snapshot.searchText[lease.id()], QStringLiteral("lease.pdf\nacme homes\ncontract\nrent abc"));
    // An absent sender or text leaves its line empty instead of dropping it, so the kind is still
    // the third line.
    EXPECT_EQ(snapshot.searchText[statement.id()], QStringLiteral("feb.pdf\n\nstatement\n"));
    // A kind text that is not known is searched as other, not by the word that was stored.
    EXPECT_EQ(snapshot.searchText[unknownKind.id()], QStringLiteral("x.pdf\n\nother\n"));
    EXPECT_EQ(snapshot.searchText[id.id()], QStringLiteral("p.pdf\n\nid\n"));
}

TEST(FilesSnapshot, cutsTheTextWithoutSplittingACharacter)
{
    // This character takes two UTF-16 units, a surrogate pair. After limit minus one letters, a
    // cut exactly at the limit would fall between the two halves.
    const QString emoji = QStringLiteral("\U0001F600");
    const FactsRow row = FactsRowBuilder("long.pdf").text(QString(FilesSnapshot::searchTextLimit - 1, u'a') + emoji + "tail");
    const QString text = FilesSnapshot::searchTextOf(row);
    // The text is the last part and holds no line break in these samples, so what follows the last
    // break is the text alone.
    const QString searched = text.mid(text.lastIndexOf(u'\n') + 1);

    // The cut moves back by one unit, giving up the whole pair rather than keeping half of it.
    EXPECT_EQ(searched, QString(FilesSnapshot::searchTextLimit - 1, u'a'));

    // With no pair at the cut, the full limit is used.
    const FactsRow exact = FactsRowBuilder("exact.pdf").text(QString(FilesSnapshot::searchTextLimit + 10, u'b'));
    const QString exactText = FilesSnapshot::searchTextOf(exact);
    EXPECT_EQ(exactText.mid(exactText.lastIndexOf(u'\n') + 1).size(), FilesSnapshot::searchTextLimit);
}

TEST(FilesSnapshot, letsTheLaterRowWinForOneIdentifier)
{
    FactsRow first = FactsRowBuilder("first.pdf");
    FactsRow second = FactsRowBuilder("second.pdf");
    // Only the facts take the first row's uuid, while the item keeps its own, so the lookup below
    // holds only if rows are keyed by their facts.
    second.facts.uuid = first.facts.uuid;
    EXPECT_EQ(make({first, second}).byID[first.id()]->item.fileName, QStringLiteral("second.pdf"));
}


}

namespace {

// One place for one file: an installer of something installed waits in Clean Up, and File
// All, which files Ready to File, never files it away.
TEST(FilesSnapshot, keepsAnInstallerOfSomethingInstalledOutOfReadyToFile)
{
    const FactsRow installed = FactsRowBuilder("PhotoMixer-2.4.AppImage").kind(DocKind::installer)
                                   .proposed("/home/ana/Documents/Filed/Installers/PhotoMixer-2.4.AppImage");
    const FactsRow notInstalled = FactsRowBuilder("Sketcher-1.0.AppImage").kind(DocKind::installer)
                                      .proposed("/home/ana/Documents/Filed/Installers/Sketcher-1.0.AppImage");
    const FactsRow bill = FactsRowBuilder("bill.pdf").kind(DocKind::bill);
    // The app is known as Photo Mixer with a space, the file as PhotoMixer-2.4.AppImage, so the
    // match has to get past the space, the version and the extension.
    InstalledApps::Map apps{{InstalledApps::key("Photo Mixer"), "Photo Mixer"}};

    const FilesSnapshot snapshot = FilesSnapshot::make(documentRows({installed, notInstalled, bill}), 0, false, now, apps);

    EXPECT_EQ(names(snapshot.lists[FilesPlace::cleanUp()]), QStringList{"PhotoMixer-2.4.AppImage"});
    // The installer without a matching app stays ready like any other document, so it is the
    // installed app that moves a file to Clean Up and not the installer kind.
    EXPECT_EQ(names(snapshot.lists[FilesPlace::ready()]), (QStringList{"Sketcher-1.0.AppImage", "bill.pdf"}));
    EXPECT_EQ(snapshot.counts[FilesPlace::ready()], 2);
}

}
