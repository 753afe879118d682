#pragma once

#include <stdexcept>
#include <string>

namespace Brenwick {

// A request the protocol layer refuses; Server turns it into one JSON-RPC error reply.
class ProtocolError : public std::runtime_error
{
public:
    ProtocolError(int code, const std::string &message)
        : std::runtime_error(message)
        , m_code(code)
    {
    }

    int code() const { return m_code; }

private:
    int m_code;
};

namespace ErrorCode {
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;
} // namespace ErrorCode

} // namespace Brenwick
