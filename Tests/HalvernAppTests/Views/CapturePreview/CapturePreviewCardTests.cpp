/*
 * Drives a CapturePreviewCard through its widgets and checks what it shows and which services it
 * calls. Each test builds a CardWorld, makes a record, and hands both to a card; clicks then
 * travel through the card's model to the fake actions or to the relabel service, which log them.
 * Relabelling and thumbnail decoding finish later than the call that starts them, so tests wait
 * before reading their results. Most records name paths where no file is made, and only the drag
 * and thumbnail tests use a real folder.
 */
#include "HalvernApp/Views/CapturePreview/CapturePreviewCard.h"

#include "FakeAppActions.h"
#include "SettledPreviews.h"
#include "FakePreviewTimers.h"
#include "PreviewFixtures.h"
#include "TestEnvironment.h"
#include "HalvernApp/Views/CapturePreview/CardThumbnail.h"
#include "HalvernApp/Views/PagePreview.h"

#include "QtPrinters.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// The services hold a pointer to this world, so it must outlive the card. The tests declare the
// world first, which destroys the card before it.
struct CardWorld
{
    std::shared_ptr<FakePreviewTimers> timers = std::make_shared<FakePreviewTimers>();
    FakeAppActions actions;
    QList<Category> relabels;

    CaptureCardModel::Services services()
    {
        CaptureCardModel::Services services;
        // Logs the label and returns a changed copy with the suggestion cleared. The input record
        // stays as it was, so the card can show a new label only by taking up the returned one.
        services.relabel = [this](const Screenshot &record, Category label) {
            relabels.append(label);
            Screenshot updated = record;
            updated.category = label;
            updated.suggestedCategory.reset();
            return updated;
        };
        services.redact = [](const QString &) { return std::optional<Redactor::Redaction>(); };
        services.reveal = [](const QString &) {};
        services.actions = [this]() -> AppActions * { return &actions; };
        services.timers = timers;
        return services;
    }
};

// Takes the file name from the path text alone and creates nothing on disk. Without a label the
// category is unknown, which the card words as "Not sure" unless there is a suggestion.
Screenshot record(const QString &path, Category label = Category::unknown)
{
    Screenshot record;
    record.filePath = path;
    record.fileName = QFileInfo(path).fileName();
    record.category = label;
    return record;
}

TEST(CapturePreviewCard, showsEachFormOfTheLabelLine)
{
    Screenshot suggested = record("/shots/a.png");
    suggested.suggestedCategory = Category::documentation;
    // A suggestion leaves the category unknown, so the first case has a Yes button but no dot; a
    // settled category such as code has the dot and no Yes button.
    const struct
    {
        const char *name;
        Screenshot screenshot;
        QString label;
        bool dot;
        bool yes;
        QString menu;
    } cases[] = {
        {"suggested", suggested, "Maybe Docs?", false, true, "Other"},
        {"unsure", record("/shots/b.png"), "Not sure", false, false, "Label\u2026"},
        {"code", record("/shots/c.png", Category::code), "Code", true, false, "Change"},
    };
    for (const auto &entry : cases) {
        CardWorld world;
        CapturePreviewCard card(entry.screenshot, world.services());

        EXPECT_EQ(card.labelText(), entry.label) << entry.name;
        EXPECT_EQ(card.showsDot(), entry.dot) << entry.name;
        EXPECT_EQ(card.yesButton() != nullptr, entry.yes) << entry.name;
        EXPECT_EQ(card.labelMenuButton()->text(), entry.menu) << entry.name;
        EXPECT_EQ(card.labelMenuButton()->menu()->actions().size(), 12) << entry.name;
    }
}

// Titles drop the extension and prefer the suggested name: scan0042.pdf with the suggestion "Acme
// Invoice 4711.pdf" shows "Acme Invoice 4711", while notes.pdf, which has none, shows "notes". The
// ending of the label line follows the filing state: organized gives "Filed", a suggested name
// alone "Ready to file", and neither "Not filed".
TEST(CapturePreviewCard, aDocumentShowsTheNameItIsOrWillBeFiledUnderAndNoLabelMenu)
{
    Screenshot proposed = record("/home/me/Downloads/scan0042.pdf", Category::finance);
    proposed.subcategory = QStringLiteral("invoice");
    proposed.mimeType = QStringLiteral("application/pdf");
    proposed.suggestedName = QStringLiteral("Acme Invoice 4711.pdf");
    Screenshot filed = proposed;
    filed.filePath = QStringLiteral("/home/me/Documents/Filed/Money/Invoices/Acme Invoice 4711.pdf");
    filed.fileName = QFileInfo(filed.filePath).fileName();
    filed.isOrganized = true;
    Screenshot left = record("/home/me/Downloads/notes.pdf");
    left.subcategory = QStringLiteral("other");
    left.mimeType = QStringLiteral("application/pdf");
    Screenshot photo = record("/home/me/Desktop/IMG_2041.jpg", Category::finance);
    photo.subcategory = QStringLiteral("receipt");
    // The image type is what sets this case apart: it is a document with a kind and a suggested
    // name, yet it keeps the thumbnail and the two picture copy buttons that the PDFs lose.
    photo.mimeType = QStringLiteral("image/jpeg");
    photo.suggestedName = QStringLiteral("Cafe Receipt.jpg");
    const struct
    {
        const char *name;
        Screenshot screenshot;
        QString title;
        QString label;
        bool dot;
        bool pictureCopies;
    } cases[] = {
        {"proposed", proposed, "Acme Invoice 4711", "Invoice \u00B7 Ready to file", true, false},
        {"filed", filed, "Acme Invoice 4711", "Invoice \u00B7 Filed", true, false},
        {"left", left, "notes", "Not sure \u00B7 Not filed", false, false},
        {"photo", photo, "Cafe Receipt", "Receipt \u00B7 Ready to file", true, true},
    };
    for (const auto &entry : cases) {
        // A new world for each case keeps the relabel log empty at the start, so an entry in it
        // could come only from this card.
        CardWorld world;
        CapturePreviewCard card(entry.screenshot, world.services());

        EXPECT_EQ(card.titleText(), entry.title) << entry.name;
        EXPECT_EQ(card.labelText(), entry.label) << entry.name;
        EXPECT_EQ(card.showsDot(), entry.dot) << entry.name;
        EXPECT_FALSE(card.yesButton()) << entry.name;
        EXPECT_TRUE(card.labelMenuButton()->isHidden()) << entry.name;
        EXPECT_EQ(!card.actionButtons().at(0)->isHidden(), entry.pictureCopies) << entry.name;
        EXPECT_EQ(!card.actionButtons().at(1)->isHidden(), entry.pictureCopies) << entry.name;
        EXPECT_FALSE(card.actionButtons().at(2)->isHidden()) << entry.name;
        EXPECT_FALSE(card.actionButtons().at(3)->isHidden()) << entry.name;

        EXPECT_EQ(card.page() != nullptr, !entry.pictureCopies) << entry.name << ": a page stands for no picture";
        EXPECT_EQ(card.thumbnail()->isHidden(), !entry.pictureCopies) << entry.name;

        card.model().relabel(Category::code);
        EXPECT_TRUE(world.relabels.isEmpty()) << entry.name << ": a document's label changes through its kind";
    }

    CardWorld world;
    CapturePreviewCard card(proposed, world.services());
    QSignalSpy closed(&card, &CapturePreviewCard::closeRequested);
    QTest::mouseClick(card.page(), Qt::LeftButton);
    // The whole call list is compared, so opening the main window as well, as a screenshot's
    // thumbnail does, would fail here.
    EXPECT_EQ(world.actions.calls, QStringList{"openFiles"});
    EXPECT_EQ(closed.count(), 1);
}

TEST(CapturePreviewCard, yesAndTheMenuRelabelAndTheLineFollows)
{
    CardWorld world;
    Screenshot suggested = record("/shots/a.png");
    suggested.suggestedCategory = Category::documentation;
    CapturePreviewCard card(suggested, world.services());

    QTest::mouseClick(card.yesButton(), Qt::LeftButton);
    // The relabel may still be running when the click returns, so the label, dot and note are read
    // only once the model says it has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.model().relabelling(); }, 5000));
    EXPECT_EQ(world.relabels, QList<Category>{Category::documentation});
    EXPECT_EQ(card.labelText(), "Docs");
    EXPECT_TRUE(card.showsDot());
    EXPECT_FALSE(card.yesButton());
    EXPECT_EQ(card.labelMenuButton()->text(), "Change");
    EXPECT_EQ(card.noteText(), "Labelled");

    const QList<QAction *> entries = card.labelMenuButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries[3]->text(), "Design");
    // A label that is already settled can be changed again from the menu, with no suggestion
    // involved.
    entries[3]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.model().relabelling(); }, 5000));
    EXPECT_EQ(world.relabels.back(), Category::design);
    EXPECT_EQ(card.labelText(), "Design");
}

TEST(CapturePreviewCard, namesItsActionsAndKeepsALongTitleOnOneLine)
{
    CardWorld world;
    // The 16-character piece repeated 32 times gives 512 characters, cut to 500; with ".png" the
    // name has 504, far more than the column can show.
    const QString long500 = QString("very-long-title-").repeated(32).left(500) + ".png";
    CapturePreviewCard card(record("/shots/" + long500), world.services());

    QStringList tips;
    for (const QAbstractButton *button : card.actionButtons())
        tips.append(button->toolTip());
    EXPECT_EQ(tips, (QStringList{"Copy", "Copy with private info hidden", "Copy text", "Show in File Manager"}));
    EXPECT_EQ(card.thumbnail()->toolTip(), "Open in Tallowin, or drag it into another app");

    EXPECT_TRUE(card.titleText().endsWith(QChar(0x2026))) << card.titleText().toStdString();
    EXPECT_FALSE(card.titleText().contains(u'\n'));
    // Measured in the card's own font, since the pixel width of the same text differs between
    // systems. The 40 leaves some room beyond the column width.
    EXPECT_LE(card.fontMetrics().horizontalAdvance(card.titleText()), CapturePreviewCard::columnWidth + 40);
    EXPECT_LE(card.sizeHint().width(), 400) << "the card keeps its width";
}

TEST(CapturePreviewCard, aClickOnTheThumbnailOpensTheScreenshotsThenCloses)
{
    CardWorld world;
    CapturePreviewCard card(record("/shots/a.png"), world.services());
    QStringList order;
    // Both the action and the close signal append to one list, which is what lets the test compare
    // their order; separate counters would pass even if the card closed first.
    world.actions.onCall = [&](const QString &name) { order.append(name); };
    QObject::connect(&card, &CapturePreviewCard::closeRequested, [&] { order.append("close"); });
    card.show();

    QTest::mouseClick(card.thumbnail(), Qt::LeftButton);

    EXPECT_EQ(order, (QStringList{"openMainWindow", "close"}));
}

TEST(CapturePreviewCard, dragsTheFileOrNothingWhenItIsGone)
{
    TestFolder folder;
    const QString path = folder.write("shot.png", "png");

    // The caller owns the returned data. A missing file gives an object with no formats instead of
    // null, so it can be asked for its formats below.
    std::unique_ptr<QMimeData> file(CardThumbnail::dragContents(path));
    std::unique_ptr<QMimeData> gone(CardThumbnail::dragContents(folder.filePath("gone.png")));

    EXPECT_EQ(file->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_TRUE(file->hasFormat("text/uri-list"));
    EXPECT_TRUE(gone->formats().isEmpty());
}

TEST(CapturePreviewCard, aDeletedFileKeepsThePlaceholder)
{
    TestFolder folder;
    CardWorld world;
    CapturePreviewCard card(record(folder.filePath("gone.png")), world.services());

    card.show();
    // Lets any decode finish and deliver its result first; checked straight after show(), the
    // thumbnail could be empty merely because nothing had arrived yet.
    PreviewFixtures::settle();

    EXPECT_FALSE(card.thumbnail()->hasImage());
}

TEST(CapturePreviewCard, showsThePictureOfItsScreenshot)
{
    TestFolder folder;
    const QString path = PreviewFixtures::picture(folder.filePath("shot.png"), QSize(1600, 1000));
    CardWorld world;
    CapturePreviewCard card(record(path), world.services());

    card.show();

    // The picture arrives through the event loop after show() returns, so this polls for up to
    // five seconds and ends as soon as the image is there.
    EXPECT_TRUE(PreviewFixtures::waitUntil([&] { return card.thumbnail()->hasImage(); }));
}

}
