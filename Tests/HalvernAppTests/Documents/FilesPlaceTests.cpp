/*
 * Pins down FilesPlace as a value: the title and symbol it shows, its equality and hash, and the
 * names it can be made from. A place is a case, such as kind or shots, with a Category as payload
 * in some cases, and both parts have to count wherever places serve as keys of a set or hash. The
 * last test looks at the place FilesNav holds as pending.
 */
#include "HalvernApp/Documents/FilesNav.h"
#include "HalvernApp/Documents/FilesPlace.h"

#include "QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// The texts are UTF-8 literals, turned into QString where they are compared.
struct PlaceCase
{
    FilesPlace place;
    const char *title;
    const char *symbol;
};

TEST(FilesPlace, givesEachPlaceItsTitleAndSymbol)
{
    // The same Category gives different texts as a kind and as screenshots: media is Photos &
    // Media in one and Media Screenshots in the other. The documentation and ui kinds share the
    // plain doc symbol, which their screenshot counterparts do not.
    const PlaceCase cases[] = {
        {FilesPlace::ready(), "Ready to File", "tray.full"},
        {FilesPlace::notSure(), "Not Sure", "questionmark.circle"},
        {FilesPlace::comingUp(), "Coming Up", "calendar"},
        {FilesPlace::cleanUp(), "Clean Up", "sparkles"},
        {FilesPlace::recent(), "Recently Filed", "clock.arrow.circlepath"},
        {FilesPlace::all(), "All Files", "doc.on.doc"},
        {FilesPlace::kind(Category::finance), "Finance", "creditcard"},
        {FilesPlace::kind(Category::travel), "Travel", "airplane"},
        {FilesPlace::kind(Category::identity), "IDs", "person.text.rectangle"},
        {FilesPlace::kind(Category::health), "Health", "cross.case"},
        {FilesPlace::kind(Category::work), "Work", "briefcase"},
        {FilesPlace::kind(Category::home), "Home", "house"},
        {FilesPlace::kind(Category::installer), "Installers", "shippingbox"},
        {FilesPlace::kind(Category::archive), "Archive", "archivebox"},
        {FilesPlace::kind(Category::media), "Photos & Media", "play.rectangle"},
        {FilesPlace::kind(Category::documentation), "Documentation", "doc"},
        {FilesPlace::kind(Category::ui), "Ui", "doc"},
        {FilesPlace::shots(), "Screenshots", "camera.viewfinder"},
        {FilesPlace::shots(Category::unknown), "Not sure Screenshots", "questionmark.circle"},
        {FilesPlace::shots(Category::code), "Code Screenshots", "chevron.left.forwardslash.chevron.right"},
        {FilesPlace::shots(Category::ui), "Interface Screenshots", "macwindow"},
        {FilesPlace::shots(Category::documentation), "Docs Screenshots", "book.fill"},
        {FilesPlace::shots(Category::identity), "IDs Screenshots", "person.text.rectangle.fill"},
        {FilesPlace::shots(Category::media), "Media Screenshots", "play.rectangle.fill"},
    };
    for (const PlaceCase &expected : cases) {
        EXPECT_EQ(expected.place.title(), QString::fromUtf8(expected.title));
        EXPECT_EQ(expected.place.symbol(), QString::fromUtf8(expected.symbol)) << expected.title;
    }
}

TEST(FilesPlace, comparesAndHashesByCaseAndPayload)
{
    // Screenshots without a category and screenshots of the unknown category are two places, so a
    // missing payload must not be stored or hashed as if it were unknown.
    EXPECT_NE(FilesPlace::shots(), FilesPlace::shots(Category::unknown));
    EXPECT_NE(qHash(FilesPlace::shots()), qHash(FilesPlace::shots(Category::unknown)));
    // Here the payload is equal and just the case differs, so a hash or comparison made from the
    // Category alone would take the two for one place.
    EXPECT_NE(FilesPlace::kind(Category::finance), FilesPlace::shots(Category::finance));
    EXPECT_NE(qHash(FilesPlace::kind(Category::finance)), qHash(FilesPlace::shots(Category::finance)));
    EXPECT_EQ(FilesPlace::kind(Category::finance), FilesPlace::kind(Category::finance));
    EXPECT_EQ(qHash(FilesPlace::shots(Category::code)), qHash(FilesPlace::shots(Category::code)));
    EXPECT_NE(FilesPlace::kind(Category::finance), FilesPlace::kind(Category::travel));

    QSet<FilesPlace> places{FilesPlace::ready(), FilesPlace::all(), FilesPlace::shots(),
                            FilesPlace::shots(Category::unknown), FilesPlace::kind(Category::home)};
    // Both inserts repeat places already in the set, so its size stays five. It would be six or
    // seven if equal places differed in hash or comparison.
    places.insert(FilesPlace::shots());
    places.insert(FilesPlace::kind(Category::home));
    EXPECT_EQ(places.size(), 5);
}

TEST(FilesPlace, understandsOnlyTheFourPlaceNames)
{
    EXPECT_EQ(FilesPlace::fromName("ready"), FilesPlace::ready());
    EXPECT_EQ(FilesPlace::fromName("cleanUp"), FilesPlace::cleanUp());
    EXPECT_EQ(FilesPlace::fromName("recent"), FilesPlace::recent());
    EXPECT_EQ(FilesPlace::fromName("screenshots"), FilesPlace::shots());
    // The match is exact: another capital or a trailing space is refused, a number is not taken as
    // an index, and real places such as all and comingUp cannot be reached by name.
    for (const char *name : {"all", "notSure", "Ready", "ready ", "", "3", "comingUp", "shots"})
        EXPECT_FALSE(FilesPlace::fromName(QString::fromLatin1(name))) << name;
}

TEST(FilesNav, startsWithNoPendingPlace)
{
    // The pending place is static and so shared by the whole process: this holds just as long as
    // no test run earlier leaves a place there.
    EXPECT_FALSE(FilesNav::pending.has_value());
}

}
