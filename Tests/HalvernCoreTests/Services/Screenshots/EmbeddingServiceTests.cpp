/*
 * Runs pictures through the embedding service and checks the vectors that come back. Images are
 * drawn or filled in memory, written to a test folder, and read again by path through
 * featurePrint; vectorOf then turns the embedding's bytes into floats for comparison. The blocking
 * call serves as the yardstick for the asynchronous one, which must give equal prints and finish
 * in the order asked. The last test passes prints of drawn screens to LookalikeVote::similarity
 * and holds the results against the vote's two thresholds, so a change to either the print or the
 * thresholds shows up there.
 */
#include "HalvernCore/Services/Screenshots/EmbeddingService.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Platform/ImageDescriptor.h"
#include "ScreenImages.h"
#include "HalvernCore/Services/Screenshots/LookalikeVote.h"
#include "HalvernCore/Support/FeaturePrintModel.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A failed save is only an EXPECT, so the path is returned anyway and the caller carries on. With
// a null format Qt picks one from the file name's suffix, and a quality of -1 means the format's
// default.
QString saved(const TestFolder &folder, const QString &name, const QImage &image, const char *format = nullptr,
              int quality = -1)
{
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path, format, quality)) << name.toStdString();
    return path;
}

QList<float> vectorOf(const EmbeddingService::EmbeddingResult &result)
{
    return *toFloatArray(result.embedding);
}

}

TEST(EmbeddingService, givesAUnitLengthPrintOfTheCurrentModel)
{
    TestFolder folder;
    const QString path = saved(folder, "shot.png", ScreenImages::draw({}, {720, 450}));

    const auto print = EmbeddingService::featurePrint(path);
    const QList<float> vector = vectorOf(print);

    EXPECT_EQ(print.modelVersion, FeaturePrintModel::identifier);
    // The embedding is raw bytes and a float takes four, so the dimension counts values, not
    // bytes.
    EXPECT_EQ(print.dimension, print.embedding.size() / 4);
    EXPECT_EQ(print.dimension, ImageDescriptor::dimension());
    float squares = 0;
    for (const float value : vector)
        squares += value * value;
    // The sum of squares is the squared length, so it is 1 exactly when the length is; the
    // tolerance allows for float rounding over the whole vector.
    EXPECT_NEAR(squares, 1.0f, 1e-5f);
    // The same drawing under another file name must give the same bytes, so neither the path nor
    // an earlier call may influence the print.
    EXPECT_EQ(EmbeddingService::featurePrint(saved(folder, "copy.png", ScreenImages::draw({}, {720, 450}))).embedding,
              print.embedding);
}

TEST(EmbeddingService, printsTinyAndBlankPicturesAtTheSameLength)
{
    TestFolder folder;
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);

    // Both pictures use the name p.png. The second overwrites the first, which does no harm
    // because each print is taken before the next save.
    for (const QImage &image : {pixel, blank}) {
        const auto print = EmbeddingService::featurePrint(saved(folder, "p.png", image));
        EXPECT_EQ(print.dimension, ImageDescriptor::dimension());
        const QList<float> vector = vectorOf(print);
        // A picture of one colour has no contrast, so a division by a zero spread or length would
        // show here as NaN or infinity.
        EXPECT_TRUE(std::all_of(vector.begin(), vector.end(), [](float value) { return std::isfinite(value); }));
    }
}

TEST(EmbeddingService, leavesZerosAloneWhenNormalising)
{
    // A zero vector has length 0, and dividing by that would turn each value into NaN, so it has
    // to come back unchanged.
    QList<float> zeros(5, 0.0f);
    EmbeddingService::normalise(zeros);
    EXPECT_EQ(zeros, QList<float>(5, 0.0f));

    // The length is the root of 9 + 16, which is 5, so the values become 3/5 = 0.6 and 4/5 = 0.8.
    QList<float> values{3, 4};
    EmbeddingService::normalise(values);
    EXPECT_EQ(values, QList<float>({0.6f, 0.8f}));
}

TEST(EmbeddingService, refusesWhatIsNoPicture)
{
    TestFolder folder;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Four kinds of bad input: text under a picture's name, a PNG cut to its first third, a bare
    // PGM header that claims 400 million pixels, and a path where nothing was written.
    const QString paths[] = {
        folder.write("notes.png", "just some words"),
        folder.write("truncated.png", png.left(png.size() / 3)),
        folder.write("huge.pgm", "P5\n20000 20000\n255\n"),
        folder.filePath("missing.png"),
    };
    for (const QString &path : paths) {
        // Only EmbeddingError is caught. Any other exception type leaves the test body and fails
        // the test, and a normal return reaches ADD_FAILURE.
        try {
            EmbeddingService::featurePrint(path);
            ADD_FAILURE() << "printed " << path.toStdString();
        } catch (const EmbeddingService::EmbeddingError &error) {
            EXPECT_EQ(error.errorCase(), EmbeddingService::EmbeddingError::Case::invalidImage) << path.toStdString();
            EXPECT_EQ(error.description(), "Invalid or unreadable image");
        }
    }
}

TEST(EmbeddingService, describesItsErrors)
{
    using Case = EmbeddingService::EmbeddingError::Case;
    // The first two cases append the given detail to their text; the other two are built without
    // one and have a fixed text.
    EXPECT_EQ(EmbeddingService::EmbeddingError(Case::generationFailed, "out of memory").description(),
              "Embedding generation failed: out of memory");
    EXPECT_EQ(EmbeddingService::EmbeddingError(Case::modelLoadFailed, "gone").description(), "Failed to load model: gone");
    EXPECT_EQ(EmbeddingService::EmbeddingError(Case::serviceUnavailable).description(), "Embedding service unavailable");
    EXPECT_EQ(EmbeddingService::EmbeddingError(Case::unsupportedModel).description(), "Unsupported model configuration");
}

TEST(EmbeddingService, answersRequestsInTheOrderAsked)
{
    TestFolder folder;
    EmbeddingService service;
    QStringList paths;
    for (int seed = 1; seed <= 4; ++seed)
        paths << saved(folder, QStringLiteral("%1.png").arg(seed),
                       ScreenImages::draw({ScreenImages::Kind::browser, ScreenImages::Theme::light, seed}, {480, 300}));
    QStringList finished;
    // The coroutine takes what it uses as parameters: a temporary lambda's captures are gone
    // by the time its first suspension resumes.
    auto ask = [](EmbeddingService *service, QStringList *finished, QString file) -> QCoro::Task<> {
        auto request = service->generateImageEmbedding(file);
        const auto print = co_await std::move(request);
        // The asynchronous result must match the blocking call on the same file, so the two routes
        // cannot drift apart.
        EXPECT_EQ(print, EmbeddingService::featurePrint(file));
        *finished << file;
    };
    // Capturing by reference works here because this closure is a named local that outlives the
    // runTask call below.
    auto all = [&]() -> QCoro::Task<> {
        // A QCoro task starts running when it is called, so all the requests are under way before
        // the first is awaited. Each one appends its own path when done, so the list shows the
        // order of completion rather than the order of this loop's awaits.
        std::vector<QCoro::Task<>> requests;
        for (const QString &path : paths)
            requests.push_back(ask(&service, &finished, path));
        for (auto &request : requests)
            co_await std::move(request);
    };
    runTask(all());

    EXPECT_EQ(finished, paths);
    TestFolder empty;
    // An error raised for a missing file has to travel through the task to whoever awaits it.
    EXPECT_THROW(runTask(service.generateImageEmbedding(empty.filePath("gone.png"))), EmbeddingService::EmbeddingError);
}

// Calibration: the three bands of the look-alike vote on a small set of drawn screens.
TEST(EmbeddingService, placesRecapturesKindsAndUnrelatedScreensInTheVotesBands)
{
    using namespace ScreenImages;
    TestFolder folder;
    const auto printOf = [&](const QImage &image, const char *format = "PNG") {
        // The static counter gives each picture its own file name, such as 1.png or 5.jpeg.
        // Quality 70 loses detail in the JPEG only; PNG stays lossless.
        static int count = 0;
        return vectorOf(EmbeddingService::featurePrint(
            saved(folder, QStringLiteral("%1.%2").arg(++count).arg(format).toLower(), image, format, 70)));
    };
    const QSize size(1440, 900);

    QList<double> recaptures, sameKind, unrelated;
    QList<std::pair<Kind, QList<float>>> firsts;
    for (const Kind kind : {Kind::editor, Kind::chat, Kind::terminal}) {
        for (const Theme theme : {Theme::light, Theme::dark}) {
            const QList<float> first = printOf(draw({kind, theme, 1}, size));
            firsts.append({kind, first});
            // Each of the three differs from the first capture in one respect only, so a low
            // similarity can be traced to that change. With the JPEG copy below, each kind and
            // theme gives four recaptures, 24 in all.
            Recapture moved, later, scrolled;
            moved.cursorLine = 8;
            later.clock = "11:05";
            scrolled.scrolledLines = 1;
            for (const Recapture &shot : {moved, later, scrolled})
                recaptures << LookalikeVote::similarity(first, printOf(draw({kind, theme, 1}, size, shot)));
            recaptures << LookalikeVote::similarity(first, printOf(draw({kind, theme, 1}, size), "JPEG"));
            for (int seed = 2; seed <= 3; ++seed)
                sameKind << LookalikeVote::similarity(first, printOf(draw({kind, theme, seed}, size)));
        }
    }
    // Starting at i + 1 takes each pair once. Six first prints make 15 pairs, and leaving out the
    // three that are light and dark of one kind gives 12 unrelated ones.
    for (qsizetype i = 0; i < firsts.size(); ++i)
        for (qsizetype j = i + 1; j < firsts.size(); ++j)
            if (firsts[i].first != firsts[j].first)
                unrelated << LookalikeVote::similarity(firsts[i].second, firsts[j].second);
    // The checks below read the smallest, largest and middle value by position, which needs sorted
    // order.
    std::sort(sameKind.begin(), sameKind.end());

    // The weakest recapture must still reach the upper threshold, and the strongest unrelated pair
    // must stay under the lower one.
    EXPECT_GE(*std::min_element(recaptures.begin(), recaptures.end()), LookalikeVote::sameScreen);
    EXPECT_LT(*std::max_element(unrelated.begin(), unrelated.end()), LookalikeVote::sameKind);
    // Windows of one kind lie between the two, their middle in the same-kind band.
    EXPECT_GT(sameKind.first(), *std::max_element(unrelated.begin(), unrelated.end()));
    EXPECT_LT(sameKind.last(), *std::min_element(recaptures.begin(), recaptures.end()));
    // With 12 values this is index 6, the upper of the two in the middle.
    const double median = sameKind[sameKind.size() / 2];
    EXPECT_GE(median, LookalikeVote::sameKind);
    EXPECT_LT(median, LookalikeVote::sameScreen);
}
