/*
 * Builds a source context from the window in front: its application, title and process, the web
 * address of a known browser, and the file, repository or command that a developer tool's title
 * gives away. captureContext leads: after the consent check it reads the window, then awaits
 * browserAddress and developerContext one after the other. Window reads and git runs go through
 * runInBackground, while an address read gets a detached thread of its own. The flag behind
 * m_addressReadRunning is shared with that thread and admits one address read at a time.
 */
#include "HalvernCore/Services/Screenshots/CaptureService.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/AtspiBrowserAddressReader.h"
#include "HalvernCore/Platform/BrowserAddressReader.h"
#include "HalvernCore/Platform/ChildProcess.h"
#include "HalvernCore/Platform/FrontWindowReader.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Platform/X11FrontWindowReader.h"
#include "HalvernCore/Services/Screenshots/Redactor.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What kind of developer tool a window belongs to, told by its window class.
enum class Tool { editor, jetbrains, sublime, terminal };

// Compared without regard to case, and in full unless prefix is set: "jetbrains-idea" meets the
// "jetbrains-" rule, but "code-insiders" does not meet "code".
struct ClassRule
{
    const char *name;
    Tool tool;
    bool prefix = false; // the class begins with the name
};

// The Linux window classes of the editors, IDEs and terminals the rules know.
constexpr ClassRule classRules[] = {
    {"code", Tool::editor},
    {"cursor", Tool::editor},
    {"windsurf", Tool::editor},
    {"jetbrains-", Tool::jetbrains, true},
    {"sublime_text", Tool::sublime},
    {"gnome-terminal-server", Tool::terminal},
    {"konsole", Tool::terminal},
    {"xterm", Tool::terminal},
    {"kitty", Tool::terminal},
    {"Alacritty", Tool::terminal},
    {"org.wezfurlong.wezterm", Tool::terminal},
    {"tilix", Tool::terminal},
    {"xfce4-terminal", Tool::terminal},
    {"terminator", Tool::terminal},
    {"foot", Tool::terminal},
};

// Matched like ClassRule, except that isKnownBrowser also holds the desktop id against these
// names, which is why reverse-domain ids stand among them.
struct BrowserRule
{
    const char *name;
    bool prefix = false; // the name begins with it ("firefox-esr", "google-chrome-beta")
};

// The browsers whose address is read, as Linux names their windows and desktop files.
constexpr BrowserRule browserRules[] = {
    {"firefox", true},         {"org.mozilla.firefox"},   {"chromium", true},        {"org.chromium.Chromium"},
    {"google-chrome", true},   {"com.google.Chrome"},     {"brave-browser", true},   {"com.brave.Browser"},
    {"microsoft-edge", true},  {"com.microsoft.Edge"},    {"opera", true},           {"com.opera.Opera"},
    {"vivaldi", true},         {"com.vivaldi.Vivaldi"},
};

// Tries the window's instance name against all rules before its class, so the instance decides
// when the two would match different tools. Empty names are skipped, and no match gives no tool,
// which sends developerContext on to its Vim check.
std::optional<Tool> toolOf(const FrontWindow &window)
{
    for (const QString &name : {window.windowInstance, window.windowClass}) {
        if (name.isEmpty())
            continue;
        for (const ClassRule &rule : classRules) {
            const QLatin1StringView ruleName(rule.name);
            if (rule.prefix ? name.startsWith(ruleName, Qt::CaseInsensitive)
                            : name.compare(ruleName, Qt::CaseInsensitive) == 0)
                return rule.tool;
        }
    }
    return std::nullopt;
}

// Linux editors write " - " where others write " — ".
QStringList titleParts(const QString &title)
{
    // The spaces around the dash are part of the separator, so "my-app.ts - shop" splits into
    // "my-app.ts" and "shop" and the hyphen inside the file name survives.
    static const QRegularExpression separator(QStringLiteral(" (?:\u2014|\u2013|-) "));
    return title.split(separator);
}

QString trimmed(const QString &text)
{
    return DocumentText::trimSpacesAndTabs(text);
}

// Keys must be lower case, because detectLanguage looks up a lower-cased extension. The table is
// built on the first call and only read afterwards.
const QHash<QString, QString> &languages()
{
    static const QHash<QString, QString> table = [] {
        const std::pair<const char *, const char *> entries[] = {
            {"swift", "swift"},       {"py", "python"},        {"js", "javascript"},  {"jsx", "javascript"},
            {"ts", "typescript"},     {"tsx", "typescript"},   {"java", "java"},      {"kt", "kotlin"},
            {"rs", "rust"},           {"go", "go"},            {"rb", "ruby"},        {"php", "php"},
            {"cs", "csharp"},         {"cpp", "cpp"},          {"cc", "cpp"},         {"cxx", "cpp"},
            {"hpp", "cpp"},           {"c", "c"},              {"h", "c"},            {"m", "objectivec"},
            {"mm", "objectivecpp"},   {"scala", "scala"},      {"clj", "clojure"},    {"fs", "fsharp"},
            {"ml", "ocaml"},          {"hs", "haskell"},       {"lua", "lua"},        {"pl", "perl"},
            {"sh", "bash"},           {"bash", "bash"},        {"zsh", "zsh"},        {"fish", "fish"},
            {"ps1", "powershell"},    {"sql", "sql"},          {"html", "html"},      {"htm", "html"},
            {"css", "css"},           {"scss", "scss"},        {"sass", "sass"},      {"less", "less"},
            {"json", "json"},         {"xml", "xml"},          {"yaml", "yaml"},      {"yml", "yaml"},
            {"toml", "toml"},         {"ini", "ini"},          {"cfg", "ini"},        {"conf", "ini"},
            {"md", "markdown"},       {"markdown", "markdown"}, {"txt", "text"},      {"r", "r"},
            {"jl", "julia"},          {"dart", "dart"},        {"vue", "vue"},        {"svelte", "svelte"},
            {"astro", "astro"},       {"graphql", "graphql"},  {"gql", "graphql"},    {"proto", "protobuf"},
            {"dockerfile", "dockerfile"}, {"tf", "terraform"}, {"hcl", "hcl"},
        };
        QHash<QString, QString> built;
        for (const auto &[extension, language] : entries)
            built.insert(QString::fromLatin1(extension), QString::fromLatin1(language));
        return built;
    }();
    return table;
}

// The folder git may run in: the path made absolute against the home folder, resolved, an
// existing folder owned by the person running the app. A window title is outside input.
std::optional<QString> gitFolder(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // A bare project name from a title is taken as a folder in the home folder: "shop" becomes
    // "shop" below home, while an absolute path stays as it is.
    const QString absolute = QDir(QDir::homePath()).absoluteFilePath(AppSettings::expandingTilde(path));
    // Links are resolved before the checks, so that the owner and type tested below are those of
    // the folder git will really run in. A path that does not exist resolves to an empty string.
    const QString resolved = QFileInfo(absolute).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    struct stat status {};
    if (::stat(QFile::encodeName(resolved).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::geteuid())
        return std::nullopt;
    return resolved;
}

// Blocks its thread while git starts and runs, waiting up to gitTimeoutMilliseconds for each, so
// it is called through runInBackground. A refused folder, a timeout, a failed exit and unusable
// output all give the same empty answer.
std::optional<QString> runGit(const QString &program, const QStringList &arguments, const QString &path)
{
    const auto folder = gitFolder(path);
    if (!folder)
        return std::nullopt;
    QProcess git;
    git.setProgram(program);
    // Nothing the repository's configuration names runs: no file-system monitor, no hooks.
    git.setArguments(QStringList{"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null"} + arguments);
    // Git inherits the app's environment with a few changes. An inherited GIT_DIR or GIT_WORK_TREE
    // would make it answer for another repository than the working folder, a prompt would wait for
    // input nobody gives, and optional locks would let a mere query write to the repository.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GIT_CONFIG_NOSYSTEM", "1");
    environment.insert("GIT_TERMINAL_PROMPT", "0");
    environment.insert("GIT_OPTIONAL_LOCKS", "0");
    environment.remove("GIT_DIR");
    environment.remove("GIT_WORK_TREE");
    git.setProcessEnvironment(environment);
    git.setWorkingDirectory(*folder);
    // With the null device as input, a read ends at once instead of waiting; error text is
    // dropped, since only the exit code is looked at.
    git.setStandardInputFile(QProcess::nullDevice());
    git.setStandardErrorFile(QProcess::nullDevice());
    ChildProcess::endWithParent(git);
    git.start();
    if (!git.waitForStarted(CaptureService::gitTimeoutMilliseconds))
        return std::nullopt;
    if (!git.waitForFinished(CaptureService::gitTimeoutMilliseconds)) {
        // After the kill, the second wait collects the process, so the QProcess is not destroyed
        // while its child still runs.
        git.kill();
        git.waitForFinished();
        return std::nullopt;
    }
    // Outside a repository git exits with an error, so an ordinary folder ends here and yields no
    // branch or commit.
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString output = QString(decoder.decode(git.readAllStandardOutput())).trimmed();
    // Empty output is a normal case: on a detached HEAD "branch --show-current" succeeds and
    // prints nothing, so the branch stays unset. Output that is not valid UTF-8 is dropped whole.
    if (decoder.hasError() || output.isEmpty())
        return std::nullopt;
    return output;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

}

CaptureService &CaptureService::shared()
{
    // When git is not installed findExecutable gives an empty path, which runGitCommand takes as
    // the sign to run nothing.
    static CaptureService service(std::make_unique<X11FrontWindowReader>(),
                                  QStandardPaths::findExecutable(QStringLiteral("git")), UserDefaults::standard(),
                                  std::make_shared<AtspiBrowserAddressReader>());
    return service;
}

CaptureService::CaptureService(std::unique_ptr<FrontWindowReader> reader, QString gitProgram, UserDefaults &defaults,
                               std::shared_ptr<BrowserAddressReader> addresses)
    : m_reader(std::move(reader))
    , m_gitProgram(std::move(gitProgram))
    , m_defaults(defaults)
    , m_addresses(std::move(addresses))
{
}

CaptureService::~CaptureService() = default;

QCoro::Task<std::optional<ProcessingPipeline::SourceContext>> CaptureService::captureContext()
{
    // None, not an empty context: a file with no context is read by its content alone (a
    // photo in Downloads takes the document road), while an empty one would mark it captured.
    if (!m_defaults.boolean(consentKey).value_or(false))
        co_return std::nullopt;

    // The background read borrows the reader through a plain pointer, so the service must outlive
    // it.
    FrontWindowReader *reader = m_reader.get();
    auto readWindow = [reader] { return reader->read(); };
    const std::optional<FrontWindow> window = co_await runInBackground(std::move(readWindow));
    if (!window)
        co_return std::nullopt;

    ProcessingPipeline::SourceContext context;
    // The desktop id is preferred, then the window class, then the instance name; if all are
    // missing or empty the field stays unset.
    context.bundleID = window->desktopId ? window->desktopId
                                         : nonEmpty(window->windowClass.isEmpty() ? window->windowInstance
                                                                                  : window->windowClass);
    context.appName = window->appName;
    context.windowTitle = window->title;
    context.pid = window->pid;
    context.displayID = window->displayId;
    // browserAddress and developerContext take the window by reference. It lives in this
    // coroutine's frame, so both tasks must be awaited before the function returns.
    auto address = browserAddress(*window);
    // The address goes through storedAddress before it enters the context, and one that comes out
    // empty leaves url unset.
    if (const std::optional<QString> shown = co_await std::move(address))
        context.url = nonEmpty(storedAddress(*shown));

    auto developer = developerContext(*window);
    const DeveloperContext found = co_await std::move(developer);
    context.codeFilePath = found.codeFilePath;
    context.codeLineRange = found.codeLineRange;
    context.codeLanguage = found.codeLanguage;
    context.gitRepo = found.gitRepo;
    context.gitBranch = found.gitBranch;
    context.gitCommit = found.gitCommit;
    context.terminalCommand = found.terminalCommand;
    context.terminalOutput = found.terminalOutput;
    co_return context;
}

// One match among the desktop id, class and instance name is enough, so a browser with an
// unfamiliar desktop id is still known by its class. Missing and empty names are skipped.
bool CaptureService::isKnownBrowser(const FrontWindow &window)
{
    for (const std::optional<QString> &name :
         {window.desktopId, std::optional(window.windowClass), std::optional(window.windowInstance)}) {
        if (!name || name->isEmpty())
            continue;
        for (const BrowserRule &rule : browserRules) {
            const QLatin1StringView ruleName(rule.name);
            if (rule.prefix ? name->startsWith(ruleName, Qt::CaseInsensitive)
                            : name->compare(ruleName, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

QCoro::Task<std::optional<QString>> CaptureService::browserAddress(const FrontWindow &window)
{
    if (!m_addresses || !window.pid || !isKnownBrowser(window))
        co_return std::nullopt;
    // exchange returns the earlier value: true means a read is still out and this call gives up,
    // false means this call now holds the flag. From here on the reader thread has to clear it, or
    // no later address would be read.
    if (m_addressReadRunning->exchange(true)) {
        qCDebug(lcCaptureService) << "No browser address: the last read has not returned yet";
        co_return std::nullopt;
    }

    // Whichever comes first settles the read: its answer or the budget's end. A read that
    // hangs past its own deadline (a bus stuck while connecting) runs on by itself and
    // frees the way for the next when it returns.
    struct Race
    {
        // The reader thread and the timer can both call settle, so the lock makes the check and
        // the change of settled one step. Without it both could add a result to the promise.
        std::mutex mutex;
        QPromise<std::optional<QString>> promise;
        bool settled = false;

        // False when the other side came first.
        bool settle(std::optional<QString> address)
        {
            const std::lock_guard lock(mutex);
            if (settled)
                return false;
            settled = true;
            promise.addResult(std::move(address));
            promise.finish();
            return true;
        }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<std::optional<QString>> answer = race->promise.future();
    const BrowserAddressReader::Deadline deadline = std::chrono::steady_clock::now() + addressBudget;
    // Everything is captured by copy or shared pointer, because a slow read may outlive this
    // coroutine, its window reference and the service itself.
    std::thread([reader = m_addresses, window, deadline, race, running = m_addressReadRunning] {
        std::optional<QString> found = reader->read(window, deadline);
        race->settle(BrowserAddressReader::absoluteAddress(found.value_or(QString())));
        // Cleared when the read has returned, whether or not it won the race. After a timeout the
        // flag therefore stays set until the slow read is over, which keeps stuck threads from
        // piling up.
        running->store(false);
    }).detach();
    // A little past the reader's own deadline, so that a read that keeps it still counts.
    QTimer::singleShot(addressBudget + std::chrono::milliseconds(20), [race] {
        if (race->settle(std::nullopt))
            qCDebug(lcCaptureService) << "No browser address: the read took longer than" << addressBudget.count() << "ms";
    });
    // Awaiting instead of blocking leaves the calling thread's event loop running, which the timer
    // needs in order to fire.
    co_await answer;
    co_return answer.result();
}

// Chooses how to read the title by the kind of tool, and each kind returns from its own branch.
// Fields that the title or git cannot supply stay unset; a window with neither class nor instance
// name gets an empty context.
QCoro::Task<CaptureService::DeveloperContext> CaptureService::developerContext(const FrontWindow &window)
{
    DeveloperContext context;
    if (window.windowClass.isEmpty() && window.windowInstance.isEmpty())
        co_return context;
    const std::optional<QString> title = window.title;
    const std::optional<Tool> tool = toolOf(window);

    if (tool == Tool::editor || tool == Tool::jetbrains) {
        const QStringList parts = title ? titleParts(*title) : QStringList{};
        // At least a file and a project are needed. From "main.cpp - shop - Editor" the first part
        // gives the file and the second the project, and the rest is ignored; a title such as
        // "Welcome" gives nothing.
        if (parts.size() < 2)
            co_return context;
        const QString file = trimmed(parts[0]);
        const QString project = trimmed(parts[1]);
        auto branch = runGitCommand({"branch", "--show-current"}, project);
        context.gitBranch = co_await std::move(branch);
        auto commit = runGitCommand({"rev-parse", "--short", "HEAD"}, project);
        context.gitCommit = co_await std::move(commit);
        context.codeFilePath = file;
        context.codeLanguage = detectLanguage(file);
        // The project name is kept even when gitFolder refused it and no branch or commit was
        // found, so a set gitRepo does not prove that a repository exists.
        context.gitRepo = project;
        co_return context;
    }

    if (tool == Tool::terminal) {
        if (!title)
            co_return context;
        // For the title "ana: ~/shop $ make test" the first pattern finds the command "make test"
        // and the second the folder "~/shop". Unicode properties let \w match accented letters;
        // otherwise "~/Büro" would be cut to "~/B".
        static const QRegularExpression commandPattern(QStringLiteral("\\$ (.+)$"));
        static const QRegularExpression folderPattern(QStringLiteral("[~/][\\w/\\-.]+"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
        if (const QRegularExpressionMatch command = commandPattern.match(*title); command.hasMatch()) {
            QString text = command.captured(0);
            text.remove(QStringLiteral("$ "));
            // Scrubbed before it is stored, since a typed command can carry a password or token;
            // if nothing is left the field stays unset.
            context.terminalCommand = nonEmpty(Redactor::scrub(text).trimmed());
        }
        const QRegularExpressionMatch folder = folderPattern.match(*title);
        // The pattern wants at least one character after "~" or "/", so a title showing a bare "~"
        // ends here, with the command if there was one but no git fields.
        if (!folder.hasMatch())
            co_return context;
        const QString expanded = AppSettings::expandingTilde(folder.captured(0));
        auto branch = runGitCommand({"branch", "--show-current"}, expanded);
        context.gitBranch = co_await std::move(branch);
        auto commit = runGitCommand({"rev-parse", "--short", "HEAD"}, expanded);
        context.gitCommit = co_await std::move(commit);
        context.gitRepo = expanded;
        co_return context;
    }

    if (tool == Tool::sublime) {
        if (!title)
            co_return context;
        // Only the first part of the title is used, so this branch needs no project and never runs
        // git.
        const QString file = trimmed(titleParts(*title).value(0));
        context.codeFilePath = file;
        context.codeLanguage = detectLanguage(file);
        co_return context;
    }

    // Only windows that match no tool rule get this far. Vim inside a listed terminal such as
    // kitty has already been read as a terminal.
    if (!title || !title->toLower().contains(QLatin1StringView("vim")))
        co_return context;
    QString file = *title;
    // The suffixes cover the em dash, en dash and hyphen for both names: "main.rs - NVIM" leaves
    // "main.rs", whose language is then rust.
    for (const char *suffix : {" \u2014 VIM", " \u2013 VIM", " - VIM", " \u2014 NVIM", " \u2013 NVIM", " - NVIM"})
        file.remove(QString::fromUtf8(suffix));
    context.codeFilePath = trimmed(file);
    context.codeLanguage = detectLanguage(*context.codeFilePath);
    co_return context;
}

// Arguments and folder are taken by value because callers pass temporaries, which may be gone
// before the coroutine ends; the work then carries its own copies to the background thread.
QCoro::Task<std::optional<QString>> CaptureService::runGitCommand(QStringList arguments, QString folder)
{
    if (m_gitProgram.isEmpty())
        co_return std::nullopt;
    auto work = [program = m_gitProgram, arguments, folder] { return runGit(program, arguments, folder); };
    co_return co_await runInBackground(std::move(work));
}

// The extension alone decides, in any case: "Main.CPP" gives "cpp". An extension outside the table
// gives no language rather than a guess.
std::optional<QString> CaptureService::detectLanguage(const QString &path)
{
    const auto found = languages().constFind(FileKinds::lowerCasedExtension(path));
    if (found == languages().constEnd())
        return std::nullopt;
    return *found;
}

QString CaptureService::storedAddress(const QString &url)
{
    QUrl address(url);
    // A null string removes the query together with its "?", and the fragment goes the same way:
    // path "/a" with query "id=7" and fragment "top" keeps just "/a". Session tokens and search
    // words often sit in these parts, so they go before the rest is scrubbed.
    address.setQuery(QString());
    address.setFragment(QString());
    return Redactor::scrub(address.toString()).trimmed();
}
