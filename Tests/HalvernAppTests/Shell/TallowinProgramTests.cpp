// The built tallowin program, started as the desktop starts it: offscreen, in a home folder
// of its own, with no session bus to reach.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Platform/UserDefaults.h"

#include "QtPrinters.h"
#include "TextPdf.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QDir>
#include <QHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <xcb/xcb.h>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <cstring>

namespace {

// A home and a runtime folder for one test, with an environment that leads the program to them.
// Processes started from the same world share both folders, which is how a second launch finds the
// first. Tests declare the world before its processes, so these are destroyed before their
// folders.
class ProgramWorld
{
public:
    ProgramWorld()
    {
        const QString home = m_folder.filePath("home");
        const QString runtime = m_folder.filePath("runtime");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        // The XDG rules ask for a runtime folder that only its owner can use, and Qt checks its
        // mode.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        // The display variables could draw the program to the real desktop, and logging rules of
        // the person's own could silence the lines the tests wait for.
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_LOGGING_RULES" })
            m_environment.remove(QString::fromLatin1(name));
        m_environment.insert("HOME", home);
        m_environment.insert("XDG_DATA_HOME", home + "/.local/share");
        m_environment.insert("XDG_CONFIG_HOME", home + "/.config");
        m_environment.insert("XDG_CACHE_HOME", home + "/.cache");
        m_environment.insert("XDG_STATE_HOME", home + "/.local/state");
        m_environment.insert("XDG_RUNTIME_DIR", runtime);
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Output goes into a pipe, not a terminal. This keeps Qt's log on standard error, where
        // the tests read it.
        m_environment.insert("QT_FORCE_STDERR_LOGGING", "1");
        // No desktop to reach: not the person's keychain, nor their notifications.
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.filePath("no-bus"));
    }

    QString home() const { return m_folder.filePath("home"); }
    // Draws on that X display instead of offscreen.
    void useDisplay(const QByteArray &display)
    {
        m_environment.insert("QT_QPA_PLATFORM", "xcb");
        m_environment.insert("DISPLAY", QString::fromLatin1(display));
    }

    std::unique_ptr<QProcess> start(const QStringList &arguments = {}) const
    {
        // Returns without waiting for the program to start; callers notice a failure when they
        // wait for output or for the end. A QProcess kills its program on destruction, so an
        // assertion that leaves a test early leaves nothing running.
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(TALLOWIN_PROGRAM), arguments);
        return process;
    }

private:
    TestFolder m_folder;
    QProcessEnvironment m_environment;
};

// Reads the program's output until it holds the text; everything read so far is kept.
bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &text, int milliseconds = 20000)
{
    QElapsedTimer waited;
    waited.start();
    // Text that an earlier call has already read counts at once, without any waiting.
    while (!output.contains(text) && waited.elapsed() < milliseconds) {
        // An ended program sends nothing more, so its last output is taken and the loop left
        // instead of running on to the time limit.
        if (process.state() == QProcess::NotRunning) {
            output += process.readAll();
            break;
        }
        // Waits in short slices, so that the program's state and the time limit are looked at
        // again about ten times a second.
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    return output.contains(text);
}

// A one-page invoice with a text layer, written beside its place and renamed into it, as a
// browser finishes a download.
void downloadInvoice(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString partial = path + ".part";
    {
        // The block closes the file before the rename, so all bytes are written by the time the
        // final name appears.
        QFile file(partial);
        if (file.open(QIODevice::WriteOnly))
            file.write(textPdf(QStringLiteral("INVOICE\nAcme Supplies Ltd\nInvoice number 4711\nInvoice date 12 March 2025\n"
                                              "Total due 120.00 EUR\nPlease pay within 30 days")));
    }
    QFile::rename(partial, path);
}

// The running program's library, read beside it, until the document of the file is there.
std::optional<FactsRow> documentOf(const QString &home, const QString &fileName, int milliseconds = 60000)
{
    QElapsedTimer waited;
    waited.start();
    const QString library = home + "/.local/share/Tallowin/Tallowin.sqlite";
    while (waited.elapsed() < milliseconds) {
        // Opening a HalvernDatabase creates the library if there is none, so this waits for the
        // program to make its own first.
        if (QFileInfo(library).isFile()) {
            try {
                // Opened afresh for each look and closed at the end of it, so the test holds no
                // connection while it waits.
                HalvernDatabase reading(home + "/.local/share");
                for (const FactsRow &row : reading.documents(std::nullopt, {}, 100)) {
                    // Compared by the original path, because filing changes the item's current
                    // path.
                    if (QFileInfo(row.facts.originalPath).fileName() == fileName)
                        return row;
                }
            } catch (const std::exception &) {
                // The program may hold the library for a moment; the next look finds it.
            }
        }
        QTest::qWait(250); // between looks into a library the program holds
    }
    return std::nullopt;
}

TEST(TallowinProgram, aDownloadWhileTheWelcomeIsOpenIsProposedAndStaysWhereItLanded)
{
    // A fresh home has no "welcome.done" in its defaults, so the welcome is still open when the
    // download arrives.
    const ProgramWorld world;
    auto app = world.start();
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*app, output, "HalvernCore initialized\n")) << output.toStdString();

    const QString downloaded = world.home() + "/Downloads/acme-invoice.pdf";
    downloadInvoice(downloaded);
    const std::optional<FactsRow> row = documentOf(world.home(), "acme-invoice.pdf");
    output += app->readAll();
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));

    // Checked only after the program has ended, so it is stopped in good order whatever the search
    // found.
    ASSERT_TRUE(row) << output.toStdString();
    EXPECT_EQ(row->facts.status, FileFacts::Status::proposed);
    ASSERT_TRUE(row->facts.proposedPath);
    EXPECT_TRUE(row->facts.proposedPath->startsWith(world.home() + "/Documents/Filed/"));
    EXPECT_EQ(row->item.filePath, downloaded);
    EXPECT_TRUE(QFileInfo::exists(downloaded));
    // A proposal is no more than a path in the library: not even the folder for it has been made.
    EXPECT_FALSE(QFileInfo::exists(world.home() + "/Documents/Filed"));
}

TEST(TallowinProgram, aDownloadAfterTheWelcomeIsFiledAtOnce)
{
    const ProgramWorld world;
    // Written before the start, so that the program already finds the welcome done when it
    // launches.
    UserDefaults::atPath(world.home() + "/.config/Tallowin/Tallowin.conf")->setBoolean("welcome.done", true);
    auto app = world.start();
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*app, output, "HalvernCore initialized\n")) << output.toStdString();

    const QString downloaded = world.home() + "/Downloads/acme-invoice.pdf";
    downloadInvoice(downloaded);
    std::optional<FactsRow> row;
    QElapsedTimer waited;
    waited.start();
    // documentOf returns as soon as the document exists, which may be before it is filed, so the
    // look is repeated until the status is filed or 30 seconds have passed. A missing row ends the
    // loop at once, as documentOf has already waited a minute for it.
    do {
        row = documentOf(world.home(), "acme-invoice.pdf");
    } while (row && row->facts.status != FileFacts::Status::filed && waited.elapsed() < 30000);
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));

    ASSERT_TRUE(row) << output.toStdString();
    EXPECT_EQ(row->facts.status, FileFacts::Status::filed);
    EXPECT_FALSE(QFileInfo::exists(downloaded));
    EXPECT_TRUE(row->item.filePath.startsWith(world.home() + "/Documents/Filed/")) << row->item.filePath.toStdString();
}

TEST(TallowinProgram, startsTheCoreOffscreenAndShutsItDownOnTerminate)
{
    const ProgramWorld world;
    auto app = world.start();
    ASSERT_TRUE(app->waitForStarted());
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*app, output, "HalvernCore initialized\n")) << output.toStdString();
    EXPECT_TRUE(output.contains("Tallowin launching"));
    EXPECT_TRUE(QFileInfo(world.home() + "/.local/share/Tallowin/Tallowin.sqlite").isFile());

    ::kill(pid_t(app->processId()), SIGTERM);

    ASSERT_TRUE(app->waitForFinished(20000)) << output.toStdString();
    // What the program wrote while shutting down is still in the buffer, and the checks on the
    // order of the log need it.
    output += app->readAll();
    // Tells a handled signal from a death by it, which QProcess would report as CrashExit.
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count("Tallowin terminating"), 1) << output.toStdString();
    EXPECT_EQ(output.count("HalvernCore shutdown complete"), 1) << output.toStdString();
    // The app announces its end first and the core closes after that.
    EXPECT_LT(output.indexOf("Tallowin terminating"), output.indexOf("HalvernCore shutdown complete"));
}

TEST(TallowinProgram, movesAnOlderLibraryIntoPlaceBeforeOpeningIt)
{
    const ProgramWorld world;
    const QString dataFolder = world.home() + "/.local/share";
    // Carries the record's identity out of the block, to look it up in the moved library at the
    // end.
    QUuid kept;
    {
        // A library as the app's older name left it: "Halvern/Halvern.sqlite".
        const TestFolder earlier;
        {
            // The inner block closes the library before its files are copied, so nothing is
            // written to them meanwhile.
            HalvernDatabase library(earlier.path());
            Screenshot record;
            record.filePath = world.home() + "/Pictures/kept.png";
            record.fileName = "kept.png";
            record.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
            record.modifiedAt = record.createdAt;
            record.mimeType = "image/png";
            record.cryptographicHash = QString(64, u'0');
            library.insert(record);
            kept = record.uuid;
        }
        ASSERT_TRUE(QDir().mkpath(dataFolder + "/Halvern"));
        // SQLite may keep committed rows in the -wal file, with -shm as its index. Either can be
        // missing after a close, so only those that exist are copied, under the older name.
        for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
            const QString from = earlier.filePath("Tallowin/Tallowin.sqlite" + suffix);
            if (QFile::exists(from)) {
                ASSERT_TRUE(QFile::copy(from, dataFolder + "/Halvern/Halvern.sqlite" + suffix));
            }
        }
    }

    auto app = world.start();
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*app, output, "HalvernCore initialized\n")) << output.toStdString();
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));

    EXPECT_FALSE(QFileInfo::exists(dataFolder + "/Halvern")) << "had the library opened first, the move would not run";
    ASSERT_TRUE(QFileInfo(dataFolder + "/Tallowin/Tallowin.sqlite").isFile());
    // Opened only after the program has ended. The path check above comes first, because this line
    // would itself create an empty library where there was none.
    HalvernDatabase moved(dataFolder);
    const std::optional<Screenshot> record = moved.screenshot(kept);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileName, "kept.png");
}

TEST(TallowinProgram, aSecondLaunchHandsItsLinkToTheRunningAppAndEnds)
{
    const ProgramWorld world;
    auto app = world.start();
    QByteArray output;
    // The log line of the launch is enough here, since handing over a link does not wait for the
    // core.
    ASSERT_TRUE(waitForOutput(*app, output, "Tallowin launching")) << output.toStdString();

    // One link has a foreign scheme, the other one of the app's own but a length of 3011 bytes.
    // Both launches must still end by themselves with exit code 0, just as an accepted one does.
    for (const QString &ignored : { QStringLiteral("x-other://a"), QStringLiteral("tallowin://") + QString(3000, u'f') }) {
        auto second = world.start({ ignored });
        ASSERT_TRUE(second->waitForFinished(10000));
        EXPECT_EQ(second->exitCode(), 0);
    }
    auto second = world.start({ "tallowin://files" });
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAll().contains("Tallowin launching")) << "the second launch does not start the app";

    ASSERT_TRUE(waitForOutput(*app, output, "Opening link tallowin://files")) << output.toStdString();
    // Both ignored launches had ended before the good one began, so a link of theirs that was
    // opened would add to this count.
    EXPECT_EQ(output.count("Opening link"), 1) << "the other arguments were ignored";
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
    EXPECT_EQ(app->exitCode(), 0);
}

TEST(TallowinProgram, quitsTheSameWayOnInterruptAndHangup)
{
    // Each signal needs a program of its own, and the new world keeps the second round clear of
    // what the first one left. Without a handler either signal would end the program with no
    // closing line and no exit code of 0.
    for (const int signalNumber : { SIGINT, SIGHUP }) {
        const ProgramWorld world;
        auto app = world.start();
        QByteArray output;
        ASSERT_TRUE(waitForOutput(*app, output, "Tallowin launching")) << output.toStdString();

        ::kill(pid_t(app->processId()), signalNumber);

        ASSERT_TRUE(app->waitForFinished(20000));
        output += app->readAll();
        EXPECT_EQ(app->exitCode(), 0) << signalNumber;
        EXPECT_EQ(output.count("Tallowin terminating"), 1) << signalNumber;
    }
}


// A library file the app cannot open as it is, made with SQLite's own calls.
void makeLibraryFile(const QString &path, const char *statements)
{
    QDir().mkpath(QFileInfo(path).path());
    sqlite3 *connection = nullptr;
    // Creates the file if it is missing. An assertion in a helper leaves only the helper, so the
    // test itself would go on.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &connection), SQLITE_OK);
    // sqlite3_exec runs several statements separated by semicolons, which the newer library's
    // table and row rely on.
    EXPECT_EQ(sqlite3_exec(connection, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(connection);
    sqlite3_close(connection);
}

TEST(TallowinProgram, quitsOnTerminateOrInterruptWhileTheLibraryAlertIsUp)
{
    // Three files the app must not take for its own library. Each maker writes to the path where
    // the program will look at its start.
    const struct
    {
        const char *what;
        std::function<void(const QString &)> make;
    } libraries[] = {
        { "damaged", [](const QString &path) {
             QDir().mkpath(QFileInfo(path).path());
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Zeros lack the text that every SQLite file begins with, so this is no database at
             // all.
             file.write(QByteArray(64 * 1024, '\0'));
         } },
        { "another program's", [](const QString &path) {
             // A sound SQLite database, but with a table of somebody else's and no record of this
             // app's migrations.
             makeLibraryFile(path, "CREATE TABLE accounts (id INTEGER PRIMARY KEY, owner TEXT)");
         } },
        { "a newer version's", [](const QString &path) {
             // The table of migrations is the app's own, but it names a migration from a later
             // version.
             makeLibraryFile(path, "CREATE TABLE tallowin_migrations (identifier TEXT NOT NULL PRIMARY KEY, migrated_at DATETIME);"
                                   "INSERT INTO tallowin_migrations (identifier) VALUES ('v99_from_a_newer_version')");
         } },
    };
    for (const auto &library : libraries) {
        for (const int signalNumber : { SIGTERM, SIGINT }) {
            // Names the library and the signal in each failure, since the same lines run for six
            // combinations.
            SCOPED_TRACE(std::string(library.what) + " " + std::to_string(signalNumber));
            const ProgramWorld world;
            library.make(world.home() + "/.local/share/Tallowin/Tallowin.sqlite");
            auto app = world.start();
            QByteArray output;
            // The signal must arrive while the alert waits for an answer, so that quitting is seen
            // to work without one.
            ASSERT_TRUE(waitForOutput(*app, output, "The library alert is shown")) << output.toStdString();

            ::kill(pid_t(app->processId()), signalNumber);

            // Kept in a variable, so that a program which did not end is killed before the
            // assertion leaves the test.
            const bool ended = app->waitForFinished(20000);
            output += app->readAll();
            if (!ended) {
                app->kill();
                app->waitForFinished();
            }
            ASSERT_TRUE(ended) << output.toStdString();
            EXPECT_EQ(app->exitCode(), 0);
            EXPECT_EQ(output.count("Tallowin terminating"), 1) << output.toStdString();
        }
    }
}


TEST(TallowinProgram, aLibraryDamagedInsideIsToldOnceAndItsArrivalsStayWhereTheyLanded)
{
    const ProgramWorld world;
    // With the welcome done a download would be filed at once, so arrivals that stay in place show
    // that the damage held them back.
    UserDefaults::atPath(world.home() + "/.config/Tallowin/Tallowin.conf")->setBoolean("welcome.done", true);
    const QString path = world.home() + "/.local/share/Tallowin/Tallowin.sqlite";
    {
        // Makes a sound library with one record; the block closes it before its bytes are changed.
        HalvernDatabase library(world.home() + "/.local/share");
        Screenshot record;
        record.filePath = world.home() + "/Pictures/kept.png";
        record.fileName = "kept.png";
        record.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        record.modifiedAt = record.createdAt;
        record.mimeType = "image/png";
        record.cryptographicHash = QString(64, u'0');
        library.insert(record);
    }
    // 400 bytes over the start of the page of the index every new record goes into.
    qint64 offset = 0;
    {
        sqlite3 *connection = nullptr;
        // Read only, so looking up the offset cannot change the library.
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        // SQLite counts pages from 1, so page n starts at (n - 1) times the page size: with pages
        // of 4096 bytes, root page 5 starts at byte 16384.
        sqlite3_prepare_v2(connection,
            "SELECT (rootpage - 1) * (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
            "WHERE name = 'idx_screenshots_contentHashUuid'",
            -1, &statement, nullptr);
        // Without such an index there is no row, and the test stops here instead of writing over
        // offset 0, the header of the whole file.
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        offset = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(connection);
    }
    {
        QFile file(path);
        // ReadWrite keeps the rest of the file; WriteOnly alone would empty it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(offset);
        // Hits the page's own header and leaves the other pages as they are, so the library still
        // opens and the damage shows only when the index is used.
        file.write(QByteArray(400, char(0xA5)));
    }

    auto app = world.start();
    QByteArray output;
    // The core has to start in spite of the damage; otherwise this would test the alert for a
    // library that cannot be opened.
    ASSERT_TRUE(waitForOutput(*app, output, "HalvernCore initialized\n")) << output.toStdString();
    const QStringList arrivals{ world.home() + "/Downloads/acme-invoice.pdf", world.home() + "/Downloads/second-invoice.pdf" };
    // The second file lands only after the first has failed, so there are two separate failures
    // that could each have raised an alert.
    for (const QString &arrival : arrivals) {
        downloadInvoice(arrival);
        ASSERT_TRUE(waitForOutput(*app, output, "Failed to process " + QFileInfo(arrival).fileName().toUtf8()))
            << output.toStdString();
    }
    ASSERT_TRUE(waitForOutput(*app, output, "The damaged library alert is shown")) << output.toStdString();
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
    output += app->readAll();

    // Counted after the program has ended and all its output is read, so a late second alert would
    // be included.
    EXPECT_EQ(output.count("The damaged library alert is shown"), 1) << output.toStdString();
    for (const QString &arrival : arrivals)
        EXPECT_TRUE(QFileInfo::exists(arrival)) << arrival.toStdString();
    EXPECT_TRUE(output.contains("trying again")) << output.toStdString();
}


// The top-level windows of an X display by their titles, with their WM_CLASS.
class DisplayWindows
{
public:
    explicit DisplayWindows(const QByteArray &display)
        : m_connection(xcb_connect(display.constData(), nullptr))
    {
    }
    ~DisplayWindows() { xcb_disconnect(m_connection); }

    // Title (_NET_WM_NAME) to WM_CLASS, instance and class joined by "/".
    QHash<QString, QString> classesByTitle()
    {
        QHash<QString, QString> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Only direct children of the root are asked. A window that a window manager has put
        // inside a frame would not be among them.
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int index = 0; index < xcb_query_tree_children_length(tree); ++index) {
            const QByteArray title = property(children[index], atom("_NET_WM_NAME"), atom("UTF8_STRING"));
            // Windows without a title, such as a toolkit's helpers, are passed over. Of two
            // windows with the same title the later one stays in the hash.
            if (title.isEmpty())
                continue;
            QByteArray windowClass = property(children[index], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            if (windowClass.endsWith('\0'))
                windowClass.chop(1);
            // WM_CLASS holds two strings, each ended by a zero byte. With the last zero cut off,
            // "tallowin", zero, "tallowin" becomes "tallowin/tallowin".
            windowClass.replace('\0', '/');
            found.insert(QString::fromUtf8(title), QString::fromLatin1(windowClass));
        }
        // The caller owns an XCB reply and frees it with free. The children point into this one,
        // so it must last until the loop is done.
        std::free(tree);
        return found;
    }

    struct Shown
    {
        bool popup; // drawn without the window manager: a menu, the tray panel
        QString windowClass; // instance and class joined by "/"
    };

    // Every top-level window on screen that has a WM_CLASS, framed or not.
    QList<Shown> classesOnScreen()
    {
        QList<Shown> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int index = 0; index < xcb_query_tree_children_length(tree); ++index) {
            // A window can vanish between the list and this question. The reply is then null, and
            // the window counts as not viewable and is skipped.
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[index]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            // A window sets override_redirect to ask the window manager to leave it alone, which
            // menus and panels do.
            const bool popup = attributes && attributes->override_redirect;
            std::free(attributes);
            QByteArray windowClass = property(children[index], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            if (!viewable || windowClass.isEmpty())
                continue;
            if (windowClass.endsWith('\0'))
                windowClass.chop(1);
            windowClass.replace('\0', '/');
            found.append({popup, QString::fromLatin1(windowClass)});
        }
        std::free(tree);
        return found;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // The 0 lets the server create a name it does not know yet, so None comes back only when
        // the request itself fails.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        // Asks for the value without deleting it. The length is counted in units of four bytes, so
        // at most 4096 bytes are read and a longer value is cut.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        // A failed request, a missing property and one of another type all give an empty value,
        // which callers take as "not set".
        if (reply)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_connection;
};

TEST(TallowinProgram, namesItsWindowsAfterThemAndTheAppWithTheDesktopEntrysClass)
{
    // Declared first and so destroyed last: the program and the test's own connection are gone
    // before their display is.
    XvfbServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    ProgramWorld world;
    world.useDisplay(server.display());
    auto app = world.start({"tallowin://files"});
    QByteArray output;
    // The first program must have taken the link before the second one starts, so that the second
    // finds an instance to hand its own link to.
    ASSERT_TRUE(waitForOutput(*app, output, "Opening link tallowin://files")) << output.toStdString();
    auto second = world.start({"tallowin://settings"});
    ASSERT_TRUE(second->waitForFinished(10000));

    DisplayWindows windows(server.display());
    QHash<QString, QString> shown;
    const QString files = QStringLiteral("Ready to File \u2014 Tallowin");
    const QString settings = QStringLiteral("General \u2014 Tallowin Settings");
    // The windows appear some time after the launches, so the display is asked again until both
    // titles are there. The last answer stays in shown, for the checks below and for the message
    // on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown = windows.classesByTitle();
        return shown.contains(files) && shown.contains(settings);
    }, 20000)) << QStringList(shown.keys()).join(u", ").toStdString();
    // Desktops use WM_CLASS to tie a window to its desktop entry, here tallowin.desktop.
    for (const QString &title : {files, settings})
        EXPECT_EQ(shown.value(title), QStringLiteral("tallowin/tallowin")) << title.toStdString();

    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
}

TEST(TallowinProgram, givesEveryWindowItShowsTheDesktopEntrysClassTheTrayPanelToo)
{
    XvfbServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    ProgramWorld world;
    world.useDisplay(server.display());
    auto app = world.start({"tallowin://files"});
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*app, output, "Opening link tallowin://files")) << output.toStdString();
    auto second = world.start({"tallowin://menu"});
    ASSERT_TRUE(second->waitForFinished(10000));

    DisplayWindows windows(server.display());
    QList<DisplayWindows::Shown> shown;
    // Reads shown by reference, so a failure message lists what the last look found.
    const auto listed = [&shown] {
        QStringList classes;
        for (const DisplayWindows::Shown &window : std::as_const(shown))
            classes.append((window.popup ? QStringLiteral("popup ") : QString()) + window.windowClass);
        return classes.join(u", ").toStdString();
    };
    // The documents window, and the panel, which no window manager frames.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown = windows.classesOnScreen();
        // The documents window alone gives one window and no popup, so this becomes true only when
        // the panel is there as well.
        return std::count_if(shown.cbegin(), shown.cend(), [](const auto &window) { return window.popup; }) >= 1
            && shown.size() >= 2;
    }, 20000)) << listed();
    // Goes through all windows found, so an extra one with another class fails too.
    for (const DisplayWindows::Shown &window : std::as_const(shown))
        EXPECT_EQ(window.windowClass, QStringLiteral("tallowin/tallowin")) << listed();

    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
}

}
