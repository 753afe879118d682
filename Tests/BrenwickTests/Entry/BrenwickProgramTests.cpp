/*
 * Runs the server as a process and checks what a client would see: one JSON reply per request on
 * standard output, messages on standard error, and the exit code. Most tests build a one-file
 * library in a temporary folder, pass its path by option or environment, and send a search that
 * matches that file. HOME is set in each run, so no test depends on the user's own folder.
 */
#include "BrenwickProcess.h"
#include "TestFolder.h"

#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Support/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>

using namespace Brenwick;

namespace {

std::vector<std::string> linesOf(const std::string &text)
{
    // A final newline adds no extra line, but empty lines in between are kept, so the tests that
    // count lines would notice a stray blank one.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string searchLine(int id)
{
    // The newline is left to the caller, so a test can also end its input without one.
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id)
        + R"(,"method":"tools/call","params":{"name":"search_files","arguments":{"query":"uber"}}})";
}

void makeLibrary(const std::string &path)
{
    // The fixture is gone when this returns, before a test starts the program on the file. "uber"
    // stands in both name and text, so searchLine's query has something to find.
    FixtureLibrary fixture(path);
    FixtureFile file;
    file.fileName = "uber-receipt.pdf";
    file.filePath = "/Users/test/Documents/uber-receipt.pdf";
    file.ocrText = "Uber receipt";
    fixture.add({ file });
}

} // namespace

TEST(BrenwickProgram, answersLineByLineAndExitsWhenInputEnds)
{
    TestFolder folder;
    makeLibrary(folder.file("library.sqlite"));
    // Six lines go in: a ping, an empty line, one of spaces, a notification without an id, a
    // search, and a ping with no newline at its end. Only the three with an id are answered, and
    // the unfinished last line still counts.
    const ProcessResult result = BrenwickProcess::run({ "--db", folder.file("library.sqlite") },
        { { "HOME", folder.path().string() } },
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n\n   "
        "\n{\"method\":\"notifications/initialized\"}\n"
            + searchLine(2) + "\n{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}");

    EXPECT_TRUE(result.exitedNormally);
    EXPECT_EQ(result.exitCode, 0);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(Json::parse(lines[1]).value()["result"]["isError"], false);
    EXPECT_EQ(lines[2], R"({"id":3,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(result.errors,
        "[brenwick] starting, library: " + folder.file("library.sqlite")
            + "\n[brenwick] stdin closed, exiting\n");
}

TEST(BrenwickProgram, writesEachReplyBeforeReadingTheNextLine)
{
    TestFolder folder;
    makeLibrary(folder.file("library.sqlite"));
    BrenwickProcess process(
        {}, { { "HOME", folder.path().string() }, { "BRENWICK_DB", folder.file("library.sqlite") } });
    // Each request waits for the reply to the one before. If the program held its replies back
    // until its input ended, readLine would get nothing here.
    for (int id = 1; id <= 3; ++id) {
        process.send(searchLine(id) + "\n");
        const auto reply = process.readLine();
        ASSERT_TRUE(reply) << "no reply to request " << id;
        EXPECT_EQ(Json::parse(*reply).value()["id"], id);
    }
    const ProcessResult result = process.finish();
    EXPECT_EQ(result.exitCode, 0);
}

TEST(BrenwickProgram, servesAnEmptyTallowinDbAsAMissingLibrary)
{
    TestFolder folder;
    makeLibrary(folder.file("library.sqlite"));
    // BRENWICK_DB names a good library, so the error reply shows that TALLOWIN_DB is taken first
    // even when it is empty.
    const ProcessResult result = BrenwickProcess::run({},
        { { "HOME", folder.path().string() }, { "TALLOWIN_DB", "" },
            { "BRENWICK_DB", folder.file("library.sqlite") } },
        searchLine(1) + "\n");
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Json::parse(lines[0]).value()["result"]["content"][0]["text"],
        "Library not found. Open the app once so it can build its library.");
    EXPECT_EQ(linesOf(result.errors).at(0), "[brenwick] starting, library: ");
}

TEST(BrenwickProgram, servesTheDefaultLibraryOfTheDataFolder)
{
    TestFolder folder;
    const std::string data = folder.file("data");
    std::filesystem::create_directories(data + "/Tallowin");
    makeLibrary(data + "/Tallowin/Tallowin.sqlite");
    // With no option or library variable given, the path comes from XDG_DATA_HOME. HOME names a
    // folder that was never created, so no library can be found there by accident.
    const ProcessResult result = BrenwickProcess::run(
        {}, { { "HOME", folder.file("home") }, { "XDG_DATA_HOME", data } }, searchLine(1) + "\n");
    EXPECT_EQ(
        linesOf(result.errors).at(0), "[brenwick] starting, library: " + data + "/Tallowin/Tallowin.sqlite");
    EXPECT_EQ(Json::parse(linesOf(result.output).at(0)).value()["result"]["isError"], false);
}

TEST(BrenwickProgram, expandsATildeInTheDbOption)
{
    TestFolder folder;
    makeLibrary(folder.file("library.sqlite"));
    const ProcessResult result = BrenwickProcess::run(
        { "--db", "~/library.sqlite" }, { { "HOME", folder.path().string() } }, searchLine(1) + "\n");
    // The startup message has to show the full path, with HOME in place of the tilde.
    EXPECT_EQ(linesOf(result.errors).at(0), "[brenwick] starting, library: " + folder.file("library.sqlite"));
    EXPECT_EQ(Json::parse(linesOf(result.output).at(0)).value()["result"]["isError"], false);
}

TEST(BrenwickProgram, runsOnlyTheSelfTestWhenAskedToWhateverElseIsGiven)
{
    TestFolder folder;
    // The path, the variable and the request on the input would each matter to a normal start;
    // none of them may have an effect here.
    const ProcessResult result = BrenwickProcess::run({ "--db", folder.file("nope.sqlite"), "--selftest" },
        { { "HOME", folder.path().string() }, { "TALLOWIN_DB", "/x" } }, searchLine(1) + "\n");
    EXPECT_EQ(result.exitCode, 0);
    const auto lines = linesOf(result.output);
    ASSERT_FALSE(lines.empty());
    // The number is fixed, so adding or removing a self-test check means changing it here too.
    EXPECT_EQ(lines.back(), "42 passed, 0 failed");
    EXPECT_EQ(result.errors.find("starting"), std::string::npos);
}

TEST(BrenwickProgram, endsQuietlyWhenTheClientStopsReading)
{
    TestFolder folder;
    BrenwickProcess process({ "--db", folder.file("nope.sqlite") }, { { "HOME", folder.path().string() } });
    // The reading end must be closed before the request is sent; otherwise the reply could still
    // fit into the pipe and the write would succeed. By default a write to a closed pipe kills the
    // process with SIGPIPE, so a normal exit with code 1 shows that the error was handled.
    process.closeOutput();
    process.send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
    const ProcessResult result = process.finish();
    EXPECT_TRUE(result.exitedNormally) << "killed by a signal";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("[brenwick] could not write a reply: Broken pipe"), std::string::npos)
        << result.errors;
}

TEST(BrenwickProgram, answersAtOnceWhenTheLibraryPathNamesAPipeOrAFolder)
{
    TestFolder folder;
    const std::string pipe = folder.file("pipe.sqlite");
    // Opening a pipe for reading normally waits until someone opens it for writing, which nobody
    // does here. The type of the path therefore has to be checked before it is opened.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Through the link, the check must look at the target and not at the link itself.
    std::filesystem::create_symlink(pipe, folder.file("link-to-pipe.sqlite"));
    std::filesystem::create_directory(folder.file("folder.sqlite"));

    for (const char *name : { "pipe.sqlite", "link-to-pipe.sqlite", "folder.sqlite" }) {
        BrenwickProcess brenwick({ "--db", folder.file(name) }, { { "HOME", folder.path().string() } });
        brenwick.send(searchLine(1) + "\n");
        // The time limit turns a server that hangs into a failed test instead of a test run that
        // never ends.
        const auto reply = brenwick.readLine(std::chrono::seconds(5));
        ASSERT_TRUE(reply) << name << " held the server";
        const auto result = Json::parse(*reply).value()["result"];
        EXPECT_EQ(result["isError"], true) << name;
        EXPECT_EQ(result["content"][0]["text"], "Could not open the library: the path is not a regular file")
            << name;
        // The error belongs to one request only: the server goes on and ends normally when its
        // input does.
        EXPECT_EQ(brenwick.finish().exitCode, 0) << name;
    }
}
