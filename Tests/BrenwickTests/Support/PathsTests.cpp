/*
 * Checks how Paths turns what a user types into a usable path: tilde expansion, tidying of dots
 * and slashes, and making relative paths absolute. The environment is passed in as a function, so
 * HOME can be set per call without touching the process.
 */
#include "Brenwick/Support/Paths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace Brenwick;

namespace {

Environment homeAt(const std::string &home)
{
    // Captures home by value, as the returned function outlives the argument.
    return [home](const std::string &name) -> std::optional<std::string> {
        if (name == "HOME")
            return home;
        return std::nullopt;
    };
}

std::string rootHome()
{
    // The record belongs to the C library, so the folder is copied into a string; with no such
    // user the result is empty, which the test refuses first.
    const passwd *entry = getpwnam("root");
    return entry ? entry->pw_dir : "";
}

} // namespace

TEST(BrenwickPaths, expandsALeadingTildeOnly)
{
    const Environment environment = homeAt("/home/ann");
    EXPECT_EQ(Paths::expandingTilde("~", environment), "/home/ann");
    EXPECT_EQ(Paths::expandingTilde("~/Library/x.sqlite", environment), "/home/ann/Library/x.sqlite");
    EXPECT_EQ(Paths::expandingTilde("docs/~/x", environment), "docs/~/x");
    EXPECT_EQ(Paths::expandingTilde("relative.sqlite", environment), "relative.sqlite");
    // A user who does not exist leaves the text as it was.
    EXPECT_EQ(Paths::expandingTilde("~no-such-user-here/x", environment), "~no-such-user-here/x");
    // A home of "/" must not give "//x".
    EXPECT_EQ(Paths::expandingTilde("~/x", homeAt("/")), "/x");
}

TEST(BrenwickPaths, expandsTildeAndUserNameToThatUsersHome)
{
    ASSERT_FALSE(rootHome().empty());
    EXPECT_EQ(Paths::expandingTilde("~root/notes.txt", homeAt("/home/ann")), rootHome() + "/notes.txt");
    EXPECT_EQ(Paths::expandingTilde("~root", homeAt("/home/ann")), rootHome());
}

TEST(BrenwickPaths, standardisesWithoutTouchingTheDisk)
{
    EXPECT_EQ(
        Paths::standardized("/Users//test/./Documents/../Documents/a.pdf"), "/Users/test/Documents/a.pdf");
    // There is nothing above the root, so the ".." is dropped.
    EXPECT_EQ(Paths::standardized("/../x"), "/x");
    EXPECT_EQ(Paths::standardized("/a/b/"), "/a/b");
    // A relative path keeps its "..", unlike the absolute one above.
    EXPECT_EQ(Paths::standardized("a/../b"), "a/../b");
}

TEST(BrenwickPaths, makesRelativePathsAbsoluteFromTheWorkingFolder)
{
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    EXPECT_EQ(Paths::absolute("lib.sqlite"), std::string(current) + "/lib.sqlite");
    EXPECT_EQ(Paths::absolute("/x/lib.sqlite"), "/x/lib.sqlite");
}
