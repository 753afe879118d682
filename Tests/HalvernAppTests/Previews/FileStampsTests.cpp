/*
 * Checks how FileStamps answers a lookup for a path: nothing if it was never remembered, the
 * remembered stamp while it is fresh, and a newly read one when it is old. Each case gets its own
 * folder, picture and FileStamps object, so no stamp carries over.
 */
#include "HalvernApp/Previews/FileStamps.h"

#include "HalvernApp/Previews/PictureDecoding.h"
#include "PreviewFixtures.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace PreviewFixtures;

// A freshness of -1 makes every remembered stamp old, without waiting for one to age.
TEST(FileStamps, answersFromWhatItRememberedWhileFreshAndLooksAgainOnceOld)
{
    struct Case
    {
        const char *name;
        qint64 freshMilliseconds;
        bool remembered;
        bool removed;
        std::optional<QString> expected; // "file" for the file's own stamp
    };
    const Case cases[] = {
        {"never remembered: nothing, and no look at the file", 60'000, false, false, std::nullopt},
        {"remembered lately: the stamp given, the file unasked", 60'000, true, false, QStringLiteral("given")},
        {"remembered a while ago: the file's own stamp", -1, true, false, QStringLiteral("file")},
        {"remembered a while ago, the file gone since", -1, true, true, QStringLiteral("missing")},
    };
    for (const Case &test : cases) {
        TestFolder folder;
        const QString path = picture(folder.filePath("shot.png"));
        // Read before the file may be removed, to have its real stamp for comparison.
        const QString own = PictureDecoding::fileStamp(path);
        FileStamps stamps(test.freshMilliseconds);
        // "given" is not the file's real stamp, so getting it back proves that the file was not
        // asked.
        if (test.remembered)
            stamps.remember(path, QStringLiteral("given"));
        if (test.removed) {
            ASSERT_TRUE(QFile::remove(path));
        }

        const std::optional<QString> found = stamps.forLookup(path);
        // Swaps the placeholder "file" for the real stamp, which is known only at run time. A
        // nullopt expectation never equals it and passes through.
        const std::optional<QString> expected = test.expected == QStringLiteral("file") ? std::optional(own) : test.expected;
        EXPECT_EQ(found, expected) << test.name;
        // A path stays known even after its file is gone; only remembering counts.
        EXPECT_EQ(stamps.knows(path), test.remembered) << test.name;
        if (test.remembered && test.freshMilliseconds < 0) {
            EXPECT_EQ(stamps.forLookup(path), expected) << test.name << ": the stamp read again is kept";
        }
    }
}

}
