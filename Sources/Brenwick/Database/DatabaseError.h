#pragma once

#include <stdexcept>
#include <string>

namespace Brenwick {

// A failure of SQLite, described as "SQLite error <code>: <message>".
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(int code, const std::string &message)
        : std::runtime_error("SQLite error " + std::to_string(code) + ": " + message)
        , m_code(code)
    {
    }

    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace Brenwick
