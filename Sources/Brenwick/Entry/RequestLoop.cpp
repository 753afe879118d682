/*
 * Pulls lines from the input, hands each to the server and writes the reply straight to a
 * descriptor, stopping at the end of input or the first failed write.
 */
#include "Brenwick/Entry/RequestLoop.h"

#include "Brenwick/Server/Server.h"
#include "Brenwick/Support/Diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace Brenwick {

RequestLoop::RequestLoop(const Server &server, std::istream &input, int outputDescriptor)
    : m_server(server)
    , m_input(input)
    , m_outputDescriptor(outputDescriptor)
{
}

bool RequestLoop::run()
{
    std::string line;
    // A last line without a line end still arrives here: getline sets eof but not fail.
    while (std::getline(m_input, line)) {
        // A line may have no reply; then nothing is written and reading goes on.
        if (const auto reply = m_server.handleLine(line))
            if (!writeLine(*reply))
                return false;
    }
    return true;
}

bool RequestLoop::writeLine(const std::string &reply)
{
    const std::string line = reply + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t result = ::write(m_outputDescriptor, line.data() + written, line.size() - written);
        // A signal interrupted the call before any byte went out, so the same rest is tried again.
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            diagnostic(std::string("could not write a reply: ") + std::strerror(errno));
            return false;
        }
        // A write may take only part: if 60 of 100 bytes go out, the next round sends the
        // remaining 40.
        written += static_cast<std::size_t>(result);
    }
    return true;
}

} // namespace Brenwick
