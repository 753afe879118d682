/*
 * Drives the settings window by sidebar clicks, splitter moves and page requests, and checks the
 * page, title and selection that follow. Many tests build it through makeView with taggedPage as
 * the factory, so the object name of the shown page tells which one it is. Tests of width and
 * wording pass a null factory and look into the real pages instead. Requests posted to the shared
 * NotificationCenter arrive queued, so a test has to call deliverPosts before it looks. Each test
 * with a window declares its SettingsStore first, so that the store outlives the view given a
 * reference to it.
 */
#include "HalvernApp/Views/Settings/SettingsView.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Settings/GeneralSettingsPage.h"
#include "HalvernApp/Views/Settings/SettingsHero.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Page views that say which page they are, so a test sees when one is built anew.
QWidget *taggedPage(SettingsPage page)
{
    auto *view = new QWidget;
    view->setObjectName(toRaw(page));
    return view;
}

std::unique_ptr<SettingsView> makeView(SettingsStore &store, SettingsView::PageFactory factory = taggedPage)
{
    auto view = std::make_unique<SettingsView>(SettingsPage::general, store, std::move(factory));
    view->show();
    return view;
}

// Runs the calls queued for this thread's objects, then the events that handling them has brought
// about. Needed between a post and the check of its effect.
void deliverPosts()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QStringList sidebarTexts(const SettingsView &view)
{
    QStringList texts;
    for (int row = 0; row < view.sidebar()->count(); ++row)
        texts.append(view.sidebar()->item(row)->text());
    return texts;
}

TEST(SettingsView, listsThePagesWithTheScreenshotsHeader)
{
    SettingsStore store;
    const auto view = makeView(store);

    EXPECT_EQ(sidebarTexts(*view), (QStringList{QStringLiteral("General"), QStringLiteral("Files"),
                                                QStringLiteral("Screenshots"), QStringLiteral("Capture"),
                                                QStringLiteral("Sorting"), QStringLiteral("Library")}));
    // The header takes up a row, so the pages below it sit one further down than in the page
    // order: sorting has index 3 among the pages but row 4.
    const QListWidgetItem *header = view->sidebar()->item(2);
    EXPECT_FALSE(header->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(view->sidebar()->selectedItems(), QList<QListWidgetItem *>{view->sidebar()->item(0)});
    EXPECT_EQ(view->sidebar()->minimumWidth(), 200);
    EXPECT_EQ(view->sidebar()->maximumWidth(), 240);
    EXPECT_EQ(view->minimumSize(), QSize(680, 500));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("General \u2014 Tallowin Settings"));
}

TEST(SettingsView, keepsItsBoundsWhenTheSidebarIsDragged)
{
    SettingsStore store;
    const auto view = makeView(store);
    // Both splits below add up to this width of 720, so it is the sidebar's own range that
    // overrides them: 50 is raised to 200 and 400 is cut to 240.
    view->resize(720, 580);
    QCoreApplication::processEvents();

    view->splitter()->setSizes({50, 670});
    EXPECT_EQ(view->sidebar()->width(), 200);
    view->splitter()->setSizes({400, 320});
    QCoreApplication::processEvents();
    EXPECT_EQ(view->sidebar()->width(), 240);
}

// At its narrowest the window still shows every page whole: a form wider than its view is
// cut at the right edge, as there is no sideways scrolling.
TEST(SettingsView, fitsEveryPageInItsNarrowestWidth)
{
    AppPalette::apply(AppPalette::Appearance::light); // the app's style sets the controls' sizes
    SettingsStore store;
    store.update([](AppSettings &settings) {
        // The widest rule row: the longest field and label.
        LabelRule rule;
        rule.field = LabelRule::Field::text;
        rule.words = QStringLiteral("invoice, receipt");
        rule.category = Screenshot::Category::reference;
        LabelRule window = rule;
        // The copy took over the first rule's id as well, and rules are looked up by id, so two
        // with the same one could not be told apart.
        window.id = QUuid::createUuid();
        window.field = LabelRule::Field::window;
        window.category = Screenshot::Category::personal;
        settings.labelRules = {rule, window};
    });
    for (const SettingsPage page : {SettingsPage::general, SettingsPage::files, SettingsPage::capture,
                                    SettingsPage::sorting, SettingsPage::library}) {
        SCOPED_TRACE(qPrintable(toRaw(page)));
        SettingsView view(page, store, nullptr);
        // The minimum width is 680 and the sidebar takes at least 200 of it, so the page gets 480
        // at most.
        view.resize(view.minimumSize().width(), 600);
        view.show();
        QCoreApplication::processEvents();
        auto *form = view.pageView()->findChild<SettingsPageForm *>();
        ASSERT_NE(form, nullptr);
        EXPECT_LE(form->widget()->width(), form->viewport()->width());
    }
}

TEST(SettingsView, namesOnlyPlacesThatExist)
{
    // Places the app has no such thing as: an unsure screenshot is labelled Not sure.
    const QStringList missing{QStringLiteral("Needs Review")};
    SettingsStore store;
    for (const SettingsPage page : {SettingsPage::general, SettingsPage::files, SettingsPage::capture,
                                    SettingsPage::sorting, SettingsPage::library}) {
        SCOPED_TRACE(qPrintable(toRaw(page)));
        SettingsView view(page, store, nullptr);
        view.show();
        QCoreApplication::processEvents();
        QStringList texts;
        for (const QLabel *label : view.pageView()->findChildren<QLabel *>())
            texts.append(label->text());
        // Joining with a line break keeps two neighbouring labels from forming a phrase: "Needs"
        // followed by "Review" in another label does not match.
        for (const QString &place : missing)
            EXPECT_FALSE(texts.join(u'\n').contains(place)) << place.toStdString();
    }
}

TEST(SettingsView, keepsTheSelectionWhenTheHeaderIsClicked)
{
    SettingsStore store;
    const auto view = makeView(store);
    QListWidget *sidebar = view->sidebar();

    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(4)).center());
    ASSERT_EQ(view->page(), SettingsPage::sorting);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(2)).center());
    // In a list that lets it, a Ctrl-click on the selected row takes the selection away, which
    // would leave a page shown with no row marked.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      sidebar->visualItemRect(sidebar->item(4)).center());

    EXPECT_EQ(view->page(), SettingsPage::sorting);
    EXPECT_EQ(sidebar->selectedItems(), QList<QListWidgetItem *>{sidebar->item(4)});
    EXPECT_EQ(view->pageView()->objectName(), QStringLiteral("sorting"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Sorting \u2014 Tallowin Settings"));
}

TEST(SettingsView, switchesOnlyForATextNamingAPage)
{
    // The view starts at general, so general as the expected page means that the request is
    // ignored. The text has to be the exact raw value: " sorting" is not trimmed, and a byte array
    // with the right letters is not converted.
    const struct
    {
        const char *name;
        QVariant object;
        SettingsPage expected;
    } cases[] = {
        {"sorting", QStringLiteral("sorting"), SettingsPage::sorting},
        {"library", QStringLiteral("library"), SettingsPage::library},
        {"other case", QStringLiteral("Sorting"), SettingsPage::general},
        {"unknown", QStringLiteral("advanced"), SettingsPage::general},
        {"empty", QString(), SettingsPage::general},
        {"leading space", QStringLiteral(" sorting"), SettingsPage::general},
        {"no object", QVariant(), SettingsPage::general},
        {"bytes", QVariant(QByteArray("sorting")), SettingsPage::general},
        {"number", QVariant(2), SettingsPage::general},
    };
    SettingsStore store;
    for (const auto &testCase : cases) {
        // A new view starts at general again. The one before was destroyed at the end of its turn,
        // so it does not hear this post.
        const auto view = makeView(store);
        // A QPointer turns null when its widget is deleted. Had an ignored request rebuilt the
        // page, the comparison below would fail even if the new widget got the old address.
        const QPointer<QWidget> shown = view->pageView();

        NotificationCenter::shared().post(Notifications::showSettingsPage, testCase.object);
        deliverPosts();

        EXPECT_EQ(view->page(), testCase.expected) << testCase.name;
        EXPECT_EQ(view->windowTitle(), title(testCase.expected) + QStringLiteral(" \u2014 Tallowin Settings"))
            << testCase.name;
        EXPECT_EQ(view->sidebar()->selectedItems().size(), 1) << testCase.name;
        EXPECT_EQ(view->pageView()->objectName(), toRaw(testCase.expected)) << testCase.name;
        if (testCase.expected == SettingsPage::general) {
            EXPECT_EQ(view->pageView(), shown.data()) << testCase.name;
        }
    }
}

TEST(SettingsView, hearsARequestPostedRightAfterItIsMade)
{
    SettingsStore store;
    // No events are run between making the view and posting, so the view must already be listening
    // when its constructor returns.
    const auto view = makeView(store);
    NotificationCenter::shared().post(Notifications::showSettingsPage, QStringLiteral("files"));
    EXPECT_EQ(view->page(), SettingsPage::general) << "posts arrive queued, never inside the post";
    deliverPosts();

    EXPECT_EQ(view->page(), SettingsPage::files);
}

TEST(SettingsView, keepsTheShownPageForARequestOfItAndBuildsItAnewAfterLeaving)
{
    SettingsStore store;
    const TestFolder folder;
    // A plain file stands where a folder is needed, so nothing can be created at config/autostart
    // and turning on launch at login fails.
    const QString blocker = folder.write(QStringLiteral("config"), "not a folder");
    const auto view = makeView(store, [&](SettingsPage page) -> QWidget * {
        if (page != SettingsPage::general)
            return taggedPage(page);
        // The error is kept in this model, which is made along with the page, so it shows whether
        // the page is still the same one or a new one.
        auto *model = new GeneralSettingsModel(store, LoginItem(blocker + QStringLiteral("/autostart"), QStringLiteral("/usr/bin/tallowin")), [] {});
        return new GeneralSettingsPage(model, store);
    });
    auto *general = qobject_cast<GeneralSettingsPage *>(view->pageView());
    ASSERT_NE(general, nullptr);
    general->model()->setLaunchAtLogin(true);
    ASSERT_TRUE(general->model()->loginError());

    view->handlePageRequest(QStringLiteral("general"));
    EXPECT_EQ(view->pageView(), general);
    EXPECT_TRUE(general->model()->loginError());

    view->handlePageRequest(QStringLiteral("library"));
    view->handlePageRequest(QStringLiteral("general"));
    // The old pointer may lead to a deleted page by now, so the check is made on the new page's
    // state and not by comparing pointers.
    auto *fresh = qobject_cast<GeneralSettingsPage *>(view->pageView());
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->model()->loginError());
    EXPECT_TRUE(fresh->loginMessage()->isHidden());
}

TEST(SettingsView, headsTheFilesPageWithItsTextsAndTealIcon)
{
    SettingsPageForm form(SettingsPage::files);

    EXPECT_EQ(form.hero()->titleText(), QStringLiteral("Files"));
    EXPECT_EQ(form.hero()->subtitleText(), QStringLiteral("Which folders Tallowin tidies, and how it names what it finds."));
    EXPECT_EQ(tint(SettingsPage::files), StandardColor::teal);
    EXPECT_EQ(standardColor(StandardColor::teal), QColor::fromRgb(0x30B0C7));
    EXPECT_EQ(symbol(SettingsPage::files), QStringLiteral("doc.on.doc.fill"));
}

TEST(SettingsPage, readsOnlyExactRawValues)
{
    // Each raw value has to lead back to its own page, so no two pages can share one.
    for (SettingsPage page : allCases<SettingsPage>())
        EXPECT_EQ(fromRaw<SettingsPage>(toRaw(page)), page);
    for (const char *text : {"General", "", " general", "general ", "settings"})
        EXPECT_EQ(fromRaw<SettingsPage>(QString::fromUtf8(text)), std::nullopt) << text;
}

}
