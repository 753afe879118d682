/*
 * Checks how ProcessingPipeline finds images already lying in the watched folders and feeds them
 * to its stages. One group of tests calls collectImageFiles directly on folders built on disk and
 * compares names, order and what is left out. The other runs processExisting with scripted stages,
 * so the images need no real picture content and the tests see just what was handed on, counted
 * and logged. Settings are shared by the whole process, so a test changes them through
 * ScopedSettings before it collects or runs anything.
 */
#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include "../../Database/LibraryTestSupport.h"
#include "CapturedLog.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "QtPrinters.h"
#include "ScopedSettings.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Pipeline = ProcessingPipeline;

namespace {

// Makes paths relative to the test folder, so that expectations need not name a temporary
// location. The order of the input is kept, because several tests check it.
QStringList namesBelow(const QString &folder, const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QDir(folder).relativeFilePath(path);
    return names;
}

// Stages that answer at once: a duplicate for names holding "dup", a failure for "fails".
Pipeline::StageSequence answering(QStringList &seen)
{
    // The closure holds a reference to the caller's list, which must therefore outlive the
    // pipeline. The path is taken by value so that the coroutine has its own copy.
    return [&seen](QString path,
               std::optional<Pipeline::SourceContext> context) -> QCoro::Task<Pipeline::ProcessingResult> {
        // Noted before the failure below, so a failing image still shows up as handed on. The
        // suffix makes an unexpected context break the comparison of names.
        seen << QFileInfo(path).fileName() + (context ? " with context" : "");
        // Looks at the whole path, so a folder name holding the word would trigger it too.
        if (path.contains("fails"))
            throw Pipeline::PipelineError(Pipeline::PipelineError::Case::invalidImage);
        Screenshot record;
        record.filePath = path;
        const bool duplicate = path.contains("dup");
        co_return Pipeline::ProcessingResult{ true, record, duplicate,
            duplicate ? std::optional(Pipeline::DuplicateType::exact) : std::nullopt, nullptr };
    };
}

// A chain of folders below the given one whose path runs past PATH_MAX, so that opening
// its far end by path fails; made and removed through descriptors.
void makeOverlongChain(const QString &below)
{
    // One name of 200 characters is within the usual limit of 255 for a single component, while 25
    // of them with their slashes make 5025 characters, past a PATH_MAX of 4096.
    const std::string part(200, 'x');
    int folder = ::open(QFile::encodeName(below).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int depth = 0; depth < 25; ++depth) {
        // Each step names just one component relative to the open parent, so the length of the
        // full path never matters here. The parent is closed once its child is open, which keeps
        // the descriptors in use to two.
        ASSERT_EQ(::mkdirat(folder, part.c_str(), 0700), 0);
        const int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
    }
    // An image at the far end which a walk by path cannot reach; the test leaves it out of the
    // expected names.
    const int image = ::openat(folder, "deep.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::close(image);
    ::close(folder);
}

// Empties the folder behind the descriptor but leaves the folder itself. fdopendir takes the
// descriptor over and closedir closes it, so the caller must not close it again. A descriptor of
// -1 from a failed open gives no stream and ends the call.
void removeBelow(int folder)
{
    DIR *entries = ::fdopendir(folder);
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Without a flag unlinkat removes files and links but refuses folders, so just folders get
        // past this. A link such as f0/up is removed itself and its target is not entered.
        if (::unlinkat(dirfd(entries), name.c_str(), 0) == 0)
            continue;
        // The recursion keeps one descriptor open per level. The child has to be emptied first,
        // since AT_REMOVEDIR refuses a folder that still has entries.
        const int child = ::openat(dirfd(entries), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            removeBelow(child);
        ::unlinkat(dirfd(entries), name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(entries);
}

} // namespace

TEST(ProcessingPipelineExisting, collectsTheImagesBelowAFolderAndPassesOverTheRest)
{
    TestFolder folder;
    // The content is no picture, so the choice can rest only on the name and kind of an entry. The
    // upper-case extension is accepted, and .tiff is taken where .tif is not.
    for (const char *name :
        { "a.PNG", "b.tif", "c.tiff", "d.webp", ".hidden.png", "Screen Recording 1.png", "notes.txt",
            "e.png.tmp", "sub/deeper/f.jpg", ".cache/g.png", "h.heic" })
        folder.write(name, "x");
    // A folder, a link and a pipe, each with an image's extension, must be left out because they
    // are not regular files. Opening the pipe for reading could also block the walk.
    QDir().mkpath(folder.filePath("folder.png"));
    ASSERT_TRUE(QFile::link(folder.filePath("a.PNG"), folder.filePath("link.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.png")).constData(), 0600), 0);
    ScopedSettings settings;
    // A fresh AppSettings carries the default patterns, so the result does not hang on what the
    // shared settings held before.
    settings.change([](AppSettings &s) { s.ignorePatterns = AppSettings().ignorePatterns; });

    const QStringList found = Pipeline::collectImageFiles(folder.path());

    // The order goes by file name and not by path: f.jpg stands between d.webp and h.heic although
    // its path begins with "sub".
    EXPECT_EQ(namesBelow(folder.path(), found),
        (QStringList{ "a.PNG", "c.tiff", "d.webp", "sub/deeper/f.jpg", "h.heic" }));
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(Pipeline::collectImageFiles(folder.filePath("missing")).isEmpty());
}

TEST(ProcessingPipelineExisting, appliesTheIgnorePatternsAsGlobsOverTheWholeName)
{
    // The question mark stands for exactly one character, so shot1.png is ignored while shot.png
    // and shot12.png stay. Matching respects case, which keeps Draft.png, and must cover the whole
    // name, which keeps ba.png.
    const struct
    {
        const char *pattern;
        QStringList ignored;
        QStringList kept;
    } cases[] = {
        { "shot?.png", { "shot1.png", "shotX.png" }, { "shot.png", "shot12.png" } },
        { "*draft*", { "draft.png", "my-draft-2.png" }, { "Draft.png" } },
        { "a.png", { "a.png" }, { "ba.png", "axpng.png" } },
        { "[x", {}, { "[x.png", "x.png" } }, // no valid expression: matches nothing
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.pattern);
        TestFolder folder;
        for (const QString &name : testCase.ignored + testCase.kept)
            folder.write(name, "x");
        ScopedSettings settings;
        settings.change([&](AppSettings &s) { s.ignorePatterns = { testCase.pattern }; });

        QStringList kept = testCase.kept;
        // The collected names come back sorted, so the expected ones are sorted as well, for
        // example shot.png before shot12.png because the dot precedes the digit.
        kept.sort();
        EXPECT_EQ(namesBelow(folder.path(), Pipeline::collectImageFiles(folder.path())), kept);
    }
}

TEST(ProcessingPipelineExisting, sortsByFileNameAcrossSubfoldersByCodePointAfterComposition)
{
    TestFolder folder;
    // The accented name is written as e followed by a combining accent. Composed it becomes
    // U+00E9, which sorts after f (U+0066); uncomposed it would begin with e (U+0065) and come
    // before f.
    for (const QString &name : { QString("b/A.png"), QString("a/c.png"), QString("B.png"), QString("a.png"),
             QString("e\u0301.png"), QString("f.png"), QString("z/a.png") })
        folder.write(name, "x");

    const QStringList names = namesBelow(folder.path(), Pipeline::collectImageFiles(folder.path()));

    ASSERT_EQ(names.size(), 7);
    // Upper case sorts before lower case by code point, and the folder has no say: A.png in b
    // precedes B.png at the top.
    EXPECT_EQ(names.mid(0, 2), (QStringList{ "b/A.png", "B.png" }));
    // Two files are called a.png, and their order between themselves is left open, so only the
    // file name is compared.
    EXPECT_EQ(QFileInfo(names[2]).fileName(), "a.png");
    EXPECT_EQ(QFileInfo(names[3]).fileName(), "a.png");
    EXPECT_EQ(names.mid(4), (QStringList{ "a/c.png", "f.png", QString("e\u0301.png") }));
}

TEST(ProcessingPipelineExisting, handsEachImageOnWithoutContextAndCountsWhatCameBack)
{
    TestFolder first;
    TestFolder second;
    first.write("1-ok.png", "x");
    first.write("2-fails.png", "x");
    second.write("3-dup.png", "x");
    QStringList seen;
    Pipeline pipeline(2, answering(seen));
    ScopedSettings settings;
    settings.change([&](AppSettings &s) {
        // The third folder does not exist. It must neither stop the pass nor go unreported.
        s.watchedFolders = { first.path(), second.path(), first.filePath("gone") };
    });
    CapturedLog log;

    const qint64 count = runTask(pipeline.processExisting());

    // Of three images the good one and the duplicate count, and the one whose stages threw does
    // not. The failure does not keep the image after it from being handed on.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(seen, (QStringList{ "1-ok.png", "2-fails.png", "3-dup.png" }));
    EXPECT_EQ(log.matching(QString("Found 2 existing images in %1").arg(first.path())).size(), 1);
    EXPECT_EQ(log.matching(QString("Found 1 existing images in %1").arg(second.path())).size(), 1);
    EXPECT_EQ(log.matching(QString("Found 0 existing images in %1").arg(first.filePath("gone"))).size(), 1);
    EXPECT_EQ(log.matching("Failed to process existing 2-fails.png: Invalid image file").size(), 1);
}

TEST(ProcessingPipelineExisting, passesOverWhatTheLibraryHoldsSoASecondPassStoresNothingTwice)
{
    TestFolder folder;
    folder.write("a.png", "a");
    folder.write("sub/b.png", "b");
    folder.write("gone.png", "g");
    LibraryTestSupport::TestLibrary library;
    Screenshot deleted = LibraryTestSupport::makeRecord(folder.filePath("gone.png"));
    // A deleted record still counts as known, so gone.png is not taken in again although its file
    // is on disk.
    deleted.isDeleted = true;
    library->insert(deleted);
    QStringList seen;
    // Stages that store each file as the real ones do.
    Pipeline pipeline(2, [&](QString path, std::optional<Pipeline::SourceContext>) -> QCoro::Task<Pipeline::ProcessingResult> {
        seen << QFileInfo(path).fileName();
        Screenshot record = LibraryTestSupport::makeRecord(path);
        library->insert(record);
        co_return Pipeline::ProcessingResult{ true, record, false, std::nullopt, nullptr };
    });
    ScopedSettings settings;
    // The same folder twice, as nested or repeated watched folders give it.
    settings.change([&](AppSettings &s) { s.watchedFolders = { folder.path(), folder.path() }; });

    // The first pass hands on a.png and b.png once each despite the repeated folder. The second
    // finds both in the library and returns 0.
    EXPECT_EQ(runTask(pipeline.processExisting(&*library)), 2);
    EXPECT_EQ(runTask(pipeline.processExisting(&*library)), 0);

    EXPECT_EQ(seen, (QStringList{ "a.png", "b.png" }));
    // The known paths are the two stored files and the deleted one.
    EXPECT_EQ(library->knownFilePaths().size(), 3);
}

TEST(ProcessingPipelineExisting, nothingToWatchIsNothingToDo)
{
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.watchedFolders = {}; });
    CapturedLog log;

    // With no watched folders the engine returns 0 and logs no line per folder.
    EXPECT_EQ(runTask(HalvernCoreEngine::shared().processExistingScreenshots()), 0);

    EXPECT_TRUE(log.matching("existing images").isEmpty());
}

TEST(ProcessingPipelineExisting, readsAWatchedFolderWrittenWithATilde)
{
    // Created below the test's home, which is where the tilde has to lead. An empty file is
    // enough, because the scripted stages do not open it.
    const QString folder = TestEnvironment::home() + "/Existing";
    QDir().mkpath(folder);
    QFile file(folder + "/shot.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList seen;
    Pipeline pipeline(1, answering(seen));
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.watchedFolders = { "~/Existing" }; });
    CapturedLog log;

    EXPECT_EQ(runTask(pipeline.processExisting()), 1);

    EXPECT_EQ(seen, QStringList{ "shot.png" });
    // The log shows the folder as it is written in the settings, not the expanded path.
    EXPECT_EQ(log.matching("Found 1 existing images in ~/Existing").size(), 1);
    // This folder lies outside any TestFolder, so the test removes it by itself.
    QDir(folder).removeRecursively();
}

TEST(ProcessingPipelineExisting, theWalkGoesOnPastEveryEntryItCannotRead)
{
    TestFolder folder;
    // Several folders, each with an image beside a chain of folders that cannot all be opened:
    // the shallow ones run out of descriptors, the far end is past PATH_MAX. Links go round in
    // a loop or back up to the folder itself.
    QStringList expected;
    for (int index = 0; index < 6; ++index) {
        const QString name = QStringLiteral("f%1").arg(index);
        folder.write(name + "/image" + QString::number(index) + ".png", "x");
        expected << name + "/image" + QString::number(index) + ".png";
        // The deep image lies twelve folders below f0 and its siblings, twice as many as the
        // descriptors left to spare further down.
        folder.write(name + "/a/b/c/d/e/f/g/h/i/j/k/l/deep" + QString::number(index) + ".png", "x");
        expected << name + "/a/b/c/d/e/f/g/h/i/j/k/l/deep" + QString::number(index) + ".png";
        makeOverlongChain(folder.filePath(name));
        // A failed ASSERT in the helper returns only from the helper, so the test has to check for
        // it and stop here.
        if (HasFatalFailure())
            return;
    }
    // The first link points to a name that does not exist until the second is made. Following up
    // would list the same images again under f0/up.
    ASSERT_TRUE(QFile::link(folder.filePath("loop-b"), folder.filePath("loop-a")));
    ASSERT_TRUE(QFile::link(folder.filePath("loop-a"), folder.filePath("loop-b")));
    ASSERT_TRUE(QFile::link(folder.path(), folder.filePath("f0/up")));
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.ignorePatterns = AppSettings().ignorePatterns; });

    // Few descriptors to spare: a walk that keeps one open per level runs out on the way down.
    const qsizetype open = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit scarce = saved;
    // Just the soft limit is lowered, so the saved value can be restored afterwards without extra
    // rights. With 10 descriptors counted as open, the limit becomes 16.
    scarce.rlim_cur = rlim_t(open + 6);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);
    QStringList found = Pipeline::collectImageFiles(folder.path());
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // Both lists are sorted by whole path here, because the collected order by file name is not
    // what this test is about.
    expected.sort();
    found = namesBelow(folder.path(), found);
    found.sort();
    EXPECT_EQ(found, expected);
    // Runs after the limit is restored, since the removal itself holds one descriptor per level of
    // the long chain.
    for (int index = 0; index < 6; ++index)
        removeBelow(::open(QFile::encodeName(folder.filePath(QStringLiteral("f%1").arg(index))).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}
