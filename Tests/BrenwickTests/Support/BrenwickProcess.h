#pragma once

// The built brenwick program as a child process with pipes on its standard input, output and
// error, for tests that talk to it as an assistant does.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult
{
    bool exitedNormally = false;
    int exitCode = -1;
    std::string output;
    std::string errors;
};

class BrenwickProcess
{
public:
    // Starts brenwick with these arguments and exactly these environment variables.
    BrenwickProcess(
        const std::vector<std::string> &arguments, const std::map<std::string, std::string> &environment);
    ~BrenwickProcess();
    BrenwickProcess(const BrenwickProcess &) = delete;
    BrenwickProcess &operator=(const BrenwickProcess &) = delete;

    void send(const std::string &text);
    // The next line of standard output without its newline; nothing on timeout or end.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void closeInput();
    // Stops reading standard output, so the next reply meets a closed pipe.
    void closeOutput();
    // Closes the input, reads both outputs to their end and waits for the exit.
    ProcessResult finish();

    // The whole conversation at once.
    static ProcessResult run(const std::vector<std::string> &arguments,
        const std::map<std::string, std::string> &environment, const std::string &input);

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    std::string m_outputBuffer;
    std::string m_errorBuffer;
};
