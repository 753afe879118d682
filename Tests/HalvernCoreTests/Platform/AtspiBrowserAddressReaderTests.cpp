/*
 * Exercises the reading of a browser's address over the accessibility bus against helper windows,
 * real browsers, trees served by hand and sockets that never answer. Tests that need a bus hand
 * themselves to a run inside a private session, told apart by an environment variable, and do
 * their work there. For windows, the order is display, accessibility bus, browser, then Desktop to
 * put the window in front; only after that can LiveCapture read it. LiveCapture gives two results
 * to compare: the address as the reader sees it and the url that a capture keeps.
 */
#include "HalvernCore/Platform/AtspiBrowserAddressReader.h"

#include "FakeHttpServer.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Platform/X11FrontWindowReader.h"
#include "PrivateSessionBus.h"
#include "QtPrinters.h"
#include "HalvernCore/Services/Screenshots/CaptureService.h"
#include "HalvernCore/Support/Background.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>

#include <unistd.h>
#include <functional>

using Accessibility = BrowserAddressReader::Accessibility;
using namespace std::chrono_literals;

namespace {

// One child as AT-SPI names it: (bus name, object path).
struct ChildReference
{
    QString bus;
    QDBusObjectPath path;
};

// A D-Bus structure is positional, so the bus name goes first and the path second, and the reading
// operator below must take them in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const ChildReference &child)
{
    argument.beginStructure();
    argument << child.bus << child.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ChildReference &child)
{
    argument.beginStructure();
    argument >> child.bus >> child.path;
    argument.endStructure();
    return argument;
}

}

// Has to stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after it. It lets a QVariant carry the type; sending it over D-Bus also needs the
// registration at run time that the tests do.
Q_DECLARE_METATYPE(ChildReference)

namespace {

// Only whether this is set counts here, not its value: set means that the test already runs inside
// the private session.
constexpr const char *privateBusVariable = "TALLOWIN_ATSPI_PRIVATE_BUS";

// Turns a span into a fixed point in time, counted from this call. Build it right where the read
// starts, or the time spent in between is lost to the read.
BrowserAddressReader::Deadline in(std::chrono::milliseconds time)
{
    return std::chrono::steady_clock::now() + time;
}

// Polls until the check holds or the time is up; lets the event loop run meanwhile.
bool eventually(const std::function<bool()> &check, std::chrono::milliseconds time = 15s)
{
    QElapsedTimer timer;
    timer.start();
    // The check comes before the clock, so it runs at least once even with no time given. The
    // limit is not looked at during a check: one that starts at 14.9 s and blocks for 2 s ends
    // near 17 s.
    while (!check()) {
        if (timer.elapsed() > time.count())
            return false;
        QCoreApplication::processEvents();
        // Between looks: each asks the display or the bus.
        QThread::msleep(100);
    }
    return true;
}

// The fixed places come first because the launcher is usually installed outside the PATH. An empty
// result means that it is not installed, and callers skip their test.
QString launcherProgram()
{
    for (const char *path : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"})
        if (QFile::exists(path))
            return path;
    return QStandardPaths::findExecutable("at-spi-bus-launcher");
}

// The desktop's accessibility bus, started on the test's private session bus.
class AccessibilityBus
{
public:
    // Blocks through three steps, each tried only if the one before held: up to 5 s for the
    // process to start, 15 s for the name to appear on the session bus and 2 s for the reader to
    // report accessibility as on. If one fails, ready() stays false and the caller has to stop
    // there.
    explicit AccessibilityBus(const QByteArray &display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        m_launcher.setProcessEnvironment(environment);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.start(launcherProgram(), {"--launch-immediately", "--a11y=1"});
        // Asked only whether the name is taken: asking the name itself would start the
        // session's own launcher, which reads the desktop's setting instead.
        m_ready = m_launcher.waitForStarted(5000) && eventually([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.a11y.Bus").value();
        }) && AtspiBrowserAddressReader().accessibility(in(2s)) == Accessibility::on;
    }
    // Asks the launcher to end and forces it after 5 s. The last wait collects a killed process
    // and returns at once for one that has already ended, so no QProcess is destroyed while its
    // program runs.
    ~AccessibilityBus()
    {
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(5000))
            m_launcher.kill();
        m_launcher.waitForFinished();
    }
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool ready() const { return m_ready; }

private:
    QProcess m_launcher;
    bool m_ready = false;
};

// Sets the window in front, as a window manager would.
class Desktop
{
public:
    // The display must already be up, because the root window is taken from the connection's setup
    // straight away.
    explicit Desktop(const QByteArray &display)
        : m_connection(xcb_connect(display.constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Desktop() { xcb_disconnect(m_connection); }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    void activate(uint32_t window)
    {
        // One 32-bit window id on the root window, replacing the one before, so exactly one window
        // counts as being in front.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                            1, &window);
        // The reply itself is not used. The server handles a connection's requests in order, so
        // once this answer is here the property above is in place, and a reader on another
        // connection sees it when activate() returns.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The top-level window whose title contains the text, if one is there now.
    std::optional<uint32_t> windowTitled(const QString &text)
    {
        // Looks at direct children of the root window only, so a window placed inside another one
        // is not found. A failed query counts as no window, which lets a polling caller simply try
        // again.
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<uint32_t> found;
        // Points into the memory of the reply, so tree may be freed only after the loop.
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int index = 0; index < xcb_query_tree_children_length(tree) && !found; ++index) {
            // The length is counted in units of four bytes: 1024 of them let up to 4096 bytes of
            // the title through, and a text beyond that is not matched.
            auto *name = xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, children[index], atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
                nullptr);
            // The value is not null-terminated, so its length is passed along. A window without
            // this property yields an empty title, which does not contain the text looked for.
            if (name
                && QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name)),
                                     xcb_get_property_value_length(name))
                       .contains(text))
                found = children[index];
            std::free(name);
        }
        std::free(tree);
        return found;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // The 0 asks the server to create the atom when it does not exist yet. On a fresh display
        // nobody may have used the name before, and activate() still needs a valid atom to write
        // to.
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

// The environment for programs that open windows on the test display. The platform setting makes
// Qt use X11 whatever the test run itself uses, and the two accessibility settings ask Qt and GTK
// programs to expose their widgets without a screen reader present.
QProcessEnvironment windowEnvironment(const QByteArray &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    environment.insert("GNOME_ACCESSIBILITY", "1");
    return environment;
}

// FakeBrowserHelper with one window; id() is its X window, 0 when it did not come up.
class FakeBrowser
{
public:
    FakeBrowser(const QByteArray &display, const QString &windowClass, const QString &address, const QString &title)
    {
        m_process.setProcessEnvironment(windowEnvironment(display));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + "/FakeBrowserHelper", {windowClass, address, title});
        // The helper reports its window as one line holding a decimal number. Output may arrive in
        // pieces, so reading goes on until the newline, waiting up to 10 s for each piece.
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(10'000))
            line += m_process.readAllStandardOutput();
        // "4194307\n" becomes 4194307. Empty output or text that is not a number converts to 0,
        // the value that callers check for.
        m_id = uint32_t(line.trimmed().toULongLong());
    }
    // Waits for the end of the process, so the next case in a loop does not start beside the
    // helper of the last one.
    ~FakeBrowser()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    FakeBrowser(const FakeBrowser &) = delete;
    FakeBrowser &operator=(const FakeBrowser &) = delete;

    uint32_t id() const { return m_id; }

private:
    QProcess m_process;
    uint32_t m_id = 0;
};

// The capture the app makes, over this display and the session's accessibility bus.
struct LiveCapture
{
    // Declaration order matters here: defaults needs the folder's path, and service is given
    // *defaults. Destruction runs the other way round, so the service goes first.
    TestFolder folder;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::atPath(folder.filePath("defaults.conf"));
    // These two readers serve the direct reads in settledAddress(). The service gets a pair of its
    // own in the constructor, so the two paths share no reader.
    X11FrontWindowReader windows;
    AtspiBrowserAddressReader addresses;
    std::unique_ptr<CaptureService> service;

    explicit LiveCapture(const QByteArray &display)
        : windows(display)
    {
        // Stored before the service is built, so the consent is there whenever the service looks
        // for it.
        defaults->setBoolean(CaptureService::consentKey, true);
        service = std::make_unique<CaptureService>(std::make_unique<X11FrontWindowReader>(display), QString(), *defaults,
                                                   std::make_shared<AtspiBrowserAddressReader>());
    }

    // The address of the window in front, once its program is on the bus; a read with time
    // to spare, so a program still starting up is waited for.
    std::optional<QString> settledAddress()
    {
        // Each round reads the front window anew, because its title can still change while the
        // program loads. Stays empty when the default 15 s of eventually() run out.
        std::optional<QString> address;
        eventually([&] {
            const auto window = windows.read();
            address = window ? addresses.read(*window, in(2s)) : std::nullopt;
            return address.has_value();
        });
        return address;
    }

    // The url of a capture within the budget; a busy machine (a browser starting beside a full
    // test run) gets more tries, each after an overrun read has had time to return.
    std::optional<QString> capturedUrl()
    {
        std::optional<QString> url;
        // Stops at the first url. A case that expects none goes through all 20 tries, and their 19
        // pauses of 250 ms alone take 4.75 s.
        for (int attempt = 0; attempt < 20 && !url; ++attempt) {
            if (attempt > 0)
                QThread::msleep(250);
            // A capture without a context is treated like one without a url, so both lead to
            // another try.
            url = runTask(service->captureContext()).value_or(ProcessingPipeline::SourceContext{}).url;
        }
        return url;
    }
};

// A program's accessible tree served by hand on the bus, with the faults a broken or hostile
// program may send: a child on a malformed bus name, a role of the wrong type, a node that
// is its own child, an address entry outside any tool bar.
class ServedTree : public QDBusVirtualObject
{
public:
    struct Accessible
    {
        QVariant role; // a uint, except where the fault is the type
        QList<ChildReference> children;
        QString name;
        QString text;
        bool active = false;
    };

    QHash<QString, Accessible> tree; // by path
    QString leavesBelow;              // a path below which every node is a panel without children
    QHash<QString, int> roleCalls;    // the roles asked for, by the name of the folder of the path

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // The answer for paths under leavesBelow that have no entry of their own. It lets
        // thousands of nodes exist without being stored in the tree.
        const Accessible leaf{39u, {}};
        auto found = tree.constFind(message.path());
        const bool isLeaf = !leavesBelow.isEmpty() && message.path().startsWith(leavesBelow);
        // Returning false says that the message was not handled here, and Qt then answers the
        // caller with an error. An entry in the tree takes precedence over leavesBelow.
        if (found == tree.constEnd() && !isLeaf)
            return false;
        const Accessible &node = found == tree.constEnd() ? leaf : *found;
        const QString member = message.member();
        // Counts by the second to last part of the path: ".../accessible/many/crowd/7" counts for
        // "crowd", while ".../accessible/root" counts for "accessible".
        if (member == "GetRole")
            ++roleCalls[message.path().section(u'/', -2, -2)];
        // The role is sent exactly as stored, so a wrong type reaches the reader. The state is a
        // pair of 32-bit words in which an active node has bit 1 of the first word set (2u). "Get"
        // answers with the name whichever property is asked for, and "GetText" gives the whole
        // text whatever range is asked for. Other methods get an error at once, which spares the
        // caller a wait for its timeout.
        QDBusMessage reply;
        if (member == "GetChildren")
            reply = message.createReply(QVariant::fromValue(node.children));
        else if (member == "GetRole")
            reply = message.createReply(node.role);
        else if (member == "GetState")
            reply = message.createReply(QVariant::fromValue(QList<uint>{node.active ? 2u : 0u, 0u}));
        else if (member == "Get")
            reply = message.createReply(QVariant::fromValue(QDBusVariant(node.name)));
        else if (member == "GetText")
            reply = message.createReply(node.text);
        else
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        connection.send(reply);
        return true;
    }
};

// Takes the bare name of the test, since the suite name is put in front here. It has to match the
// TEST it is called from, or the run inside the session selects something else.
void runInsideThePrivateSession(const QString &test)
{
    rerunUnderPrivateSessionBus(privateBusVariable, "AtspiBrowserAddressReader." + test);
}

}

TEST(AtspiBrowserAddressReader, readsTheAddressEachKnownBrowserShows)
{
    // The run outside the session ends here; the rest of the body belongs to the run inside it.
    // The other tests that need a bus start the same way.
    if (!qEnvironmentVariableIsSet(privateBusVariable))
        return runInsideThePrivateSession("readsTheAddressEachKnownBrowserShows");
    if (launcherProgram().isEmpty())
        GTEST_SKIP() << "needs at-spi-bus-launcher (at-spi2-core)";
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty());
    AccessibilityBus bus(server.display());
    ASSERT_TRUE(bus.ready());
    Desktop desktop(server.display());
    LiveCapture capture(server.display());

    const struct {
        const char *windowClass;
        const char *shown;
        std::optional<QString> read;
        std::optional<QString> stored;
    } cases[] = {
        {"firefox", "https://example.test/firefox/page?session=abc", "https://example.test/firefox/page?session=abc",
         "https://example.test/firefox/page"},
        {"chromium", "example.org/chromium/page", "https://example.org/chromium/page",
         "https://example.org/chromium/page"},
        // Not a browser: its entry is never asked for.
        {"gedit", "https://example.test/notes", "https://example.test/notes", std::nullopt},
    };
    for (const auto &testCase : cases) {
        // Lives for one pass of the loop, so each case starts after the helper of the case before
        // has ended.
        FakeBrowser browser(server.display(), testCase.windowClass, testCase.shown, "Page");
        ASSERT_NE(browser.id(), 0u) << testCase.windowClass;
        desktop.activate(browser.id());
        EXPECT_EQ(capture.settledAddress(), testCase.read) << testCase.windowClass;
        EXPECT_EQ(capture.capturedUrl(), testCase.stored) << testCase.windowClass;
    }
}

TEST(AtspiBrowserAddressReader, walksAServedTreeAndSkipsWhatIsMalformed)
{
    if (!qEnvironmentVariableIsSet(privateBusVariable))
        return runInsideThePrivateSession("walksAServedTreeAndSkipsWhatIsMalformed");
    // Both the structure and its list must be known to Qt D-Bus before a GetChildren reply can be
    // sent. The registration holds for one process only, and so each test that serves a tree
    // repeats it.
    qDBusRegisterMetaType<ChildReference>();
    qDBusRegisterMetaType<QList<ChildReference>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The unique name of this connection. Children that carry it lead the reader back to the tree
    // served here.
    const QString self = bus.baseService();
    const auto child = [&](const QString &path) { return ChildReference{self, QDBusObjectPath(path)}; };
    const QString prefix = "/org/a11y/atspi/accessible/";

    ServedTree served;
    // Both children name the same path, but the first has an impossible bus name. The reader must
    // pass over that one and still reach the frame through the second.
    served.tree[prefix + "root"] = {75u, {{"not a bus name!", QDBusObjectPath(prefix + "frame")}, child(prefix + "frame")}};
    // The faulty nodes come before the bar, so an address is found only if the walk gets past
    // them. The title and the active state match the window described below.
    served.tree[prefix + "frame"] = {23u, {child(prefix + "odd"), child(prefix + "page"), child(prefix + "bar")}, "Page",
                                     {}, true};
    // The role is a string where a number belongs. Its child has no entry in the tree, so asking
    // for it brings an error.
    served.tree[prefix + "odd"] = {QString("frame"), {child(prefix + "loop")}};
    // A node that is its own child: the walk goes on past it.
    served.tree[prefix + "page"] = {39u, {child(prefix + "field"), child(prefix + "page")}};
    served.tree[prefix + "field"] = {79u, {}, "Your website", "https://in.page.test/"};
    served.tree[prefix + "bar"] = {63u, {child(prefix + "entry")}};
    served.tree[prefix + "entry"] = {79u, {}, "Address", "example.com/served"};
    // With SubPath this one object answers for every path below the registered one, so the nodes
    // need no registration of their own.
    ASSERT_TRUE(bus.registerVirtualObject("/org/a11y/atspi/accessible", &served, QDBusConnection::SubPath));

    FrontWindow window;
    window.windowClass = "firefox";
    window.title = "Page";
    // This process serves the tree, so the window has to carry its pid for the two to belong to
    // the same program.
    window.pid = qint32(QCoreApplication::applicationPid());
    // The session bus stands in for the accessibility bus; the tree is served by this thread's
    // loop while the read waits on another.
    AtspiBrowserAddressReader reader({}, qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    // The reader is captured by reference, which holds because runTask() below waits for the
    // result. The 5 s start when the lambda runs, not when it is made.
    auto reading = [&reader, window] { return reader.read(window, in(5s)); };
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runTask(runInBackground(std::move(reading))), "https://example.com/served");
    EXPECT_LT(timer.elapsed(), 2000) << "the loop is walked once, not until the deadline";
    // served is a local object, so it is taken off the bus before it goes out of scope.
    bus.unregisterObject("/org/a11y/atspi/accessible", QDBusConnection::UnregisterTree);
}

TEST(AtspiBrowserAddressReader, walksAtMostAThousandChildrenOfANodeAndFiveThousandNodesInAll)
{
    if (!qEnvironmentVariableIsSet(privateBusVariable))
        return runInsideThePrivateSession("walksAtMostAThousandChildrenOfANodeAndFiveThousandNodesInAll");
    qDBusRegisterMetaType<ChildReference>();
    qDBusRegisterMetaType<QList<ChildReference>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString self = bus.baseService();
    const auto child = [&](const QString &path) { return ChildReference{self, QDBusObjectPath(path)}; };
    const QString prefix = "/org/a11y/atspi/accessible/";

    // A frame with an address bar beside one node of 20,000 children and ten of 900 each.
    ServedTree served;
    // Covers the 20,000 and ten times 900 children, 29,000 nodes in all, without an entry for
    // each.
    served.leavesBelow = prefix + "many/";
    // Adds a node with count children and returns the reference that its parent lists. The node
    // lies directly under the prefix, but its children lie under "many/" plus its name, so their
    // role calls are counted under that name.
    const auto crowd = [&](const QString &name, int count) {
        QList<ChildReference> children;
        for (int index = 0; index < count; ++index)
            children.append(child(prefix + "many/" + name + "/" + QString::number(index)));
        served.tree[prefix + name] = {39u, children};
        return child(prefix + name);
    };
    QList<ChildReference> frameChildren{child(prefix + "bar"), crowd("crowd", 20'000)};
    // Even with the crowd cut to 1,000, these ten bring the total to 10,000 children, so the limit
    // of 5,000 for the whole walk comes into play as well.
    for (int wide = 0; wide < 10; ++wide)
        frameChildren.append(crowd(QStringLiteral("wide%1").arg(wide), 900));
    served.tree[prefix + "root"] = {75u, {child(prefix + "frame")}};
    served.tree[prefix + "frame"] = {23u, frameChildren, "Page", {}, true};
    served.tree[prefix + "bar"] = {63u, {child(prefix + "entry")}};
    served.tree[prefix + "entry"] = {79u, {}, "Address", "example.com/crowded"};
    ASSERT_TRUE(bus.registerVirtualObject("/org/a11y/atspi/accessible", &served, QDBusConnection::SubPath));

    FrontWindow window;
    window.windowClass = "firefox";
    window.title = "Page";
    window.pid = qint32(QCoreApplication::applicationPid());
    AtspiBrowserAddressReader reader({}, qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    // A longer deadline than in the test above, which leaves room for the limits on nodes to end
    // the walk before time does.
    auto reading = [&reader, window] { return reader.read(window, in(20s)); };
    EXPECT_EQ(runTask(runInBackground(std::move(reading))), "https://example.com/crowded");
    bus.unregisterObject("/org/a11y/atspi/accessible", QDBusConnection::UnregisterTree);

    // The frame's own role is asked once more as it is found; the walk asks the rest.
    int asked = 0;
    // The nodes directly under the prefix, from root to wide9, are all counted under "accessible"
    // and left out. What is added up are the children of the crowded nodes.
    for (auto calls = served.roleCalls.cbegin(); calls != served.roleCalls.cend(); ++calls)
        asked += calls.key() == "accessible" ? 0 : calls.value();
    EXPECT_LE(asked, 5000);
    EXPECT_LE(served.roleCalls.value("crowd"), 1000) << "one node's children are cut while they are read";
    EXPECT_GT(served.roleCalls.value("wide0"), 0) << "the nodes after a crowded one still get their turn";
}

TEST(AtspiBrowserAddressReader, givesUpOnABusThatNeverAnswers)
{
    TestFolder folder;
    QLocalServer silent;
    // The system accepts connections for a listening socket even though nothing here takes them
    // up. A client therefore connects and then waits for a greeting that does not come.
    ASSERT_TRUE(silent.listen(folder.filePath("silent")));
    const QByteArray address = "unix:path=" + QFile::encodeName(silent.fullServerName());
    FrontWindow window;
    window.windowClass = "firefox";
    window.pid = qint32(QCoreApplication::applicationPid());

    // The first argument of the reader is the session bus and the second the accessibility bus, so
    // each case blocks a different stage. In the last one the socket file does not exist, and the
    // connection itself fails.
    const struct {
        const char *name;
        AtspiBrowserAddressReader reader;
    } cases[] = {
        {"a silent session bus", AtspiBrowserAddressReader(address)},
        {"a silent accessibility bus", AtspiBrowserAddressReader({}, address)},
        {"no bus at all", AtspiBrowserAddressReader("unix:path=" + QFile::encodeName(folder.filePath("none")))},
    };
    for (auto testCase : cases) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(testCase.reader.read(window, in(CaptureService::addressBudget)), std::nullopt) << testCase.name;
        // A bound on real time: returning no address is not enough if the read holds up the
        // capture.
        EXPECT_LT(timer.elapsed(), 1000) << testCase.name;
    }
    // A bus that does not answer counts as absent, which is a different result from accessibility
    // being switched off.
    EXPECT_EQ(AtspiBrowserAddressReader(address).accessibility(in(150ms)), Accessibility::absent);
}

TEST(AtspiBrowserAddressReader, tellsWhetherTheDesktopHasAccessibilityOn)
{
    if (!qEnvironmentVariableIsSet(privateBusVariable))
        return runInsideThePrivateSession("tellsWhetherTheDesktopHasAccessibilityOn");
    if (launcherProgram().isEmpty())
        GTEST_SKIP() << "needs at-spi-bus-launcher (at-spi2-core)";
    XvfbServer server;
    AccessibilityBus bus(server.display());
    ASSERT_TRUE(bus.ready());
    AtspiBrowserAddressReader reader;
    EXPECT_EQ(reader.accessibility(in(1s)), Accessibility::on);

    QDBusMessage turnOff = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                          "org.freedesktop.DBus.Properties", "Set");
    // Set expects the interface, the property and a variant. Without the QDBusVariant wrapper a
    // plain boolean would be sent, and the call would not match the method's signature.
    turnOff << "org.a11y.Status" << "IsEnabled" << QVariant::fromValue(QDBusVariant(false));
    // The call waits for its reply, so the launcher has dealt with the change before the reader
    // asks again.
    ASSERT_EQ(QDBusConnection::sessionBus().call(turnOff).type(), QDBusMessage::ReplyMessage);
    // The same reader said "on" a moment ago, so this also shows that it asks anew instead of
    // keeping its first answer.
    EXPECT_EQ(reader.accessibility(in(1s)), Accessibility::off);
}

namespace {

// The order of the names is the order of preference. Empty when none is on the PATH, which callers
// turn into a skipped test.
QString programNamed(std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (const QString found = QStandardPaths::findExecutable(name); !found.isEmpty())
            return found;
    return {};
}

// Starts a real browser on two local pages and checks the address of the tab on show, the
// one whose title the window carries. The first page opens the second in front of itself
// where the browser lets it (Firefox), so the tab on show is not the first in the tree.
void checkRealBrowser(const QString &program,
                      const std::function<QStringList(const TestFolder &, const QUrl &, const QUrl &)> &arguments)
{
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty());
    AccessibilityBus bus(server.display());
    ASSERT_TRUE(bus.ready());

    FakeHttpServer pages;
    pages.setResponder([](const FakeHttpServer::Request &request) {
        FakeHttpServer::Reply page;
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        // Every path other than the first page's gets the second page, including requests a
        // browser makes by itself, such as for an icon.
        const QByteArray name = request.path.startsWith("/notes/first") ? "first" : "second";
        page.body = "<!doctype html><title>Tallowin page " + name + "</title><p>Hello</p>";
        if (name == "first")
            page.body += "<script>window.open('/notes/second?from=mail#top')</script>";
        return page;
    });
    const QUrl first = pages.url("/notes/first");
    QUrl second = pages.url("/notes/second");
    // Query and fragment must equal those in the script above. The second page can be opened by
    // that script or from the command line, and both ways have to end in the same address.
    second.setQuery("from=mail");
    second.setFragment("top");
    // Declared before the browser process, so the folder is removed only after the process object
    // is gone.
    TestFolder profile;
    QProcess browser;
    browser.setProcessEnvironment(windowEnvironment(server.display()));
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.setStandardErrorFile(QProcess::nullDevice());
    // The callback runs before the process starts, so it can also put files into the profile that
    // the browser reads at startup.
    browser.start(program, arguments(profile, first, second));
    ASSERT_TRUE(browser.waitForStarted());

    Desktop desktop(server.display());
    std::optional<uint32_t> window;
    // The assignment inside the check keeps the id from the poll that succeeded. A real browser
    // gets 60 s here because a first start with an empty profile can be slow.
    ASSERT_TRUE(eventually([&] { return (window = desktop.windowTitled("Tallowin page")).has_value(); }, 60s))
        << "the browser showed no window with the pages";
    desktop.activate(*window);
    // Both pages load before the reads, so the title names the tab on show for good.
    const auto loaded = [&](const QByteArray &path) {
        // One local list, so that begin and end belong to the same container. Comparing only the
        // start of the path makes a query behind it irrelevant.
        const auto requests = pages.requests();
        return std::any_of(requests.begin(), requests.end(),
                           [&](const FakeHttpServer::Request &request) { return request.path.startsWith(path); });
    };
    ASSERT_TRUE(eventually([&] { return loaded("/notes/first") && loaded("/notes/second"); }, 30s));
    // The browser shows no sign that its title has caught up with the loaded tab.
    QThread::msleep(500);
    LiveCapture capture(server.display());
    const std::optional<FrontWindow> front = capture.windows.read();
    ASSERT_TRUE(front);
    // Which tab ends up in front depends on the browser, so the expected address follows the
    // window title instead of being fixed.
    const bool secondShown = front->title.value_or(QString()).contains("Tallowin page second");
    const QString shown = (secondShown ? second : first).toString();
    EXPECT_EQ(capture.settledAddress(), shown);
    // The expected value goes through the service's own reduction of an address, so this compares
    // the path of a live capture with that function; the exact shortened form is checked with the
    // helper windows above.
    EXPECT_EQ(capture.capturedUrl(), CaptureService::storedAddress(shown));

    // Gives the browser 10 s to close by itself before it is killed. The final wait makes sure
    // that it has ended before its profile, pages and display are torn down.
    browser.terminate();
    if (!browser.waitForFinished(10'000))
        browser.kill();
    browser.waitForFinished();
}

}

TEST(AtspiBrowserAddressReader, readsTheAddressOfARealFirefox)
{
    if (!qEnvironmentVariableIsSet(privateBusVariable))
        return runInsideThePrivateSession("readsTheAddressOfARealFirefox");
    const QString firefox = programNamed({"firefox-esr", "firefox"});
    if (firefox.isEmpty() || launcherProgram().isEmpty())
        GTEST_SKIP() << "needs Firefox (firefox-esr) and at-spi-bus-launcher (at-spi2-core)";
    // The second address goes unused because the first page opens it. That needs the last
    // preference, which lets a page open a window while loading, without a click. The others keep
    // welcome, update and default browser prompts from getting in front of the test page, and
    // --no-remote keeps an instance that is already running from taking over the address.
    checkRealBrowser(firefox, [](const TestFolder &profile, const QUrl &first, const QUrl &) {
        profile.write("user.js", "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                                 "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                                 "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                                 "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                                 "user_pref(\"app.update.disabledForTesting\", true);\n"
                                 "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                                 "user_pref(\"dom.disable_open_during_load\", false);\n");
        return QStringList{"--no-remote", "--profile", profile.path(), first.toString()};
    });
}

TEST(AtspiBrowserAddressReader, readsTheAddressOfARealChromium)
{
    if (!qEnvironmentVariableIsSet(privateBusVariable))
        return runInsideThePrivateSession("readsTheAddressOfARealChromium");
    const QString chromium = programNamed({"chromium", "chromium-browser"});
    if (chromium.isEmpty() || launcherProgram().isEmpty())
        GTEST_SKIP() << "needs Chromium (chromium) and at-spi-bus-launcher (at-spi2-core)";
    // Both pages are given as arguments and open as tabs. The separate data directory keeps the
    // start from being passed to a Chromium that is already running, and the basic password store
    // avoids a question from the desktop's keyring.
    checkRealBrowser(chromium, [](const TestFolder &profile, const QUrl &first, const QUrl &second) {
        // Without a screen reader listening, Chromium shows the bus its windows but nothing in
        // them unless it is told to.
        QStringList arguments{"--no-first-run", "--no-default-browser-check", "--password-store=basic",
                              "--disable-gpu", "--force-renderer-accessibility", "--user-data-dir=" + profile.path()};
        // Chromium refuses to run as root inside its sandbox.
        if (::geteuid() == 0)
            arguments << "--no-sandbox";
        return arguments << first.toString() << second.toString();
    });
}

TEST(AtspiBrowserAddressReader, theRealBrowserTestsSkipOnAMachineWithoutTheBrowser)
{
    // The other way round from the tests above: this one works only outside the private session,
    // since the runs it starts set up their own.
    if (qEnvironmentVariableIsSet(privateBusVariable))
        GTEST_SKIP() << "runs the tests itself, each in its own private session";
    // A PATH that holds the session bus and nothing else: no browser is found.
    TestFolder programs;
    // Both are needed because dbus-run-session starts dbus-daemon. Links in an otherwise empty
    // folder make them reachable without the rest of the directories they come from.
    for (const char *name : {"dbus-run-session", "dbus-daemon"}) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty())
            GTEST_SKIP() << "needs " << name;
        ASSERT_TRUE(QFile::link(program, programs.filePath(name)));
    }
    for (const char *test : {"readsTheAddressOfARealFirefox", "readsTheAddressOfARealChromium"}) {
        SCOPED_TRACE(test);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", programs.path());
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // The test program is started by its full path, so the reduced PATH does not affect
        // finding it.
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AtspiBrowserAddressReader.") + test});
        ASSERT_TRUE(run.waitForFinished(60'000));
        const QString output = QString::fromUtf8(run.readAll());
        // A skipped test is not a failure for GoogleTest, so the exit code stays 0. Only the
        // output, with both channels merged, tells a skip from a pass.
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  SKIPPED ] 1 test")) << output.toStdString();
        EXPECT_TRUE(output.contains("needs ")) << "the reason is passed on";
    }
}
