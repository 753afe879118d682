// The libraries' layers, read from their sources: the core includes nothing of the app or of
// brenwick, brenwick nothing of the core or the app, the app nothing of brenwick. An include
// is followed the way the compiler follows it (the including file's folder, then the
// library's include roots), so a path spelled relative to a library's own folder is judged
// by the file it reaches, not by its spelling.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Library
{
    std::string name;             // its folder below Sources/
    std::vector<std::string> own; // folders below Sources/ it searches, in the compiler's order
    std::set<std::string> allowed; // libraries its includes may reach
};

const std::vector<Library> &libraries()
{
    static const std::vector<Library> all{
        { "HalvernCore", { "", "HalvernCore" }, { "HalvernCore" } },
        { "HalvernApp", { "", "HalvernApp", "HalvernCore" }, { "HalvernApp", "HalvernCore" } },
        { "Brenwick", { "", "Brenwick" }, { "Brenwick" } },
    };
    return all;
}

// The library folder a path below sources lies in, if any.
std::optional<std::string> libraryOf(const fs::path &sources, const fs::path &file)
{
    const fs::path relative = file.lexically_relative(sources);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    const std::string first = relative.begin()->string();
    for (const Library &library : libraries())
        if (library.name == first)
            return first;
    return std::nullopt;
}

// "file: include" for every include that leaves its library's layer.
std::vector<std::string> crossings(const fs::path &sources)
{
    static const std::regex include(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
    std::vector<std::string> found;
    for (const Library &library : libraries()) {
        const fs::path root = sources / library.name;
        if (!fs::is_directory(root))
            continue;
        std::vector<fs::path> files;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) {
            std::ifstream stream(file);
            std::string line;
            while (std::getline(stream, line)) {
                std::smatch match;
                if (!std::regex_search(line, match, include))
                    continue;
                const std::string spelled = match[2];
                std::vector<fs::path> candidates;
                if (match[1] == "\"")
                    candidates.push_back(file.parent_path() / spelled);
                for (const std::string &folder : library.own)
                    candidates.push_back(sources / folder / spelled);
                std::optional<fs::path> reached;
                for (const fs::path &candidate : candidates)
                    if (fs::is_regular_file(candidate)) {
                        reached = fs::weakly_canonical(candidate);
                        break;
                    }
                // Unreached (a system header, a generated file): judge the spelling alone.
                const std::optional<std::string> target = reached
                    ? libraryOf(fs::weakly_canonical(sources), *reached)
                    : libraryOf(sources, sources / spelled);
                if (target && !library.allowed.count(*target))
                    found.push_back(file.lexically_relative(sources).string() + ": " + spelled);
            }
        }
    }
    return found;
}

std::string listed(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// A folder of its own that is removed with the test.
class SourceTree
{
public:
    SourceTree()
    {
        std::string pattern = (fs::temp_directory_path() / "layering-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder for the source tree");
        m_root = pattern;
    }
    ~SourceTree() { fs::remove_all(m_root); }

    void write(const std::string &path, const std::string &text = "#pragma once\n")
    {
        fs::create_directories((m_root / path).parent_path());
        std::ofstream(m_root / path) << text;
    }
    const fs::path &root() const { return m_root; }

private:
    fs::path m_root;
};

} // namespace

TEST(Layering, includesKeepToTheirLayer)
{
    EXPECT_EQ(listed(crossings(TALLOWIN_SOURCES_DIR)), "");
}

TEST(Layering, findsEveryIncludeThatLeavesItsLayer)
{
    const struct {
        const char *name;
        const char *file;
        const char *include; // as written between the quotes or the angle brackets
        bool angled;
        bool crosses;
    } cases[] = {
        { "core to core, rooted", "HalvernCore/Services/A.cpp", "HalvernCore/Platform/Mover.h", false, false },
        { "core to core, in its folder", "HalvernCore/Platform/B.cpp", "Mover.h", false, false },
        { "core to core, from its root", "HalvernCore/Services/C.cpp", "Platform/Mover.h", false, false },
        { "app to core", "HalvernApp/Views/D.cpp", "HalvernCore/Platform/Mover.h", false, false },
        { "app to core, from the core's root", "HalvernApp/Views/E.cpp", "Models/Record.h", false, false },
        { "core to app", "HalvernCore/Services/F.cpp", "HalvernApp/Views/Row.h", false, true },
        { "core to app, climbing out", "HalvernCore/Services/G.cpp", "../../HalvernApp/Views/Row.h", false, true },
        { "core to brenwick", "HalvernCore/Services/H.cpp", "Brenwick/Tools/Tool.h", false, true },
        { "brenwick to brenwick", "Brenwick/Tools/I.cpp", "Brenwick/Support/Text.h", false, false },
        { "brenwick to core", "Brenwick/Tools/J.cpp", "HalvernCore/Platform/Mover.h", false, true },
        { "brenwick to app, by angle brackets", "Brenwick/Tools/K.cpp", "HalvernApp/Views/Row.h", true, true },
        { "app to brenwick", "HalvernApp/Views/L.cpp", "Brenwick/Tools/Tool.h", false, true },
        { "app to a file it lacks", "HalvernApp/Views/M.cpp", "HalvernApp/Views/Gone.h", false, false },
        { "a system header", "Brenwick/Tools/N.cpp", "string", true, false },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        SourceTree tree;
        for (const char *header : { "HalvernCore/Platform/Mover.h", "HalvernCore/Models/Record.h",
                                    "HalvernApp/Views/Row.h", "Brenwick/Tools/Tool.h", "Brenwick/Support/Text.h" })
            tree.write(header);
        const std::string include = test.include;
        tree.write(test.file, "#include " + (test.angled ? "<" + include + ">" : "\"" + include + "\"") + "\n");

        const std::vector<std::string> found = crossings(tree.root());

        EXPECT_EQ(listed(found), test.crosses ? std::string(test.file) + ": " + include + "\n" : "");
    }
}
