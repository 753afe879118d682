// The services the running app gives its delegate, and a launch on them: the real core in
// the test's home, a real watched folder, and the real capture preview, offscreen.

#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernApp/Views/CapturePreview/CapturePreview.h"
#include "HalvernApp/Views/CapturePreview/CapturePreviewCard.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"
#include "HalvernApp/Views/Welcome/WelcomeView.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFont>
#include <QFileInfo>
#include <QImage>
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

TEST(AppDelegateServices, theAppFillsEveryService)
{
    const AppDelegate::Services services = AppDelegate::Services::standard();
    QStringList empty;
    size_t listed = 0;
    services.forEach([&](const char *name, const auto &service) {
        listed += sizeof(service);
        if (!service)
            empty.append(QString::fromLatin1(name));
    });

    EXPECT_EQ(empty, QStringList()) << "services the delegate would skip";
    EXPECT_EQ(listed, sizeof(AppDelegate::Services)) << "a service forEach does not name";
}

// A screenshot as a desktop tool writes one: a window with a line of text. Each drop's text
// differs: content the library already holds ends its road before it is announced.
void writeScreenshot(const QString &path)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(0xF4F4F4));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 640, 36), QColor(0x2B2B2B));
    painter.setPen(Qt::black);
    QFont font;
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(QPoint(40, 200), QStringLiteral("Quarterly report draft"));
    painter.drawText(QPoint(40, 260), QFileInfo(path).completeBaseName().right(8));
    painter.end();
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// What the app's wiring makes that reaches back into the app (the tray's panel, the capture
// card, the welcome) reaches the delegate it was made for: each route brings its window up.
TEST(AppDelegateServices, thePanelTheCardAndTheWelcomeReachTheDelegateTheyServe)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Screenshot record;
    record.fileName = QStringLiteral("Screenshot from 2026-12-20 08-00-00.png");
    record.filePath = folder.filePath(record.fileName);
    writeScreenshot(record.filePath);
    record.createdAt = QDateTime::currentDateTimeUtc();
    SettingsStore::shared().update([](AppSettings &settings) { settings.showCapturePreview = true; });

    AppDelegate::Services wiring = AppDelegate::Services::standard();
    // Plain windows: which one comes up is the question here, not what they hold.
    wiring.makeDocumentsView = [] { return new QWidget; };
    wiring.makeSettingsView = [] { return new QWidget; };
    AppDelegate delegate(wiring);
    wiring.setUpMenuBar(delegate);
    MenuBarView *panel = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!panel)
            panel = window->findChild<MenuBarView *>();
    }
    ASSERT_NE(panel, nullptr) << "no tray panel was made";

    auto welcome = [&delegate]() -> WelcomeView * {
        delegate.openWelcome();
        return qobject_cast<WelcomeView *>(delegate.window(AppDelegate::welcomeWindow));
    };
    ASSERT_NE(welcome(), nullptr);
    const WelcomeModel::Services &flow = welcome()->model().services();
    EXPECT_TRUE(flow.syncLoginItem && flow.askToNotify && flow.welcomeWindow && flow.showDocuments);
    EXPECT_EQ(flow.welcomeWindow(), delegate.window(AppDelegate::welcomeWindow));

    struct Case
    {
        const char *route;
        std::function<void()> act;
        QString window;
    };
    const Case cases[] = {
        { "the panel's documents row", [&] { panel->model().open(MenuBarPanelModel::Window::files); },
          AppDelegate::filesWindow },
        { "the panel's settings row", [&] { panel->model().open(MenuBarPanelModel::Window::settings); },
          AppDelegate::settingsWindow },
        { "the card's documents button",
          [&] {
              wiring.showCapturePreview(record, delegate);
              ASSERT_NE(CapturePreview::shared().card(), nullptr);
              CapturePreview::shared().card()->model().openDocuments();
              CapturePreview::shared().hide();
              ASSERT_TRUE(QTest::qWaitFor([] { return !CapturePreview::shared().isOnScreen(); }, 2000));
          },
          AppDelegate::filesWindow },
        { "the welcome's end", [&] { welcome()->model().services().showDocuments(); }, AppDelegate::filesWindow },
    };
    for (const Case &entry : cases) {
        for (const QString &id : { AppDelegate::filesWindow, AppDelegate::settingsWindow }) {
            if (QWidget *window = delegate.window(id))
                window->hide();
        }
        entry.act();
        const QWidget *window = delegate.window(entry.window);
        EXPECT_TRUE(window && window->isVisible()) << entry.route;
    }
}

class StandardLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Folders of this test's own: the core is shared by the tests of this program.
        const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_watched = QDir::home().filePath("Pictures/" + test);
        ASSERT_TRUE(QDir().mkpath(m_watched));
        UserDefaults::standard().setBoolean(AppDelegate::welcomeDoneKey, true);
        SettingsStore::shared().update([this, test](AppSettings &settings) {
            settings.watchedFolders = { m_watched };
            settings.screenshotLocation = QDir::home().filePath("Pictures/Inbox of " + test);
            settings.showCapturePreview = true;
        });

        NotificationCenter::shared().observe(Notifications::screenshotProcessed, &m_context,
            [this](const QVariant &object) {
                if (object.canConvert<Screenshot>())
                    m_processed.append(object.value<Screenshot>().fileName);
            });
    }

    void TearDown() override { HalvernCoreEngine::shared().shutdown(); }

    // Drops a fresh screenshot into the watched folder and waits until the core has
    // processed it and the delegate's observer has had the news.
    void dropScreenshot(const QString &name)
    {
        writeScreenshot(QDir(m_watched).filePath(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_processed.contains(name); }, 30'000))
            << name.toStdString() << " was not processed";
        // The delegate's own handler of the same post shows no sign of having run.
        QTest::qWait(50);
    }

    void setPreviewSwitch(bool on)
    {
        SettingsStore::shared().update([on](AppSettings &settings) { settings.showCapturePreview = on; });
    }

    // The preview off the screen again before the next drop, so a card then is a new one.
    void dismissPreview()
    {
        CapturePreview::shared().hide();
        ASSERT_TRUE(QTest::qWaitFor([] { return !CapturePreview::shared().isOnScreen(); }, 2000));
    }

    QString shownFile() const
    {
        const CapturePreviewCard *card = CapturePreview::shared().card();
        if (!CapturePreview::shared().isOnScreen() || !card)
            return {};
        return const_cast<CapturePreviewCard *>(card)->model().screenshot().fileName;
    }

    QString m_watched;
    QObject m_context;
    QStringList m_processed;
};

TEST_F(StandardLaunch, showsTheCardForAFreshScreenshotAndNoneForAnOldOneOrWithTheSwitchOff)
{
    // Moves the delegate's clock, so a screenshot just made reads as two minutes old.
    auto ahead = std::make_shared<std::atomic<qint64>>(0);
    AppDelegate::Services services = AppDelegate::Services::standard();
    services.now = [ahead] { return QDateTime::currentDateTimeUtc().addSecs(*ahead); };
    AppDelegate delegate(std::move(services));
    delegate.launch();
    ASSERT_TRUE(QTest::qWaitFor([] { return HalvernCoreEngine::shared().isInitialized(); }, 20'000));

    setPreviewSwitch(false);
    dropScreenshot("Screenshot from 2026-12-19 10-00-01.png");
    EXPECT_FALSE(CapturePreview::shared().isOnScreen()) << "the switch is off";

    setPreviewSwitch(true);
    *ahead = 120;
    dropScreenshot("Screenshot from 2026-12-19 10-00-02.png");
    EXPECT_FALSE(CapturePreview::shared().isOnScreen()) << "two minutes old";

    *ahead = 0;
    dropScreenshot("Screenshot from 2026-12-19 10-00-03.png");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shownFile().isEmpty(); }, 2000)) << "no card for a fresh screenshot";
    EXPECT_EQ(shownFile(), "Screenshot from 2026-12-19 10-00-03.png");
    dismissPreview();
}

TEST_F(StandardLaunch, processingTheExistingImagesGoesThroughTheCoresPass)
{
    writeScreenshot(QDir(m_watched).filePath("Screenshot from 2026-12-18 09-00-00.png"));
    writeScreenshot(QDir(m_watched).filePath("Screenshot from 2026-12-18 09-00-01.png"));
    QStringList notifications;
    AppDelegate::Services services = AppDelegate::Services::standard();
    services.showNotification = [&notifications](const QString &title, const QString &body) {
        notifications.append(title + " | " + body);
    };
    AppDelegate delegate(std::move(services));
    delegate.launch();
    ASSERT_TRUE(QTest::qWaitFor([] { return HalvernCoreEngine::shared().isInitialized(); }, 20'000));

    delegate.processExisting();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.isEmpty(); }, 30'000));
    EXPECT_EQ(notifications, QStringList{ "Tallowin | Processed 2 existing screenshots" });
}

}
