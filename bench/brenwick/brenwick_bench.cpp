// Times brenwick's search on a library of 100,000 records against the bare full-text query on
// the same file, and the program's cold start against starting a trivial program. Each figure
// is printed next to its baseline from the same run.
//
//   build/bench/brenwick_bench [path of the brenwick program] [library to build once and keep]

#include "Library/Library.h"
#include "SelfTest/FixtureLibrary.h"
#include "Server/Server.h"
#include "Support/Uuid.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace Brenwick;
using Stopwatch = std::chrono::steady_clock;

extern char **environ;

namespace {

constexpr int recordCount = 100000;
constexpr int repetitions = 25;

double medianMilliseconds(const std::function<void()> &work)
{
    work(); // Warm the page cache and the statement paths once.
    std::vector<double> times;
    for (int run = 0; run < repetitions; ++run) {
        const auto start = Stopwatch::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Texts of about 40 words from a large vocabulary, with a few words of known frequency:
// "total" in half the records, "receipt" in a third, "uber" in 5%, "passport" in 0.1%.
std::string recordText(std::mt19937 &random)
{
    std::uniform_int_distribution<int> vocabulary(0, 19999);
    std::uniform_real_distribution<double> chance(0, 1);
    std::string text;
    for (int word = 0; word < 40; ++word)
        text += "w" + std::to_string(vocabulary(random)) + " ";
    if (chance(random) < 0.5)
        text += "Total 12.50 ";
    if (chance(random) < 0.33)
        text += "receipt ";
    if (chance(random) < 0.05)
        text += "Uber trip ";
    if (chance(random) < 0.001)
        text += "passport expiry ";
    return text;
}

void buildLibrary(const std::string &path)
{
    FixtureLibrary library(path);
    std::mt19937 random(7);
    const char *kinds[] = { "receipt", "invoice", "bill", "payslip", "ticket" };
    std::vector<FixtureFile> batch;
    for (int index = 0; index < recordCount; ++index) {
        FixtureFile file;
        file.fileName = "file-" + std::to_string(index) + ".pdf";
        file.filePath = "/Users/test/Documents/" + file.fileName;
        file.ocrText = recordText(random);
        file.isDeleted = index % 50 == 0;
        if (index % 3 != 0) {
            FixtureFacts facts;
            facts.docKind = kinds[index % 5];
            facts.sender = "Sender " + std::to_string(index % 300);
            facts.amount = (index % 10000) / 100.0;
            facts.currency = index % 4 == 0 ? "EUR" : "USD";
            file.facts = facts;
        }
        batch.push_back(std::move(file));
        if (batch.size() == 10000) {
            library.add(batch);
            batch.clear();
        }
    }
    library.connection().executeScript("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::string searchRequest(const std::string &query)
{
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_files","arguments":{"query":")"
        + query + R"("}}})";
}

// From process start to the first reply line on its standard output.
double startToFirstReplyMilliseconds(const std::vector<std::string> &command, const std::string &input)
{
    return medianMilliseconds([&] {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        for (const int descriptor : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
            posix_spawn_file_actions_addclose(&actions, descriptor);
        std::vector<char *> argv;
        std::vector<std::string> arguments = command;
        for (auto &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (::write(toChild[1], input.data(), input.size()) < 0)
            std::perror("write");
        char byte = 0;
        while (::read(fromChild[0], &byte, 1) == 1 && byte != '\n') { }
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ::waitpid(child, nullptr, 0);
    });
}

std::string programBesideThisOne()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "bin/brenwick").string();
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string program = argc > 1 ? argv[1] : programBesideThisOne();
    const bool keepsLibrary = argc > 2;
    const auto folder = std::filesystem::temp_directory_path() / ("brenwick-bench-" + Uuid::random().text());
    const std::string path = keepsLibrary ? argv[2] : (folder / "library.sqlite").string();
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::cout << "building a library of " << recordCount << " records..." << std::endl;
        buildLibrary(path);
    }

    const Server server(std::make_shared<Library>(path));
    SqliteConnection bare(SqliteConnection::uriFor(path), SqliteConnection::Access::ReadOnly);
    const auto bareMatch = bare.prepare("SELECT uuid FROM screenshots_fts WHERE screenshots_fts MATCH ? "
                                        "ORDER BY bm25(screenshots_fts) LIMIT 20");

    struct Query
    {
        const char *label;
        const char *words;
        const char *pattern;
    };
    const Query queries[] = {
        { "common word (total, in 50% of records)", "total", "\"total\"*" },
        { "word in 5% of records (uber)", "uber", "\"uber\"*" },
        { "rare word (passport, in 0.1% of records)", "passport", "\"passport\"*" },
        { "three words (uber receipt total)", "uber receipt total", "\"uber\"* \"receipt\"* \"total\"*" },
    };
    for (const Query &query : queries) {
        const std::string request = searchRequest(query.words);
        const double tool = medianMilliseconds([&] { server.handleLine(request); });
        const double match = medianMilliseconds([&] {
            bareMatch->bind({ std::string(query.pattern) });
            while (bareMatch->next()) { }
        });
        std::printf(
            "search_files, %s: median %.2f ms; baseline bare MATCH, same bm25 order and limit: %.2f ms "
            "(%.1fx)\n",
            query.label, tool, match, tool / match);
    }

    const std::string initialize
        = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
          "\n";
    const double coldStart = startToFirstReplyMilliseconds({ program, "--db", path }, initialize);
    const double trivial = startToFirstReplyMilliseconds({ "/bin/cat" }, initialize);
    std::printf(
        "cold start to the initialize reply: median %.2f ms; baseline /bin/cat echoing the line: %.2f ms\n",
        coldStart, trivial);

    if (!keepsLibrary)
        std::filesystem::remove_all(folder);
    return 0;
}
