/*
 * Hands out a lookup that asks std::getenv anew at each call and copies what it finds.
 */
#include "Brenwick/Support/Environment.h"

#include <cstdlib>

namespace Brenwick {

Environment processEnvironment()
{
    return [](const std::string &name) -> std::optional<std::string> {
        if (const char *value = std::getenv(name.c_str()))
            return std::string(value);
        return std::nullopt;
    };
}

} // namespace Brenwick
