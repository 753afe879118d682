// Run by ctest once every test program is done: fails when a process one of them started
// (a settings monitor, a helper, a bus) is still running. The test programs mark their
// environment with this build's folder, so what another build's tests or the person runs is
// never counted, and each child inherits the mark. A process that is ending gets a few
// seconds to go.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct Leftover
{
    std::string pid;
    std::string command;
};

std::string contents(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A zombie has ended already; only its parent has yet to collect it.
bool zombie(const std::filesystem::path &process)
{
    const std::string stat = contents(process / "stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::vector<Leftover> leftovers(const std::string &mark)
{
    std::vector<Leftover> found;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        std::string environment = contents(entry.path() / "environ");
        environment.insert(environment.begin(), '\0');
        if (environment.find(std::string(1, '\0') + mark + '\0') == std::string::npos || zombie(entry.path()))
            continue;
        std::string command = contents(entry.path() / "cmdline");
        for (char &character : command) {
            if (character == '\0')
                character = ' ';
        }
        found.push_back({pid, command});
    }
    return found;
}

}

int main()
{
    const std::string mark = std::string("TALLOWIN_TEST_RUN=") + TALLOWIN_TEST_RUN_MARK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<Leftover> found = leftovers(mark);
    while (!found.empty() && std::chrono::steady_clock::now() < deadline) {
        // Between looks at the process table; no Qt here to wait with.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        found = leftovers(mark);
    }
    for (const Leftover &process : found)
        std::cerr << "left behind by a test: " << process.pid << " " << process.command << "\n";
    return found.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
