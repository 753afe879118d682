/*
 * Checks how DocumentsModel::group cuts a list of rows into titled sections, measured from a fixed
 * moment so that no result depends on the clock. The row helper builds a DocumentRow from a name
 * and its dates, group takes the rows with a place and a searching flag, and outline flattens the
 * sections into one string to compare. Rows keep the order they are given in: a section stands
 * where its first row stood, and later rows of the same title join it.
 */
#include "HalvernApp/Documents/DocumentsModel.h"

#include "QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// The expected titles are counted back from this day, so moving it changes them: age 6 is 8 March,
// age 7 is 7 March, age 29 is 13 February and age 30 is 12 February.
const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());

QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Without an updatedAt the facts take the creation date, so a row falls under the same title
// whichever of the two dates a place groups by. An invalid createdAt leaves both dates invalid,
// which is how the undated rows are made.
DocumentRow row(const QString &name, const QDateTime &createdAt, const QDateTime &updatedAt = {})
{
    FactsRow row;
    row.item.fileName = name;
    row.item.createdAt = createdAt;
    row.facts.uuid = row.item.uuid;
    row.facts.updatedAt = updatedAt.isValid() ? updatedAt : createdAt;
    return DocumentRow(row);
}

// "Title: name name | Title: name" for reading a grouping at a glance.
QString outline(const QList<DocumentsModel::Section> &sections)
{
    QStringList parts;
    for (const DocumentsModel::Section &section : sections) {
        QStringList names;
        for (const DocumentRow &row : section.rows)
            names.append(row->item.fileName);
        parts.append(section.title + QStringLiteral(": ") + names.join(u' '));
    }
    return parts.join(QStringLiteral(" | "));
}

TEST(DocumentsModel, listsTheDocumentLabelsThatHavePlaces)
{
    EXPECT_EQ(FilesPlace::kinds, (QList<Category>{Category::finance, Category::travel, Category::identity,
                                                      Category::health, Category::work, Category::home,
                                                      Category::installer, Category::media}));
}

TEST(DocumentsModel, groupsRowsByAgeInDays)
{
    // Ages are counted in calendar days, not in spans of 24 hours: yesterdayLate is under eleven
    // hours older than the fixed moment, yet belongs to Yesterday. A date still to come is put
    // under Today, and from 30 days on the month and year become the title.
    const DocumentRows rows = {
        row("future", at(2025, 3, 20)),
        row("todayEarly", at(2025, 3, 14, 0, 1)),
        row("yesterdayLate", at(2025, 3, 13, 23, 59)),
        row("age6", at(2025, 3, 8, 1)),
        row("age7", at(2025, 3, 7, 23)),
        row("age29", at(2025, 2, 13)),
        row("age30", at(2025, 2, 12)),
        row("march2024", at(2024, 3, 10)),
        row("march2023", at(2023, 3, 5)),
    };

    EXPECT_EQ(outline(DocumentsModel::group(rows, FilesPlace::all(), false, now)),
              QStringLiteral("Today: future todayEarly | Yesterday: yesterdayLate | Previous 7 Days: age6 | "
                             "Previous 30 Days: age7 age29 | February 2025: age30 | March 2024: march2024 | "
                             "March 2023: march2023"));
}

TEST(DocumentsModel, titlesEachRowByItsOwnDateWhateverTheOrder)
{
    // Neighbours on either side of every edge between titles, back and forth, so a title
    // carried over from the row before would show.
    const DocumentRows rows = {
        row("age30", at(2025, 2, 12, 23, 59)), row("age29", at(2025, 2, 13, 0, 0)),
        row("feb1", at(2025, 2, 1, 0, 0)),     row("jan31", at(2025, 1, 31, 23, 59)),
        row("age6", at(2025, 3, 8, 0, 0)),     row("age7", at(2025, 3, 7, 23, 59)),
        row("today", at(2025, 3, 14, 0, 0)),   row("yesterday", at(2025, 3, 13, 23, 59)),
        row("age2", at(2025, 3, 12, 23, 59)),  row("future", at(2026, 1, 1)),
        row("undated", QDateTime()),           row("feb12", at(2025, 2, 12, 0, 0)),
        row("dec2024", at(2024, 12, 31, 23, 59)), row("jan1", at(2025, 1, 1, 0, 0)),
    };

    // The rows feb1 and feb12 join the section age30 opened, although rows of other titles stand
    // between them. The undated row lands under Today, beside the future one.
    EXPECT_EQ(outline(DocumentsModel::group(rows, FilesPlace::all(), false, now)),
              QStringLiteral("February 2025: age30 feb1 feb12 | Previous 30 Days: age29 age7 | January 2025: jan31 jan1 | "
                             "Previous 7 Days: age6 age2 | Today: today future undated | Yesterday: yesterday | "
                             "December 2024: dec2024"));
}

TEST(DocumentsModel, groupsRecentlyFiledByWhenTheFactsWereWritten)
{
    // Created in June 2024 with facts written this morning, so the title shows which of the two
    // dates a place reads: Recently Filed goes by the facts, the other two by creation.
    const DocumentRows rows = {row("lastYearFiledToday", at(2024, 6, 2), at(2025, 3, 14, 9))};

    EXPECT_EQ(outline(DocumentsModel::group(rows, FilesPlace::recent(), false, now)),
              QStringLiteral("Today: lastYearFiledToday"));
    EXPECT_EQ(outline(DocumentsModel::group(rows, FilesPlace::all(), false, now)),
              QStringLiteral("June 2024: lastYearFiledToday"));
    EXPECT_EQ(outline(DocumentsModel::group(rows, FilesPlace::kind(Category::finance), false, now)),
              QStringLiteral("June 2024: lastYearFiledToday"));
}

TEST(DocumentsModel, givesOneUntitledSectionForSearchesAndUnorderedPlaces)
{
    const DocumentRows rows = {row("old", at(2023, 1, 1)), row("new", at(2025, 3, 14))};
    // A search takes the titles away even from places that otherwise have them, while the last
    // three places have none with no search running.
    const struct {
        FilesPlace place;
        bool searching;
    } cases[] = {
        {FilesPlace::all(), true},
        {FilesPlace::recent(), true},
        {FilesPlace::notSure(), false},
        {FilesPlace::comingUp(), false},
        {FilesPlace::cleanUp(), false},
    };
    for (const auto &entry : cases) {
        // An empty title leaves just the separator in front of the names, hence the leading colon
        // in the expected text.
        EXPECT_EQ(outline(DocumentsModel::group(rows, entry.place, entry.searching, now)), QStringLiteral(": old new"))
            << entry.place.title().toStdString();
        const QList<DocumentsModel::Section> empty = DocumentsModel::group({}, entry.place, entry.searching, now);
        // An untitled place gives its one section even without rows, unlike the titled places,
        // which give no section at all. The size is asserted first because calling first() on an
        // empty list is invalid.
        ASSERT_EQ(empty.size(), 1);
        EXPECT_TRUE(empty.first().title.isEmpty());
        EXPECT_TRUE(empty.first().rows.isEmpty());
    }
}

TEST(DocumentsModel, givesNoSectionsForAnEmptyPlace)
{
    EXPECT_TRUE(DocumentsModel::group({}, FilesPlace::all(), false, now).isEmpty());
    EXPECT_TRUE(DocumentsModel::group({}, FilesPlace::shots(), false, now).isEmpty());
    EXPECT_TRUE(DocumentsModel::group({}, FilesPlace::ready(), false, now).isEmpty());
}

TEST(DocumentsModel, gathersRowsOfOneTitleInTheSectionOpenedFirst)
{
    const DocumentRows rows = {row("a", at(2025, 3, 14)), row("b", at(2025, 3, 13)), row("c", at(2025, 3, 14)),
                                  row("undated", QDateTime())};

    // The row c comes after b opened Yesterday, yet goes back to Today instead of opening a second
    // section of that name.
    EXPECT_EQ(outline(DocumentsModel::group(rows, FilesPlace::ready(), false, now)),
              QStringLiteral("Today: a c undated | Yesterday: b"));
}

TEST(DocumentsModel, writesMonthsInThePersonsLocale)
{
    // The default locale belongs to the whole process, so it is set to US English again before the
    // assertions: an ASSERT that returned early would otherwise leave German month names to the
    // tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QList<DocumentsModel::Section> sections =
        DocumentsModel::group({row("old", at(2024, 3, 10))}, FilesPlace::all(), false, now);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections.first().title, QStringLiteral("März 2024"));
}

}
