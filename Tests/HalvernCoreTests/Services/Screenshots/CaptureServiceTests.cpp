/*
 * Checks what the capture service learns about the window in front: file, language, repository,
 * terminal command and browser address. Fake readers supply the window and the address, while git
 * is either the real program, working on repositories in the test home, or a small script that
 * leaves a marker file when it runs. The service's tasks are run to completion through runTask.
 * Counters and markers prove the negative cases, where without consent, or in a foreign folder,
 * something must not even be tried.
 */
#include "HalvernCore/Services/Screenshots/CaptureService.h"

#include "HalvernCore/Platform/BrowserAddressReader.h"
#include "HalvernCore/Platform/FrontWindowReader.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

using DeveloperContext = CaptureService::DeveloperContext;

namespace {

// The service takes ownership of the reader, so the count of reads is kept outside, where the test
// can still see it.
class FakeFrontWindowReader : public FrontWindowReader
{
public:
    explicit FakeFrontWindowReader(std::optional<FrontWindow> window, int *reads)
        : m_window(std::move(window))
        , m_reads(reads)
    {
    }

    std::optional<FrontWindow> read() override
    {
        ++*m_reads;
        return m_window;
    }

private:
    std::optional<FrontWindow> m_window;
    // Borrowed from the Capture that owns the service, and it must outlive this reader.
    int *m_reads;
};

// Shows one text as the address; a held reader ignores its deadline until it is let go.
class FakeAddressReader : public BrowserAddressReader
{
public:
    explicit FakeAddressReader(QString shown, bool held = false)
        : m_shown(std::move(shown))
        , m_held(held)
    {
    }

    std::optional<QString> read(const FrontWindow &, Deadline) override
    {
        // Counted before the wait, so a read that hangs is already included.
        ++reads;
        // Blocks while the value is true and returns at once when the reader is not held.
        m_held.wait(true);
        return m_shown;
    }
    Accessibility accessibility(Deadline) override { return Accessibility::on; }

    void release()
    {
        // The value has to change before the notification, because a woken waiter looks at it
        // again and would go back to sleep on true.
        m_held = false;
        m_held.notify_all();
    }

    // Atomic because a held read blocks a different thread from the one on which the test goes on
    // and checks the count.
    std::atomic<int> reads = 0;

private:
    QString m_shown;
    std::atomic<bool> m_held;
};

// A service over a scripted window, with consent given unless a test says otherwise.
struct Capture
{
    TestFolder folder;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::atPath(folder.filePath("defaults.conf"));
    // Declared before the service, which holds a pointer to it through the reader, so the service
    // is destroyed first. The same goes for the defaults, which are handed over by reference.
    int reads = 0;
    std::unique_ptr<CaptureService> service;

    explicit Capture(std::optional<FrontWindow> window = std::nullopt, bool allowed = true,
                     QString git = QStandardPaths::findExecutable("git"),
                     std::shared_ptr<BrowserAddressReader> addresses = nullptr)
    {
        // Refusal is modelled by leaving the key unset, not by storing false.
        if (allowed)
            defaults->setBoolean(CaptureService::consentKey, true);
        service = std::make_unique<CaptureService>(std::make_unique<FakeFrontWindowReader>(window, &reads),
                                                   std::move(git), *defaults, std::move(addresses));
    }

    // Hands the window in directly, so the window reader plays no part here.
    DeveloperContext developer(const FrontWindow &window) { return runTask(service->developerContext(window)); }
    std::optional<ProcessingPipeline::SourceContext> capture() { return runTask(service->captureContext()); }
};

// Leaves process id, desktop id and display at their defaults. Tests that need a browser address
// must set the process id themselves, because no address is read without one.
FrontWindow windowOf(const QString &instance, const QString &windowClass, std::optional<QString> title)
{
    FrontWindow window;
    window.windowInstance = instance;
    window.windowClass = windowClass;
    window.title = std::move(title);
    return window;
}

QString home(const QString &relative)
{
    return TestEnvironment::home() + u'/' + relative;
}

void git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // The identity is passed on the command line so that a commit works on a machine without any
    // git configuration.
    process.start("git", QStringList{"-c", "user.name=Test", "-c", "user.email=test@example.invalid"} + arguments);
    // A failed assertion leaves just this helper, not the calling test, which carries on after
    // recording the failure.
    ASSERT_TRUE(process.waitForFinished(10'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

QString gitOutput(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start("git", arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A repository in the test home with one commit on "main".
QString makeRepository(const QString &name)
{
    const QString path = home(name);
    QDir().mkpath(path);
    // Naming the branch makes the tests independent of the machine's default for new repositories.
    git(path, {"init", "-q", "-b", "main"});
    QFile file(path + "/main.c");
    file.open(QIODevice::WriteOnly);
    file.write("int main() {}\n");
    file.close();
    git(path, {"add", "main.c"});
    git(path, {"commit", "-q", "-m", "First"});
    return path;
}

QString writeScript(const TestFolder &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder.write(name, "#!/bin/sh\n" + body + "\n");
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}

TEST(CaptureService, picksTheDeveloperRuleByWindowClassAndTitle)
{
    // The expected values are positional: file first, language third, repository or folder fourth,
    // terminal command seventh. For "user@host: ~/src $ make test" the part before the dollar sign
    // gives the folder, with the tilde expanded to the test home, and the part after it gives the
    // command. In the scrubbed command a single space takes the place of the mail address, which
    // leaves three spaces in a row.
    const struct {
        const char *name;
        FrontWindow window;
        DeveloperContext expected;
    } cases[] = {
        {"an editor", windowOf("code", "Code", "main.c \u2014 MyApp"), {"main.c", {}, "c", "MyApp"}},
        {"an editor with hyphens", windowOf("code", "Code", "main.c - MyApp - Visual Studio Code"),
         {"main.c", {}, "c", "MyApp"}},
        {"an editor with an en dash", windowOf("cursor", "Cursor", "app.py \u2013 tool"), {"app.py", {}, "python", "tool"}},
        {"an editor title without a separator", windowOf("code", "Code", "Welcome"), {}},
        {"an editor without a title", windowOf("windsurf", "Windsurf", std::nullopt), {}},
        {"JetBrains", windowOf("jetbrains-idea", "jetbrains-idea", "Main.kt - shop"), {"Main.kt", {}, "kotlin", "shop"}},
        {"Sublime", windowOf("sublime_text", "Sublime_text", "notes.md \u2014 Project"), {"notes.md", {}, "markdown"}},
        {"Sublime without a separator", windowOf("sublime_text", "Sublime_text", "notes.md"), {"notes.md", {}, "markdown"}},
        {"a terminal with a folder", windowOf("gnome-terminal-server", "Gnome-terminal", "~/src/app \u2014 zsh"),
         {{}, {}, {}, home("src/app")}},
        {"a terminal with a command", windowOf("xterm", "XTerm", "user@host: ~/src $ make test"),
         {{}, {}, {}, home("src"), {}, {}, "make test"}},
        {"a terminal command is scrubbed", windowOf("kitty", "kitty", "$ curl -u me@example.com x.test"),
         {{}, {}, {}, {}, {}, {}, "curl -u   x.test"}},
        {"a terminal by its class", windowOf("alacritty", "Alacritty", "/tmp"), {{}, {}, {}, "/tmp"}},
        {"vim in any window", windowOf("firefox", "firefox", "script.R - VIM"), {"script.R", {}, "r"}},
        {"nvim in any window", windowOf("foo", "Foo", "Makefile \u2014 NVIM"), {"Makefile"}},
        {"vim in the text of a page", windowOf("firefox", "firefox", "Learning Vim"), {"Learning Vim"}},
        {"another application", windowOf("firefox", "firefox", "News"), {}},
        {"no window class", windowOf("", "", "main.c \u2014 MyApp"), {}},
        {"no title", windowOf("firefox", "firefox", std::nullopt), {}},
    };
    // Needs no window of its own, since each case passes one in.
    Capture capture;
    for (const auto &testCase : cases)
        EXPECT_EQ(capture.developer(testCase.window), testCase.expected) << testCase.name;
}

TEST(CaptureService, namesTheLanguageByExtension)
{
    // Only the last extension counts, and case does not matter: "a.TSX" is typescript, while
    // "archive.tar.gz" ends in an extension without a language. The dot in "dir.d/file.hpp"
    // belongs to the folder and must not be taken for the extension.
    const struct {
        const char *path;
        std::optional<QString> language;
    } cases[] = {
        {"main.c", "c"},         {"script.R", "r"},       {"Makefile", std::nullopt}, {"a.TSX", "typescript"},
        {"x.dockerfile", "dockerfile"}, {"notes.markdown", "markdown"}, {"archive.tar.gz", std::nullopt},
        {"dir.d/file.hpp", "cpp"}, {"config.yml", "yaml"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(CaptureService::detectLanguage(testCase.path), testCase.language) << testCase.path;
}

TEST(CaptureService, capturesTheWindowInFront)
{
    FrontWindow window = windowOf("code", "Code", "main.c \u2014 MyApp");
    window.desktopId = "code";
    window.appName = "Visual Studio Code";
    window.pid = 4242;
    window.displayId = 7;
    Capture capture(window);

    const auto captured = capture.capture();
    ASSERT_TRUE(captured);
    const ProcessingPipeline::SourceContext &context = *captured;

    EXPECT_EQ(context.bundleID, "code");
    EXPECT_EQ(context.appName, "Visual Studio Code");
    EXPECT_EQ(context.windowTitle, "main.c \u2014 MyApp");
    EXPECT_EQ(context.pid, 4242);
    EXPECT_EQ(context.displayID, 7u);
    EXPECT_EQ(context.codeFilePath, "main.c");
    EXPECT_EQ(context.codeLanguage, "c");
    EXPECT_EQ(context.gitRepo, "MyApp");
    // The name "MyApp" comes from the title alone. No such repository is created in the test home,
    // so there is no branch to report.
    EXPECT_FALSE(context.gitBranch);
    EXPECT_FALSE(context.url);
    EXPECT_FALSE(context.spaceID);

    // With neither desktop id nor window instance, the window class serves as the identifier.
    Capture classOnly(windowOf("", "XTerm", std::nullopt));
    EXPECT_EQ(classOnly.capture().value_or(ProcessingPipeline::SourceContext{}).bundleID, "XTerm");
}

TEST(CaptureService, capturesNothingWithoutConsentOrWindow)
{
    TestFolder scripts;
    const QString marker = scripts.filePath("git-ran");
    const QString fakeGit = writeScript(scripts, "git", "touch '" + marker.toUtf8() + "'\necho main");
    // A real repository that matches the title, so that git would have a reason to run if consent
    // were ignored.
    makeRepository("consent");

    Capture refused(windowOf("code", "Code", "main.c \u2014 consent"), false, fakeGit);
    EXPECT_EQ(refused.capture(), std::nullopt);
    // Consent is checked before the window is even read, not just before the result is handed out.
    EXPECT_EQ(refused.reads, 0);
    EXPECT_FALSE(QFile::exists(marker));

    // Consent is given here but no window is in front: the reader is asked once and the capture
    // ends empty.
    Capture noWindow;
    EXPECT_EQ(noWindow.capture(), std::nullopt);
    EXPECT_EQ(noWindow.reads, 1);
}

TEST(CaptureService, readsBranchAndCommitOfARealRepository)
{
    const QString repository = makeRepository("shop");
    Capture capture;

    // The title holds just the folder's name. It has to be found in the home for git to answer,
    // yet the reported repository stays "shop".
    const auto editor = capture.developer(windowOf("code", "Code", "main.c \u2014 shop"));
    EXPECT_EQ(editor.gitBranch, "main");
    // Git chooses the length of a short hash itself, so the expected value is asked for and not
    // spelled out.
    EXPECT_EQ(editor.gitCommit, gitOutput(repository, {"rev-parse", "--short", "HEAD"}));
    EXPECT_EQ(editor.gitRepo, "shop");

    const auto terminal = capture.developer(windowOf("konsole", "konsole", "~/shop $ ls"));
    // A terminal title carries a path, so here the repository is the full folder.
    EXPECT_EQ(terminal.gitRepo, repository);
    EXPECT_EQ(terminal.gitBranch, "main");
    EXPECT_EQ(terminal.terminalCommand, "ls");

    // A detached head has no branch: git says so with exit 0 and no output.
    git(repository, {"checkout", "-q", "--detach"});
    const auto detached = capture.developer(windowOf("code", "Code", "main.c \u2014 shop"));
    EXPECT_FALSE(detached.gitBranch);
    EXPECT_TRUE(detached.gitCommit);
}

TEST(CaptureService, neverLetsGitRunWhatTheRepositoryNames)
{
    const QString repository = makeRepository("monitored");
    TestFolder scripts;
    const QString marker = scripts.filePath("monitor-ran");
    const QString monitor = writeScript(scripts, "monitor", "touch '" + marker.toUtf8() + "'");
    // With this setting git runs the named program during a status, so a repository could start
    // code of its own choosing.
    git(repository, {"config", "core.fsmonitor", monitor});
    git(repository, {"config", "core.hooksPath", scripts.path()});
    // Plain git runs the monitor of this repository.
    QProcess plain;
    plain.setWorkingDirectory(repository);
    plain.start("git", {"status", "--porcelain"});
    ASSERT_TRUE(plain.waitForFinished(10'000));
    ASSERT_TRUE(QFile::exists(marker)) << "the fixture's monitor should run without the guard";
    // The plain run above has just created the marker, so it must go before the guarded run or the
    // last check would fail.
    QFile::remove(marker);

    Capture capture;
    // The result does not matter here; status is the command that would trigger the monitor.
    runTask(capture.service->runGitCommand({"status", "--porcelain"}, repository));
    // Shows that the guard still lets an ordinary command through with its output.
    EXPECT_TRUE(runTask(capture.service->runGitCommand({"rev-parse", "--short", "HEAD"}, repository)));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(CaptureService, killsAGitThatHangs)
{
    TestFolder scripts;
    // With exec the shell is replaced by sleep, so killing the process ends the sleeper itself.
    // Otherwise a child could live on and keep the output open.
    const QString sleeper = writeScript(scripts, "git", "exec sleep 20");
    QDir().mkpath(home("slow"));
    Capture capture(std::nullopt, true, sleeper);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runTask(capture.service->runGitCommand({"branch", "--show-current"}, home("slow"))));
    // The upper bound is far below the script's 20 seconds, so the process was not waited for. The
    // lower one, with 100 ms of slack, shows that the time limit ended it and not an early
    // failure.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_GE(timer.elapsed(), CaptureService::gitTimeoutMilliseconds - 100);

    // A program that cannot be started gives an empty result, the same as a timeout.
    Capture missing(std::nullopt, true, scripts.filePath("no-such-git"));
    EXPECT_FALSE(runTask(missing.service->runGitCommand({"branch"}, home("slow"))));
}

TEST(CaptureService, runsGitOnlyInThePersonsOwnExistingFolders)
{
    TestFolder scripts;
    const QString marker = scripts.filePath("git-ran");
    const QString fakeGit = writeScript(scripts, "git", "touch '" + marker.toUtf8() + "'\necho main");
    Capture capture(std::nullopt, true, fakeGit);

    // Owned by someone else: a folder given to "nobody" when the tests run as root, else "/".
    TestFolder foreign;
    QString foreignFolder = "/";
    if (::geteuid() == 0 && ::chown(QFile::encodeName(foreign.path()).constData(), 65534, 65534) == 0)
        foreignFolder = foreign.path();
    // The link itself lies in the person's home, so this catches a check that looks at the link
    // and not at the folder it leads to.
    QFile::link(foreignFolder, home("link-to-foreign"));
    const QString file = scripts.write("a-file", "x");

    // Four refusals: a foreign folder, a link to it, a folder that does not exist, and a file in
    // place of a folder.
    for (const QString &folder : {foreignFolder, home("link-to-foreign"), home("missing"), file})
        EXPECT_FALSE(runTask(capture.service->runGitCommand({"branch"}, folder))) << folder.toStdString();
    EXPECT_FALSE(QFile::exists(marker));

    QDir().mkpath(home("mine"));
    EXPECT_EQ(runTask(capture.service->runGitCommand({"branch"}, "mine")), "main"); // relative to home
    // Shows that the script does leave its marker when it runs, which gives the earlier check for
    // its absence its meaning.
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(CaptureService, storesAnAddressWithoutQueryFragmentOrPrivateText)
{
    EXPECT_EQ(CaptureService::storedAddress("https://x.test/a?token=abc#f"), "https://x.test/a");
    EXPECT_EQ(CaptureService::storedAddress("https://x.test/a/b"), "https://x.test/a/b");
    // Checks just that the mail address is gone and leaves open what takes its place in the path.
    EXPECT_FALSE(CaptureService::storedAddress("https://x.test/mail/me@example.com").contains("me@example.com"));
}

TEST(CaptureService, readsTheAddressOfAKnownBrowserOnly)
{
    // Sets a process id, so that for these windows the decision depends on the names alone.
    const auto browser = [](const QString &instance, const QString &windowClass, std::optional<QString> desktopId) {
        FrontWindow window = windowOf(instance, windowClass, "Page");
        window.desktopId = std::move(desktopId);
        window.pid = 4242;
        return window;
    };
    // One matching name is enough: some rows have no desktop id, and the Flathub row has nothing
    // but a desktop id. The last row is built without a process id, so no read takes place
    // although the class is known.
    const struct {
        const char *name;
        FrontWindow window;
        bool read;
    } cases[] = {
        {"Firefox", browser("firefox", "firefox", std::nullopt), true},
        {"Firefox ESR", browser("Navigator", "firefox-esr", "firefox-esr"), true},
        {"Firefox from Flathub", browser("", "", "org.mozilla.firefox"), true},
        {"Chromium", browser("chromium", "Chromium", "chromium"), true},
        {"Chrome", browser("google-chrome", "Google-chrome", "google-chrome"), true},
        {"Brave", browser("brave-browser", "Brave-browser", std::nullopt), true},
        {"Edge", browser("microsoft-edge", "Microsoft-edge", std::nullopt), true},
        {"Opera", browser("opera", "Opera", std::nullopt), true},
        {"Vivaldi", browser("vivaldi-stable", "Vivaldi-stable", std::nullopt), true},
        {"an editor", browser("code", "Code", "code"), false},
        {"a window without a class", browser("", "", std::nullopt), false},
        {"a browser without a process id", windowOf("firefox", "firefox", "Page"), false},
    };
    for (const auto &testCase : cases) {
        auto addresses = std::make_shared<FakeAddressReader>("https://x.test/page?token=secret#top");
        Capture capture(testCase.window, true, QString(), addresses);
        const auto context = capture.capture();
        ASSERT_TRUE(context) << testCase.name;
        // The count matters beside the address: a reader that was asked and then ignored would
        // also leave the address empty.
        EXPECT_EQ(addresses->reads, testCase.read ? 1 : 0) << testCase.name;
        EXPECT_EQ(context->url, testCase.read ? std::optional<QString>("https://x.test/page") : std::nullopt)
            << testCase.name;
    }

    auto addresses = std::make_shared<FakeAddressReader>("https://x.test/page");
    Capture refused(browser("firefox", "firefox", std::nullopt), false, QString(), addresses);
    EXPECT_EQ(refused.capture(), std::nullopt);
    EXPECT_EQ(addresses->reads, 0) << "nothing is read without consent";
}

TEST(CaptureService, keepsOnlyWhatReadsAsAnAbsoluteAddress)
{
    const struct {
        const char *shown;
        std::optional<QString> url;
    } cases[] = {
        {"example.com/a/b?q=1", "https://example.com/a/b"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"weather tomorrow", std::nullopt},
        {"about:preferences", std::nullopt},
        {"", std::nullopt},
    };
    FrontWindow window = windowOf("firefox", "firefox", "Page");
    window.pid = 4242;
    for (const auto &testCase : cases) {
        Capture capture(window, true, QString(), std::make_shared<FakeAddressReader>(testCase.shown));
        EXPECT_EQ(capture.capture().value_or(ProcessingPipeline::SourceContext{}).url, testCase.url) << testCase.shown;
    }
}

TEST(CaptureService, givesUpOnABrowserThatDoesNotAnswerInTime)
{
    FrontWindow window = windowOf("firefox", "firefox", "Page");
    window.pid = 4242;
    // Held from the start, so the read blocks regardless of the deadline it is given.
    auto addresses = std::make_shared<FakeAddressReader>("https://x.test/late", true);
    Capture capture(window, true, QString(), addresses);

    QElapsedTimer timer;
    timer.start();
    const auto first = capture.capture();
    ASSERT_TRUE(first);
    // The reader is still blocked at this point, so the service must have stopped waiting on its
    // own.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(first->url);
    EXPECT_EQ(first->windowTitle, "Page") << "the rest of the context is kept";

    // The hung read is not piled upon.
    EXPECT_FALSE(capture.capture().value_or(ProcessingPipeline::SourceContext{}).url);
    EXPECT_EQ(addresses->reads, 1);

    // Once it has returned, the next capture reads again.
    addresses->release();
    // The released read ends on its own thread at a moment the test cannot know, so captures are
    // repeated until one has an address, for up to five seconds. The result of the wait can be
    // dropped because the check below fails if no address came.
    std::optional<QString> url;
    (void)QTest::qWaitFor([&] {
        url = capture.capture().value_or(ProcessingPipeline::SourceContext{}).url;
        return url.has_value();
    }, 5000);
    EXPECT_EQ(url, "https://x.test/late");
    // One read that hung and at least one new one. The exact number depends on timing, so just the
    // minimum is checked.
    EXPECT_GE(addresses->reads, 2);
}
