// brenwick: the read-only MCP server an AI assistant starts to search the Tallowin library.

#include "Brenwick/Entry/LaunchOptions.h"
#include "Brenwick/Entry/RequestLoop.h"
#include "Brenwick/Library/Library.h"
#include "Brenwick/SelfTest/SelfTest.h"
#include "Brenwick/Server/Server.h"
#include "Brenwick/Support/Diagnostics.h"

#include <csignal>
#include <iostream>
#include <memory>
#include <unistd.h>

int main(int argc, char *argv[])
{
    using namespace Brenwick;
    const std::vector<std::string> arguments(argv, argv + argc);

    if (LaunchOptions::wantsSelfTest(arguments))
        return SelfTest(std::cout).run() ? 0 : 1;

    // A client that goes away must end in a failed write, not in a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string libraryPath = LaunchOptions::resolvedPath(arguments, processEnvironment());
    diagnostic("starting, library: " + libraryPath);

    const Server server(std::make_shared<Library>(libraryPath));
    if (!RequestLoop(server, std::cin, STDOUT_FILENO).run())
        return 1;

    diagnostic("stdin closed, exiting");
    return 0;
}
