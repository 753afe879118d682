// Times brenwick's search on a library of the app's real shape against the bare full-text
// ranking on the same file, and the program's cold start to its first search reply against a
// trivial program. Records are about 11 KB each, as the app writes them: the record row with
// its recognised text and (for screenshots) its image print, the full-text entry under the
// record's rowid, and the facts of each document. Each figure is printed next to its baseline
// from the same run.
//
//   build/bench/brenwick_bench [--large] [--program path] [--keep library-path]
//
// --large builds a million records (about 11 GB) instead of 100,000; --keep builds the library
// once at the path given and reuses it on later runs.

#include "Brenwick/Library/Library.h"
#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Server/Server.h"
#include "Brenwick/Support/Uuid.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace Brenwick;
using Stopwatch = std::chrono::steady_clock;

// Declared by hand because POSIX leaves that to the program. It is passed to posix_spawn() so that
// a child inherits this process's environment.
extern char **environ;

namespace {

// Odd, so that the median is one of the measured times and not a value between two.
constexpr int repetitions = 15;

// Runs the work 16 times and times the last 15. After sorting, index 15 / 2 = 7 has seven times on
// either side, so a single slow run does not move the result. The clock is steady, so a change of
// the system time cannot distort a run.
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

// Returns at least 20,000 words. Their order matters: recordText() treats a word's position as its
// rank, so the first words become the common ones. Another dictionary therefore gives another
// library.
std::vector<std::string> vocabulary()
{
    std::vector<std::string> words;
    std::ifstream file("/usr/share/dict/words");
    for (std::string word; std::getline(file, word);) {
        // Words with apostrophes or digits are dropped. The character is taken as unsigned because
        // isalpha() is undefined for negative values. rfind(x, 0) == 0 tests for a prefix, which
        // is what the searches need: they match prefixes, so "totally" would count as a hit for
        // "total".
        const bool plain = word.size() >= 3
            && std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
        // The words whose shares the bench sets are left out, so their shares stay as set.
        if (plain && word.rfind("total", 0) != 0 && word.rfind("uber", 0) != 0
            && word.rfind("receipt", 0) != 0 && word.rfind("passport", 0) != 0)
            words.push_back(word);
    }
    // Fills up with w0, w1 and so on. Without a dictionary file the whole vocabulary is made of
    // these, and with 20,000 dictionary words or more nothing is added.
    for (int index = 0; words.size() < 20000; ++index)
        words.push_back(std::to_string(index).insert(0, 1, 'w'));
    return words;
}

// About 4 KB of words drawn as in real text (a few very common, most rare), with words of
// known share: "total" in half the records, "receipt" in a third, "uber" in 5%, "passport" in
// 0.1%, each somewhere inside the text as a sender or a total would be.
std::string recordText(std::mt19937 &random, const std::vector<std::string> &words)
{
    std::uniform_real_distribution<double> uniform(0, 1);
    // Raising the word count to a uniform power makes low ranks frequent. With 20,000 words a draw
    // of 0.5 gives rank 140, so about half of all the words come from the first 141. The min()
    // keeps the index in range should rounding reach the end.
    const auto zipfWord = [&] {
        const double rank = std::pow(double(words.size()), uniform(random)) - 1;
        return words[std::min(words.size() - 1, std::size_t(rank))];
    };
    // Each known word has its own draw, so a record may hold all of them or none.
    std::vector<std::string> known;
    if (uniform(random) < 0.5)
        known.push_back("Total 12.50");
    if (uniform(random) < 0.33)
        known.push_back("receipt");
    if (uniform(random) < 0.05)
        known.push_back("Uber trip");
    if (uniform(random) < 0.001)
        known.push_back("passport expiry");
    std::string text;
    // Between 420 and 519 words.
    const int wordCount = 420 + int(uniform(random) * 100);
    for (int word = 0; word < wordCount; ++word) {
        // At about 470 words a chance of 1 in 200 comes up two or three times, which scatters the
        // known words over the text. They are taken from the end of the list.
        if (!known.empty() && uniform(random) < 1.0 / 200) {
            text += known.back() + " ";
            known.pop_back();
        }
        text += zipfWord();
        text += word % 12 == 11 ? "\n" : " ";
    }
    // Whatever the loop did not place goes at the end, so a record that drew a known word always
    // contains it and the shares hold.
    for (const std::string &rest : known)
        text += rest + " ";
    return text;
}

// Random digits in the shape of a hash, not the hash of any content. 16 divides the generator's
// range evenly, so no digit is favoured.
std::string hexText(std::mt19937_64 &random, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int index = 0; index < length; ++index)
        text += digits[random() % 16];
    return text;
}

// Writes each record in a fixed order: its row, then the full-text entry under that row's id, then
// the facts if it is a document. The three statements are prepared once and bound again for each
// record.
void buildLibrary(const std::string &path, int recordCount)
{
    FixtureLibrary library(path);
    SqliteConnection &connection = library.connection();
    const std::vector<std::string> words = vocabulary();
    // Fixed seeds repeat the same texts and numbers on each build with the same dictionary; only
    // the uuids differ. The texts have a generator of their own, so a change in the other random
    // fields does not shift them.
    std::mt19937 random(7);
    std::mt19937_64 bits(11);
    const char *kinds[] = { "receipt", "invoice", "bill", "payslip", "ticket" };
    const char *labels[] = { "code", "browser", "chat", "design", "terminal" };
    // 3,072 bytes, the same for each screenshot. It gives the rows their real size and carries no
    // picture.
    const Blob print(768 * 4, 1);
    const auto row = connection.prepare(
        "INSERT INTO screenshots (uuid, filePath, fileName, fileSize, createdAt, modifiedAt, mimeType, "
        "width, height, perceptualHash, cryptographicHash, sourceApp, sourceAppName, sourceWindowTitle, "
        "sourceURL, sourceBundleID, ocrText, ocrLanguage, embedding, embeddingModel, category, subcategory, "
        "confidence, intent, detectedErrors, detectedURLs, detectedCodeBlocks, detectedPII, "
        "detectedTickets, project, tags, collections, redactionRegions, suggestedName, isDeleted) VALUES (?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'en', ?, ?, ?, ?, 0.9, 'unknown', '[]', ?, '[]', "
        "'[]', '[]', ?, ?, '[]', '[]', ?, ?)");
    const auto entry = connection.prepare(
        "INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText, sourceWindowTitle, sourceURL, tags, "
        "collections, project, detectedErrors, detectedTickets) VALUES (?, ?, ?, ?, ?, ?, ?, '[]', ?, "
        "'[]', '[]')");
    const auto facts = connection.prepare(
        "INSERT INTO file_facts (uuid, fileKind, docKind, confidence, sender, amount, currency, docDate, "
        "originalPath, status, updatedAt) VALUES (?, 'pdf', ?, 0.9, ?, ?, ?, ?, ?, 'filed', ?)");
    // Ten thousand records go into each write. min() shortens the last batch when the count is not
    // a multiple of that.
    for (int start = 0; start < recordCount; start += 10000) {
        connection.write([&] {
            for (int index = start; index < std::min(recordCount, start + 10000); ++index) {
                // Two records in three are documents and the third is a screenshot.
                const bool isDocument = index % 3 != 0;
                const Uuid uuid = Uuid::random();
                const Blob uuidBytes(uuid.bytes.begin(), uuid.bytes.end());
                char day[32];
                // The years run evenly from 2015 to 2024, and the day stops at 28 so that the date
                // exists in any month. Record 50,000 of 100,000 gets 2020-09-21.
                std::snprintf(day, sizeof day, "%04d-%02d-%02d", 2015 + int(std::int64_t(index) * 10 / recordCount),
                    1 + index % 12, 1 + index % 28);
                const std::string createdAt = std::string(day) + " 09:30:00.000";
                const std::string fileName = isDocument ? "Invoice " + std::to_string(index) + ".pdf"
                                                        : "Screenshot " + std::string(day) + " at 09.30.00.png";
                const std::string filePath
                    = (isDocument ? "/home/ada/Documents/" : "/home/ada/Desktop/") + fileName;
                const std::string text = recordText(random, words);
                const std::string title = words[bits() % words.size()] + " — Mozilla Firefox";
                const std::string url = "https://example.com/" + std::to_string(index % 1000);
                const std::string project = index % 5 == 0 ? "Project " + std::to_string(index % 40) : "";
                const std::string tags = index % 7 == 0 ? "[\"user-corrected\"]" : "[]";
                // The values must follow the order of the question marks in the statement, where
                // some columns hold constants instead. Documents leave the perceptual hash, the
                // print and its model null; screenshots leave the subcategory null.
                row->bind({ uuidBytes, filePath, fileName, std::int64_t(20000 + bits() % 3000000), createdAt,
                    createdAt, std::string(isDocument ? "application/pdf" : "image/png"),
                    std::int64_t(isDocument ? 0 : 2880), std::int64_t(isDocument ? 0 : 1800),
                    isDocument ? SqlValue() : SqlValue(hexText(bits, 16)), hexText(bits, 64),
                    std::string("org.mozilla.firefox"), std::string("Firefox"), title, url,
                    std::string("firefox.desktop"), text, isDocument ? SqlValue() : SqlValue(print),
                    isDocument ? SqlValue() : SqlValue(std::string("tallowin-print-v1")),
                    std::string(isDocument ? "finance" : labels[index % 5]),
                    isDocument ? SqlValue(std::string(kinds[index % 5])) : SqlValue(),
                    std::string(index % 4 == 0 ? "[\"" + url + "\"]" : "[]"),
                    project.empty() ? SqlValue() : SqlValue(project), tags,
                    words[bits() % words.size()] + " " + std::string(day), std::int64_t(index % 50 == 0 ? 1 : 0) });
                row->next();
                // Read straight after the record's insert, since the full-text insert below would
                // change the last row id. Sharing the id is what lets a match lead back to its
                // record.
                const auto id = connection.fetchOne("SELECT last_insert_rowid() AS id")->integer("id");
                entry->bind({ *id, uuid.text(), fileName, text, title, url, tags, project });
                entry->next();
                if (!isDocument)
                    continue;
                // Amounts run from 0.00 to 99.99 and senders repeat after 300: record 12,346 gets
                // 23.46 USD from "Sender 46".
                facts->bind({ uuidBytes, std::string(kinds[index % 5]), "Sender " + std::to_string(index % 300),
                    (index % 10000) / 100.0, std::string(index % 4 == 0 ? "EUR" : "USD"), createdAt, filePath,
                    createdAt });
                facts->next();
            }
        });
        if (start % 100000 == 0)
            std::cout << "  " << start << " records" << std::endl;
    }
    // Moves everything from the write-ahead log into the main file and empties the log, so the
    // size printed by main() covers the whole library.
    connection.executeScript("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The query is pasted into the JSON without escaping, so it must not contain quotes or
// backslashes. No newline is added; a caller that writes to a pipe appends it.
std::string searchRequest(const std::string &query, int id = 1)
{
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id)
        + R"(,"method":"tools/call","params":{"name":"search_files","arguments":{"query":")" + query
        + R"("}}})";
}

// From process start to the last of the reply lines its input asks for.
double startToReplyMilliseconds(const std::vector<std::string> &command, const std::string &input, int replies)
{
    // Each run starts a new process, and the wait for its exit falls inside the timed work for the
    // program and for the baseline alike.
    return medianMilliseconds([&] {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The child keeps only its standard streams. If it still held the write end of its own
        // input, it would never see the end of that input and waitpid() below would not return.
        for (const int descriptor : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
            posix_spawn_file_actions_addclose(&actions, descriptor);
        // posix_spawn() takes pointers to writable characters, so the command is copied. The
        // pointers lead into those copies, which have to live until the call is done, and a null
        // pointer ends the list.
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
        // The few lines sent fit into the pipe's buffer, so this write does not wait for the child
        // to read. The input stays open until the replies are in.
        if (::write(toChild[1], input.data(), input.size()) < 0)
            std::perror("write");
        char byte = 0;
        // Reads one byte at a time to stop exactly at the last newline asked for. The loop also
        // ends when the output closes, as it does if the child could not start, because this
        // process has already closed its own copy of the write end.
        for (int seen = 0; seen < replies && ::read(fromChild[0], &byte, 1) == 1;) {
            if (byte == '\n')
                ++seen;
        }
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ::waitpid(child, nullptr, 0);
    });
}

// Goes two folders up from this executable: /b/bench/brenwick_bench gives /b/bin/brenwick. If the
// link cannot be read, the result is the relative path bin/brenwick.
std::string programBesideThisOne()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "bin/brenwick").string();
}

} // namespace

int main(int argc, char *argv[])
{
    std::string program = programBesideThisOne();
    std::string kept;
    int recordCount = 100000;
    // Arguments it does not know are skipped, and so is an option whose value is missing.
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--large") == 0)
            recordCount = 1000000;
        else if (std::strcmp(argv[index], "--program") == 0 && index + 1 < argc)
            program = argv[++index];
        else if (std::strcmp(argv[index], "--keep") == 0 && index + 1 < argc)
            kept = argv[++index];
    }
    const auto folder = std::filesystem::temp_directory_path() / ("brenwick-bench-" + Uuid::random().text());
    const std::string path = !kept.empty() ? kept : (folder / "library.sqlite").string();
    // A library already at the kept path is used as it stands, so --large has no effect on it. The
    // temporary path contains a new uuid and is therefore always built.
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::cout << "building a library of " << recordCount << " records..." << std::endl;
        buildLibrary(path, recordCount);
    }
    std::cout << "library: " << std::filesystem::file_size(path) / 1000000 << " MB" << std::endl;

    const Server server(std::make_shared<Library>(path));
    // A second connection to the same file, so both sides rank the same data.
    SqliteConnection bare(SqliteConnection::uriFor(path), SqliteConnection::Access::ReadOnly);
    // What the tool cannot do without: ranking every match on its rowid, best 20 first.
    const auto bareRanking = bare.prepare("SELECT rowid FROM screenshots_fts WHERE screenshots_fts MATCH ? "
                                          "ORDER BY bm25(screenshots_fts) LIMIT 20");
    const auto matchCount
        = bare.prepare("SELECT count(*) AS n FROM screenshots_fts WHERE screenshots_fts MATCH ?");

    struct Query
    {
        const char *label;
        const char *words;
        const char *pattern;
    };
    // The words go to the tool and the pattern to the bare query. In the pattern a star makes a
    // term match by prefix, and terms side by side must all occur in a record.
    const Query queries[] = {
        { "a word in half the records (total)", "total", "\"total\"*" },
        { "a word in 5% of records (uber)", "uber", "\"uber\"*" },
        { "a rare word (passport)", "passport", "\"passport\"*" },
        { "three words (uber receipt total)", "uber receipt total", "\"uber\"* \"receipt\"* \"total\"*" },
    };
    for (const Query &query : queries) {
        const std::string request = searchRequest(query.words);
        // Called in this process, so neither process start nor pipes are part of the time.
        const double tool = medianMilliseconds([&] { server.handleLine(request); });
        const double ranking = medianMilliseconds([&] {
            bareRanking->bind({ std::string(query.pattern) });
            while (bareRanking->next()) { }
        });
        // Counted outside the timed work, only to be printed beside the figures. A missing value
        // shows as -1.
        matchCount->bind({ std::string(query.pattern) });
        const auto matches = matchCount->next()->integer("n").value_or(-1);
        std::printf("search_files, %s, %lld matches: median %.2f ms; baseline bare bm25 ranking on rowid, "
                    "best 20: %.2f ms (%.2fx)\n",
            query.label, static_cast<long long>(matches), tool, ranking, tool / ranking);
    }

    // Three lines but two replies: the notification has no id and, by JSON-RPC, gets no answer.
    // Hence the 2 passed below.
    const std::string firstSearch
        = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
          "\n"
          R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
          "\n"
        + searchRequest("uber", 2) + "\n";
    const double coldStart = startToReplyMilliseconds({ program, "--db", path }, firstSearch, 2);
    // cat sends the lines straight back, so its time is the bare cost of spawning a process and
    // passing text through pipes. Adding one warm search gives the least a cold start could take:
    // with 1 ms for cat and 4 ms for the search, a start of 20 ms prints as 4.00x.
    const double trivial = startToReplyMilliseconds({ "/bin/cat" }, firstSearch, 2);
    const double warmSearch = medianMilliseconds([&] { server.handleLine(searchRequest("uber", 2)); });
    std::printf("cold start to the first search reply (uber): median %.2f ms; baseline /bin/cat echoing the "
                "lines plus the warm search: %.2f ms (%.2fx)\n",
        coldStart, trivial + warmSearch, coldStart / (trivial + warmSearch));

    // Only the temporary folder is removed; a library at a path given with --keep stays for the
    // next run. The connections are still open here, which Linux allows.
    if (kept.empty())
        std::filesystem::remove_all(folder);
    return 0;
}
