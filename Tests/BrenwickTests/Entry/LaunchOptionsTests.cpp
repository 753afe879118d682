/*
 * Checks how a command line and an environment become the path of the library to serve. Each test
 * hands LaunchOptions or Library a made-up environment built from a map, so a case states the
 * variables it relies on instead of changing those of the process. The earlier tests cover the raw
 * request and its rewriting, the later ones the default path, which depends on the data folder and
 * on what already exists in it.
 */
#include "Brenwick/Entry/LaunchOptions.h"

#include "TestFolder.h"

#include "Brenwick/Library/Library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace Brenwick;

namespace {

// The lambda holds its own copy of the map, so the result stays usable after the argument is gone.
// A missing name gives nullopt while a name set to "" gives an empty text, a difference the cases
// below depend on.
Environment environmentOf(std::map<std::string, std::string> variables)
{
    return [variables](const std::string &name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    };
}

void touch(const std::string &path)
{
    // An ofstream creates a file but not the folders above it, so these come first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "";
}

} // namespace

TEST(BrenwickLaunchOptions, findsTheSelfTestAnywhereAmongTheArguments)
{
    EXPECT_TRUE(LaunchOptions::wantsSelfTest({ "brenwick", "--db", "x", "--selftest" }));
    // Only the exact word counts: neither a value joined with = nor the bare name switches the
    // self test on.
    EXPECT_FALSE(LaunchOptions::wantsSelfTest({ "brenwick", "--selftest=1", "selftest" }));
}

TEST(BrenwickLaunchOptions, choosesTheLibraryPathFromEnvironmentAndOption)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        // nullopt means that no path was asked for, which is not the same as the empty path an
        // empty TALLOWIN_DB asks for.
        std::optional<std::string> expected;
    };
    // Precedence is --db, then TALLOWIN_DB, then BRENWICK_DB. With "--db /one --db /two" the first
    // pair gives /one; a --db with nothing after it gives no value, so BRENWICK_DB still supplies
    // /b.sqlite.
    const Case cases[] = {
        { "nothing asked", { "brenwick" }, {}, std::nullopt },
        { "TALLOWIN_DB", { "brenwick" }, { { "TALLOWIN_DB", "/t.sqlite" }, { "BRENWICK_DB", "/b.sqlite" } },
            "/t.sqlite" },
        { "empty TALLOWIN_DB still wins", { "brenwick" },
            { { "TALLOWIN_DB", "" }, { "BRENWICK_DB", "/b.sqlite" } }, "" },
        { "BRENWICK_DB", { "brenwick" }, { { "BRENWICK_DB", "/b.sqlite" } }, "/b.sqlite" },
        { "--db wins over both", { "brenwick", "--db", "/d.sqlite" }, { { "TALLOWIN_DB", "/t.sqlite" } },
            "/d.sqlite" },
        { "first --db wins", { "brenwick", "--db", "/one", "--db", "/two" }, {}, "/one" },
        { "trailing --db changes nothing", { "brenwick", "--db" }, { { "BRENWICK_DB", "/b.sqlite" } },
            "/b.sqlite" },
        { "--db=x is not the option", { "brenwick", "--db=/x.sqlite" }, {}, std::nullopt },
        { "a first trailing --db ends the scan", { "brenwick", "--db" }, {}, std::nullopt },
        { "the path may look like an option", { "brenwick", "--db", "--selftest" }, {}, "--selftest" },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(LaunchOptions::requestedPath(testCase.arguments, environmentOf(testCase.environment)),
            testCase.expected)
            << testCase.name;
}

TEST(BrenwickLaunchOptions, expandsTildeAndLeavesRelativePathsAlone)
{
    const Environment environment = environmentOf({ { "HOME", "/home/ann" } });
    EXPECT_EQ(LaunchOptions::resolvedPath({ "brenwick", "--db", "~/lib.sqlite" }, environment),
        "/home/ann/lib.sqlite");
    EXPECT_EQ(LaunchOptions::resolvedPath({ "brenwick", "--db", "lib.sqlite" }, environment), "lib.sqlite");
    // A tilde stands for the home folder only at the start; further in it is an ordinary folder
    // name.
    EXPECT_EQ(LaunchOptions::resolvedPath({ "brenwick", "--db", "/a/~/b" }, environment), "/a/~/b");
}

TEST(BrenwickLaunchOptions, servesTheDefaultLibraryWhenNoneIsAsked)
{
    TestFolder folder;
    const std::string dataHome = folder.file("data");
    const Environment environment
        = environmentOf({ { "HOME", folder.file("home") }, { "XDG_DATA_HOME", dataHome } });
    EXPECT_EQ(
        LaunchOptions::resolvedPath({ "brenwick" }, environment), dataHome + "/Tallowin/Tallowin.sqlite");
}

TEST(BrenwickLibraryDefaultPath, prefersTheAppsLibraryThenTheOlderNames)
{
    TestFolder folder;
    const std::string data = folder.file("data");
    const Environment environment = environmentOf({ { "XDG_DATA_HOME", data } });

    EXPECT_EQ(Library::defaultPath(environment), data + "/Tallowin/Tallowin.sqlite");
    // The steps build on each other: the earlier files stay in place, so each new answer shows
    // that the newcomer outranks them.
    touch(data + "/Halvern/Halvern.sqlite");
    EXPECT_EQ(Library::defaultPath(environment), data + "/Halvern/Halvern.sqlite");
    touch(data + "/Dunmarrow/Dunmarrow.sqlite");
    EXPECT_EQ(Library::defaultPath(environment), data + "/Dunmarrow/Dunmarrow.sqlite");
    // A folder under the database's name is enough to win over the older libraries, so it is
    // existence that counts here and not the kind of entry.
    std::filesystem::create_directories(data + "/Tallowin/Tallowin.sqlite");
    EXPECT_EQ(Library::defaultPath(environment), data + "/Tallowin/Tallowin.sqlite");
}

TEST(BrenwickLibraryDefaultPath, usesTheSameDataFolderAsTheApp)
{
    EXPECT_EQ(Library::defaultPath(environmentOf({ { "HOME", "/nonexistent/ann" } })),
        "/nonexistent/ann/.local/share/Tallowin/Tallowin.sqlite");
    // A relative XDG_DATA_HOME is passed over, as the XDG rules ask, and so is an empty one in the
    // next check; both fall back to .local/share under HOME.
    EXPECT_EQ(Library::defaultPath(
                  environmentOf({ { "HOME", "/nonexistent/ann" }, { "XDG_DATA_HOME", "relative/data" } })),
        "/nonexistent/ann/.local/share/Tallowin/Tallowin.sqlite");
    EXPECT_EQ(
        Library::defaultPath(environmentOf({ { "HOME", "/nonexistent/ann" }, { "XDG_DATA_HOME", "" } })),
        "/nonexistent/ann/.local/share/Tallowin/Tallowin.sqlite");
    // Doubled and trailing slashes are taken out, and HOME is not needed once the data folder is
    // absolute.
    EXPECT_EQ(Library::defaultPath(environmentOf({ { "XDG_DATA_HOME", "/nonexistent//data/" } })),
        "/nonexistent/data/Tallowin/Tallowin.sqlite");
}
