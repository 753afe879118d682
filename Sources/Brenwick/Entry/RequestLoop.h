#pragma once

#include <istream>

namespace Brenwick {

class Server;

// Reads the client's lines one by one and writes each reply before reading the next, so
// replies leave in the order of the requests. Each reply goes out in one unbuffered write.
class RequestLoop
{
public:
    RequestLoop(const Server &server, std::istream &input, int outputDescriptor);

    // Until the input ends (true) or a reply cannot be written because the client has gone
    // (false).
    bool run();

private:
    bool writeLine(const std::string &reply);

    const Server &m_server;
    std::istream &m_input;
    int m_outputDescriptor;
};

} // namespace Brenwick
