#pragma once

// Where a fresh file most likely came from: the application in front when the engine meets a
// file made moments ago, its window title, the address a known browser shows, and a developer
// context for editors, terminals and IDEs (file, language, project folder, git branch and
// commit, terminal command). Capture never fails: whatever cannot be read stays empty. It runs
// only once the person has allowed it ("capture.sourceContext"), since on X11 any program may
// read every window's title. The service lives on the main thread; the window read, the
// address read and git run off it.

#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class BrowserAddressReader;
class FrontWindowReader;
struct FrontWindow;
class UserDefaults;

class CaptureService
{
public:
    struct DeveloperContext
    {
        std::optional<QString> codeFilePath;
        std::optional<QString> codeLineRange; // never filled
        std::optional<QString> codeLanguage;
        std::optional<QString> gitRepo;
        std::optional<QString> gitBranch;
        std::optional<QString> gitCommit;
        std::optional<QString> terminalCommand;
        std::optional<QString> terminalOutput; // never filled

        bool operator==(const DeveloperContext &) const = default;
    };

    // The person's consent, a preference of its own in the user defaults; off by default.
    static inline const QString consentKey = QStringLiteral("capture.sourceContext");
    static constexpr int gitTimeoutMilliseconds = 2000;
    // The longest a browser's address may hold up its file; a hung browser costs no more.
    static constexpr std::chrono::milliseconds addressBudget{150};

    // The app's service: the X11 reader, AT-SPI for addresses, the system's git, the
    // standard user defaults.
    static CaptureService &shared();

    // Without an address reader no address is read.
    CaptureService(std::unique_ptr<FrontWindowReader> reader, QString gitProgram, UserDefaults &defaults,
                   std::shared_ptr<BrowserAddressReader> addresses = nullptr);
    ~CaptureService();
    CaptureService(const CaptureService &) = delete;
    CaptureService &operator=(const CaptureService &) = delete;

    // The context of this moment (main thread). None without consent or without a window in
    // front; a field the desktop cannot tell stays empty.
    QCoro::Task<std::optional<ProcessingPipeline::SourceContext>> captureContext();

    // The address the window shows, when it is a known browser's: read off the main thread,
    // given up after addressBudget. While one read has not returned, the next is not tried.
    QCoro::Task<std::optional<QString>> browserAddress(const FrontWindow &window);
    static bool isKnownBrowser(const FrontWindow &window);

    // The developer context for the window in front, by the first rule that fits.
    QCoro::Task<DeveloperContext> developerContext(const FrontWindow &window);

    // The trimmed output of git with these arguments in the folder; none when the folder is
    // not the person's own existing folder, or git cannot start, fails, times out or prints
    // nothing. Runs off the main thread.
    QCoro::Task<std::optional<QString>> runGitCommand(QStringList arguments, QString folder);

    // The language of a file by its extension ("c", "markdown"); none without an entry.
    static std::optional<QString> detectLanguage(const QString &path);
    // An address as it may be stored: without query and fragment, private text scrubbed.
    static QString storedAddress(const QString &url);

private:
    std::unique_ptr<FrontWindowReader> m_reader;
    QString m_gitProgram;
    UserDefaults &m_defaults;
    std::shared_ptr<BrowserAddressReader> m_addresses;
    // Shared with a read that outlives its budget.
    std::shared_ptr<std::atomic<bool>> m_addressReadRunning = std::make_shared<std::atomic<bool>>(false);
};
