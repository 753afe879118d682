// Feature prints: how well the descriptor separates re-captures, windows of one kind and
// unrelated screens on a drawn set, what a print costs beside decoding the same file, and
// what a look-alike vote over ten thousand hand labels costs.

#include "../Tests/Support/ScreenImages.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Platform/ImageDescriptor.h"
#include "HalvernCore/Services/Screenshots/EmbeddingService.h"
#include "HalvernCore/Services/Screenshots/LookalikeVote.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace ScreenImages;

namespace {

// Goes through a saved file because featurePrint takes a path, so the format's own loss is part of
// the print. The static counter gives each call a new name, and the files stay until the folder
// goes.
QList<float> printOf(const QTemporaryDir &folder, const QImage &image, const char *format = "PNG")
{
    static int count = 0;
    const QString path = folder.filePath(QStringLiteral("%1.%2").arg(++count).arg(QString::fromLatin1(format).toLower()));
    // The 70 costs picture detail in JPEG only; PNG is lossless, and there it affects just the
    // compression.
    image.save(path, format, 70);
    return *toFloatArray(EmbeddingService::featurePrint(path).embedding);
}

// Takes the values by copy because it sorts them, and needs at least one, since it reads the first
// and the last. With an even number of pairs the median is the upper of the two middle values.
void band(const char *name, QList<double> values)
{
    std::sort(values.begin(), values.end());
    // The bound itself is not below: a pair at exactly sameKind counts under "or more". The 0.93
    // and 0.97 in the printed text are typed by hand, so they must change along with the
    // LookalikeVote constants.
    const auto below = [&](double bound) { return std::count_if(values.begin(), values.end(), [&](double v) { return v < bound; }); };
    std::printf("%-10s pairs %4lld  min %.4f  median %.4f  max %.4f  below 0.93: %lld  below 0.97: %lld  at 0.93 or more: %lld\n",
                name, qlonglong(values.size()), values.first(), values[values.size() / 2], values.last(),
                qlonglong(below(LookalikeVote::sameKind)), qlonglong(below(LookalikeVote::sameScreen)),
                qlonglong(values.size() - below(LookalikeVote::sameKind)));
}

double medianMilliseconds(const std::function<void()> &work, int runs)
{
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    // With 7 runs the result is the fourth fastest, index 3, so up to three slow runs cannot move
    // it above an ordinary one.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when constructed. A
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;

    // Calibration over every kind and theme, four windows each, at two capture sizes.
    QList<double> recaptures, sameKind, unrelated;
    struct Print
    {
        Kind kind;
        Theme theme;
        QList<float> vector;
    };
    QList<Print> prints;
    for (const QSize size : {QSize(1440, 900), QSize(2560, 1600)}) {
        for (const Kind kind : allKinds) {
            for (const Theme theme : {Theme::light, Theme::dark}) {
                for (int seed = 1; seed <= 4; ++seed) {
                    const QImage screen = draw({kind, theme, seed}, size);
                    const QList<float> vector = printOf(folder, screen);
                    prints.append({kind, theme, vector});
                    // Re-captures are drawn for the first seed only, four for each kind, theme and
                    // size; the other seeds just supply windows to pair up.
                    if (seed > 1)
                        continue;
                    // Each shot changes one thing and leaves the rest at its default, so a low
                    // similarity can be traced to a single change.
                    Recapture moved, later, scrolled;
                    moved.cursorLine = 8;
                    later.clock = "11:05";
                    scrolled.scrolledLines = 1;
                    for (const Recapture &shot : {moved, later, scrolled})
                        recaptures << LookalikeVote::similarity(vector, printOf(folder, draw({kind, theme, seed}, size, shot)));
                    // The same pixels through a lossy format: this pair differs by compression
                    // alone.
                    recaptures << LookalikeVote::similarity(vector, printOf(folder, screen, "JPEG"));
                }
            }
        }
        // Starting at i + 1 takes each pair once and no print with itself. Four seeds give 6 pairs
        // for one kind and theme. Pairs of one kind in different themes go into neither band.
        for (qsizetype i = 0; i < prints.size(); ++i) {
            for (qsizetype j = i + 1; j < prints.size(); ++j) {
                const double value = LookalikeVote::similarity(prints[i].vector, prints[j].vector);
                if (prints[i].kind == prints[j].kind && prints[i].theme == prints[j].theme)
                    sameKind << value;
                else if (prints[i].kind != prints[j].kind)
                    unrelated << value;
            }
        }
        // Emptied for each size, so windows of different sizes are never paired.
        prints.clear();
    }
    std::printf("calibration (target: re-captures at 0.97 or more, one kind 0.93 to 0.97, unrelated below 0.93)\n");
    band("re-capture", recaptures);
    band("one kind", sameKind);
    band("unrelated", unrelated);

    // Time of a print beside the bare decode of the same file (the floor).
    std::printf("featurePrint against decoding the file alone (median of 7 runs)\n");
    for (const QSize size : {QSize(1440, 900), QSize(2560, 1600), QSize(5120, 2880)}) {
        const QString path = folder.filePath(QStringLiteral("screen-%1.png").arg(size.width()));
        draw({Kind::editor, Theme::light, 1}, size).save(path, "PNG");
        const double decode = medianMilliseconds([&] { QImageReader(path).read(); }, 7);
        const double print = medianMilliseconds([&] { EmbeddingService::featurePrint(path); }, 7);
        std::printf("%dx%d  print %.1f ms  decode %.1f ms  ratio %.2f (target 1.5 or less)\n", size.width(), size.height(),
                    print, decode, print / decode);
    }

    // A vote over ten thousand hand labels.
    std::mt19937 random(7);
    std::normal_distribution<float> noise;
    QList<ConfirmedExample> examples;
    const auto randomVector = [&] {
        QList<float> vector(ImageDescriptor::dimension());
        for (float &value : vector)
            value = noise(random);
        EmbeddingService::normalise(vector);
        return vector;
    };
    for (int i = 0; i < 10'000; ++i)
        examples.append(ConfirmedExample(i, Screenshot::Category(i % 13), randomVector()));
    const QList<float> query = randomVector();
    const double vote = medianMilliseconds([&] { LookalikeVote::decide(query, examples); }, 21);
    const double floor = medianMilliseconds(
        [&] {
            float sum = 0;
            for (const auto &example : examples)
                for (const float value : example.vector)
                    sum += value;
            // The volatile store uses the sum, so the optimiser cannot drop the loop being timed.
            volatile float kept = sum;
            Q_UNUSED(kept);
        },
        21);
    std::printf("decide over 10000 examples  %.2f ms  (reading every value once %.2f ms; target under 5 ms)\n", vote, floor);
    return 0;
}
