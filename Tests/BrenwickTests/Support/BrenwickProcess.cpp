/*
 * Starts the program with its three standard streams on pipes and talks to it from the parent. The
 * constructor forks and keeps the parent's ends, send and readLine carry the conversation, and
 * finish closes the input, drains both outputs and collects the exit status. A descriptor of -1
 * means closed and an m_pid of -1 means there is no child left to reap; the destructor relies on
 * both. Bytes read beyond a line stay in m_outputBuffer for the next readLine or for finish.
 */
#include "BrenwickProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Resetting to -1 makes a second call harmless; the old number may by then belong to another open
// file.
void closeDescriptor(int &descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// Appends what is available; false at end of file.
bool readAvailable(int descriptor, std::string &buffer)
{
    char chunk[65536];
    const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
    if (count > 0) {
        buffer.append(chunk, static_cast<std::size_t>(count));
        return true;
    }
    // An interrupted read counts as still open, with nothing appended, so the caller polls again.
    // Errors other than that are treated like the end.
    return count < 0 && errno == EINTR;
}

} // namespace

BrenwickProcess::BrenwickProcess(
    const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment)
{
    int input[2], output[2], errors[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0 || ::pipe(errors) != 0)
        throw std::runtime_error("pipe failed");

    // These strings own the bytes that argv points into, so the vector must be complete before the
    // pointers are taken: growing it could move them.
    std::vector<std::string> argumentTexts{ BRENWICK_EXECUTABLE };
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts;
    for (const auto &[name, value] : environment)
        environmentTexts.push_back(name + "=" + value);
    std::vector<char *> argv, envp;
    for (auto &text : argumentTexts)
        argv.push_back(text.data());
    // execve finds the end of each list by its null pointer.
    argv.push_back(nullptr);
    for (auto &text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    m_pid = ::fork();
    // Only system calls follow in the child, as all memory was prepared before the fork. If execve
    // fails, _exit ends the copy with 127 without running the parent's exit handlers.
    if (m_pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        // The streams now have their own copies. A child that kept input[1] would hold its own
        // input open and never see it end.
        for (const int descriptor : { input[0], input[1], output[0], output[1], errors[0], errors[1] })
            ::close(descriptor);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    // The child's ends are closed in the parent by now; an open output[1] here would keep the
    // reads below from ever meeting end of file.
    m_input = input[1];
    m_output = output[0];
    m_errors = errors[0];
    // The test writes while the child may have gone; that must be a failed write, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
}

BrenwickProcess::~BrenwickProcess()
{
    closeDescriptor(m_input);
    closeDescriptor(m_output);
    closeDescriptor(m_errors);
    // After finish the pid is -1 and must not reach kill, where -1 addresses every process the
    // user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void BrenwickProcess::send(const std::string &text)
{
    std::size_t written = 0;
    // A pipe may take only part of the text, so the rest is offered again. A child that has gone
    // ends the loop quietly.
    while (written < text.size()) {
        const ssize_t count = ::write(m_input, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

std::optional<std::string> BrenwickProcess::readLine(std::chrono::milliseconds timeout)
{
    // Fixed once, so output that trickles in without a newline cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Looked at before time and descriptor, so lines already read are still handed out after
        // the end. From "a\nb" this returns "a" and keeps "b".
        if (const auto newline = m_outputBuffer.find('\n'); newline != std::string::npos) {
            std::string line = m_outputBuffer.substr(0, newline);
            m_outputBuffer.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_output < 0)
            return std::nullopt;
        pollfd watched{ m_output, POLLIN, 0 };
        // A timeout and an interruption both go back to the top, where the remaining time decides.
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            continue;
        if (!readAvailable(m_output, m_outputBuffer))
            closeDescriptor(m_output);
    }
}

void BrenwickProcess::closeInput()
{
    closeDescriptor(m_input);
}

void BrenwickProcess::closeOutput()
{
    closeDescriptor(m_output);
}

ProcessResult BrenwickProcess::finish()
{
    closeInput();
    // Both streams are read together, as a child blocked on one full pipe would never finish the
    // other.
    while (m_output >= 0 || m_errors >= 0) {
        std::vector<pollfd> watched;
        if (m_output >= 0)
            watched.push_back({ m_output, POLLIN, 0 });
        if (m_errors >= 0)
            watched.push_back({ m_errors, POLLIN, 0 });
        // Thirty seconds without anything on either stream end the reading; each arrival starts
        // the count anew.
        if (::poll(watched.data(), watched.size(), 30000) <= 0)
            break;
        for (const pollfd &entry : watched) {
            // A hang-up without data also sets revents, and the read that follows then returns 0
            // and closes the descriptor.
            if (entry.revents == 0)
                continue;
            // References, so that closing resets the member itself. If m_output has just become
            // -1, the errors entry still differs from it and goes to m_errors.
            int &descriptor = entry.fd == m_output ? m_output : m_errors;
            std::string &buffer = entry.fd == m_output ? m_outputBuffer : m_errorBuffer;
            if (!readAvailable(descriptor, buffer))
                closeDescriptor(descriptor);
        }
    }
    ProcessResult result;
    int status = 0;
    if (::waitpid(m_pid, &status, 0) == m_pid) {
        result.exitedNormally = WIFEXITED(status);
        // A child ended by a signal has no exit code and keeps -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    m_pid = -1;
    result.output = m_outputBuffer;
    result.errors = m_errorBuffer;
    return result;
}

ProcessResult BrenwickProcess::run(const std::vector<std::string> &arguments,
    const std::map<std::string, std::string> &environment, const std::string &input)
{
    BrenwickProcess process(arguments, environment);
    process.send(input);
    return process.finish();
}
