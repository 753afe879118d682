/*
 * Picks the library path from environment variables and arguments, letting each later source
 * overwrite the earlier one, and falls back to the default library.
 */
#include "Brenwick/Entry/LaunchOptions.h"

#include "Brenwick/Library/Library.h"
#include "Brenwick/Support/Paths.h"

#include <algorithm>

namespace Brenwick::LaunchOptions {

bool wantsSelfTest(const std::vector<std::string> &arguments)
{
    return std::find(arguments.begin(), arguments.end(), "--selftest") != arguments.end();
}

std::optional<std::string> requestedPath(
    const std::vector<std::string> &arguments, const Environment &environment)
{
    std::optional<std::string> path = environment("TALLOWIN_DB");
    if (!path)
        path = environment("BRENWICK_DB");
    // Only the first "--db" counts, and only with an argument after it; "--db=x" is no option.
    const auto option = std::find(arguments.begin(), arguments.end(), "--db");
    // The next argument is taken whatever it looks like: "--db --selftest" names the path
    // "--selftest", and wantsSelfTest() is still true.
    if (option != arguments.end() && std::next(option) != arguments.end())
        path = *std::next(option);
    return path;
}

std::string resolvedPath(const std::vector<std::string> &arguments, const Environment &environment)
{
    // An empty requested path still counts as a request, so the default is not used.
    if (const auto path = requestedPath(arguments, environment))
        return Paths::expandingTilde(*path, environment);
    return Library::defaultPath(environment);
}

} // namespace Brenwick::LaunchOptions
