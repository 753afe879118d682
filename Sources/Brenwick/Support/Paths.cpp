/*
 * Finds home folders, expands a leading tilde, tidies separators and dot components, and joins
 * relative paths to the working folder. expandingTilde() builds on the two home lookups, while
 * standardized() and absolute() do not call each other. The order matters to a caller who wants
 * both: ".." takes away a component only once the path is absolute. A failed lookup gives an empty
 * string or the text as it came.
 */
#include "Brenwick/Support/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace Brenwick::Paths {

namespace {

std::string homeOfUser(const std::string &name)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    const int status = name.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                                    : getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown user is no error to these calls: status is 0 and found stays null.
    if (status != 0 || !found || !found->pw_dir)
        return {};
    // pw_dir points into buffer, so it is copied into the result before buffer goes away.
    return found->pw_dir;
}

} // namespace

std::string homeFolder(const Environment &environment)
{
    if (const auto home = environment("HOME"); home && !home->empty())
        return *home;
    return homeOfUser({});
}

std::string expandingTilde(std::string_view path, const Environment &environment)
{
    if (path.empty() || path.front() != '~')
        return std::string(path);
    const std::size_t slash = path.find('/');
    // For "~ann/x" the user is "ann" and rest is "/x"; rest keeps its slash.
    const std::string_view user
        = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    const std::string home = user.empty() ? homeFolder(environment) : homeOfUser(std::string(user));
    if (home.empty())
        return std::string(path);
    std::string expanded = home;
    // "~/x" under a home of "/" must not become "//x".
    if (expanded.size() > 1 && expanded.back() == '/' && !rest.empty())
        expanded.pop_back();
    // The step above spares a home of just "/". Emptied here, it lets rest give "/x", while a bare
    // "~" still gives "/".
    if (expanded == "/" && !rest.empty())
        expanded.clear();
    expanded.append(rest);
    return expanded;
}

std::string standardized(std::string_view path)
{
    const bool isAbsolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> components;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (component.empty() || component == ".")
            continue;
        // "/a/../../b" becomes "/b", as nothing lies above the root. A relative path keeps its
        // "..", because what it would remove may lie outside the text.
        if (component == ".." && isAbsolute) {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    std::string result = isAbsolute ? "/" : "";
    for (std::size_t index = 0; index < components.size(); ++index) {
        if (index > 0)
            result.push_back('/');
        result.append(components[index]);
    }
    return result;
}

std::string absolute(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    // With an error code a missing working folder does not throw; the path then stays relative.
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return std::string(path);
    std::string joined = current.string();
    if (joined.empty() || joined.back() != '/')
        joined.push_back('/');
    joined.append(path);
    return joined;
}

} // namespace Brenwick::Paths
