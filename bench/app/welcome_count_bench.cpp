// Counting a folder for the welcome's folders step: 50,000 files lie directly in a folder
// (target: counted in under a second on a pool thread), and the step must be on screen
// before the first count arrives. Figures, each beside its baseline from the same run:
//   - WelcomeCount::files against QDir listing the same folder's regular files,
//   - the time until the step is shown against the time until its first count arrives.
//
// Usage: welcome_count_bench [files] [rounds]   (default 50000 and 5)

#include "BenchTiming.h"
#include "DemoLibrary.h"
#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Views/Welcome/FoldersStep.h"
#include "HalvernApp/Welcome/WelcomeCount.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {

void print(const char *figure, double value, const char *baseline, double baselineValue)
{
    std::printf("%-44s %10.3f ms  baseline (%s) %10.3f ms  ratio %.2f\n", figure, value, baseline, baselineValue,
                baselineValue > 0 ? value / baselineValue : 0.0);
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    DemoLibrary::isolateHome(home.path());
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;

    const QString folder = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(folder);
    for (int index = 0; index < files; ++index)
        QFile(folder + QStringLiteral("/Statement %1.pdf").arg(index)).open(QIODevice::WriteOnly);
    std::printf("%d files\n", files);

    qint64 counted = 0;
    const double count = medianMilliseconds(rounds, [&] {
        counted = QtConcurrent::run([&] { return WelcomeCount::files(folder); }).result();
    });
    const double listing = medianMilliseconds(rounds, [&] {
        QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot).size();
    });
    std::printf("counted %lld\n", qlonglong(counted));
    print("WelcomeCount::files on a pool thread", count, "QDir listing", listing);

    FakeCredentialStore credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);
    SettingsStore store;
    FoldersStepModel::Sources sources = FoldersStepModel::Sources::standard();
    sources.detectDrives = [](const QString &) { return QList<CloudFolders::Drive>{}; };
    sources.restartWatching = {};
    QElapsedTimer timer;
    timer.start();
    FoldersStep step(store, sources, [] {}, [] {});
    step.resize(600, 560);
    step.show();
    QApplication::processEvents();
    const double shown = timer.nsecsElapsed() / 1e6;
    double firstCount = -1;
    QObject::connect(&step.model(), &FoldersStepModel::countChanged, &step, [&] {
        if (firstCount < 0)
            firstCount = timer.nsecsElapsed() / 1e6;
    });
    while (firstCount < 0 && timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    print("folders step on screen", shown, "its first count arrives", firstCount);
    return 0;
}
