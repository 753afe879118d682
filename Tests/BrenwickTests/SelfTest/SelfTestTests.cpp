/*
 * Runs the built-in self test and reads the report it prints, a line for each check and then the
 * totals. One run is left alone; the others pass a function that spoils or drops the server's
 * replies, to show that faults are reported and turn the result to false. The fixture class points
 * TMPDIR at a folder of its own around each run, which is also where the search for leftover
 * folders looks.
 */
#include "Brenwick/SelfTest/SelfTest.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <sstream>

using namespace Brenwick;

namespace {

// The self test's folder goes into the temporary folder; giving this test one of its own keeps
// other self tests running meanwhile out of the picture.
class BrenwickSelfTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char *previous = std::getenv("TMPDIR");
        // The text is copied because the pointer from getenv may no longer be valid after the
        // setenv below.
        m_previous = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("TMPDIR", m_temporary.path().c_str(), 1);
    }

    void TearDown() override
    {
        // A variable that was not set is removed again, as an empty TMPDIR would not be the same
        // state.
        if (m_previous)
            setenv("TMPDIR", m_previous->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    // As a member it exists before SetUp asks for its path and goes only after TearDown has put
    // TMPDIR back.
    TestFolder m_temporary;
    std::optional<std::string> m_previous;
};

std::vector<std::string> selfTestFolders()
{
    std::vector<std::string> found;
    // rfind with position 0 can match at the start only, which makes it a test for the prefix.
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().rfind("brenwick-selftest-", 0) == 0)
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(BrenwickSelfTest, passesEveryCheckAndLeavesNoFolderBehind)
{
    std::ostringstream output;
    EXPECT_TRUE(SelfTest(output).run());

    const auto lines = linesOf(output.str());
    // These are 42 checks and the totals; the assertion stops the test before the indexes below
    // could run past the end.
    ASSERT_EQ(lines.size(), 43u) << output.str();
    for (std::size_t index = 0; index < 42; ++index)
        EXPECT_EQ(lines[index].rfind("PASS ", 0), 0u) << lines[index];
    EXPECT_EQ(lines[0], "PASS initialize echoes a supported version");
    EXPECT_EQ(lines[41], "PASS search works when file_facts is missing");
    EXPECT_EQ(lines[42], "42 passed, 0 failed");
    EXPECT_TRUE(selfTestFolders().empty());
}

TEST_F(BrenwickSelfTest, failsWhenAReplyCarriesALineBreak)
{
    std::ostringstream output;
    // The break goes in after the first character of the reply with id 2. JSON allows white space
    // there, so the reply still parses and only the rule of one line per message is broken.
    const bool passed = SelfTest(output, [](std::optional<std::string> reply) {
        // GCC 12 sees an overlap in the inlined insertion that cannot happen (-Wrestrict, a
        // known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        if (reply && reply->find("\"id\":2,") != std::string::npos)
            reply->insert(1, "\n");
#pragma GCC diagnostic pop
        return reply;
    }).run();

    EXPECT_FALSE(passed);
    const auto lines = linesOf(output.str());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FAIL reply contains a newline"), lines.end())
        << output.str();
    // The line break counts as a failure on top of the 42 checks, which all still pass.
    EXPECT_EQ(lines.back(), "42 passed, 1 failed");
    EXPECT_TRUE(selfTestFolders().empty());
}

TEST_F(BrenwickSelfTest, reportsEveryCheckThatABrokenServerFails)
{
    std::ostringstream output;
    // Each reply is replaced by none, so the server seems silent. The totals still add up to 42,
    // which shows that the run goes on after failures.
    const bool passed
        = SelfTest(output, [](std::optional<std::string>) { return std::optional<std::string>(); }).run();
    EXPECT_FALSE(passed);
    const auto lines = linesOf(output.str());
    // Without replies only the checks that want none, or want a tool error, can pass.
    EXPECT_EQ(lines.back(), "5 passed, 37 failed");
    EXPECT_EQ(lines[6], "PASS notification gets no reply");
    EXPECT_EQ(lines[0], "FAIL initialize echoes a supported version");
}
