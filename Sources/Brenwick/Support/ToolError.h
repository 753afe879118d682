#pragma once

#include <stdexcept>
#include <string>

namespace Brenwick {

// The one error of brenwick's tools. Its message is meant for the person behind the assistant
// and reaches the client unchanged, as the text of a tool result marked as an error.
class ToolError : public std::runtime_error
{
public:
    explicit ToolError(const std::string &message)
        : std::runtime_error(message)
    {
    }

    std::string message() const { return what(); }
};

} // namespace Brenwick
