// The tray panel (shown, offscreen) and its Undo of a File All of 3,000 proposed documents with
// real files, each figure beside its goal or a baseline of the same run: the longest stall of
// the UI thread while the files go back (goal 50 ms), against the same Undo called on the UI
// thread; the 99th percentile of a 10 ms timer's lateness (goal 16 ms); the time until the
// last file is back. Every round files the 3,000 from the panel first, and counts afterwards
// the files back in Downloads.
//
// Usage: panel_undo_bench [rounds]   (default 3)

#include "BenchApplication.h"
#include "BenchMeters.h"
#include "DemoLibrary.h"
#include "ProposedWithFiles.h"
#include "HalvernApp/MenuBar/MenuBarPanelModel.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QCoro/QCoroTimer>

#include <cstdio>

namespace {

constexpr int documentCount = 3'000;

qint64 filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files).size();
}

}

int main(int argc, char **argv)
{
    BenchApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());
    const QString home = QDir::homePath();
    const QString downloads = home + QStringLiteral("/Downloads");
    QTemporaryDir data;

    HalvernDatabase library(data.filePath(QStringLiteral("library")));
    storeProposedWithFiles(library, home, now, documentCount);
    MovesInFlight notes(data.filePath(QStringLiteral("moves-in-flight")));
    DocumentPipeline pipeline(library, LifeAdmin::shared(), notes);
    SettingsStore settings;
    // The app's centre: the library's change notices reach the panel as they do in the app.
    NotificationCenter &center = NotificationCenter::shared();

    MenuBarPanelModel::Services services;
    services.library = PanelLibrary::over([&]() -> HalvernDatabase & { return library; });
    services.pipeline = PanelPipeline::over([&]() -> DocumentPipeline & { return pipeline; });
    services.center = &center;
    services.settings = &settings;
    services.actions = []() -> AppActions * { return nullptr; };
    services.yield = []() -> QCoro::Task<> { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); };
    // The panel as it is shown, so each change it follows redraws its card as in the app.
    MenuBarView view(services);
    view.show();
    MenuBarPanelModel &model = view.model();
    model.loadData();
    waitUntil([&] { return !model.isLoading(); }, 60'000);

    const auto fileAll = [&] {
        model.fileAll();
        waitUntil([&] { return !model.filing(); }, 600'000);
        waitUntil([&] { return !model.isLoading(); }, 60'000);
        return model.filedNow();
    };

    for (int round = 1; round <= rounds; ++round) {
        // As before: the same Undo on the UI thread, one block.
        const qint64 filedFirst = fileAll();
        QElapsedTimer blocking;
        blocking.start();
        pipeline.undo(*model.filedBatch());
        const double onTheUiThread = blocking.nsecsElapsed() / 1e6;
        const qint64 backFirst = filesIn(downloads);
        // The panel still shows that run: its Undo now finds nothing standing.
        model.undo();
        waitUntil([&] { return !model.undoing() && !model.isLoading(); }, 60'000);

        // From the panel.
        const qint64 filed = fileAll();
        StallMeter stalls;
        stalls.start();
        QElapsedTimer undoing;
        undoing.start();
        model.undo();
        waitUntil([&] { return !model.undoing(); }, 600'000);
        const double lastBack = undoing.nsecsElapsed() / 1e6;
        waitUntil([&] { return !model.isLoading(); }, 60'000);
        stalls.stop();
        const qint64 back = filesIn(downloads);

        std::printf("%-58s %10.1f ms  goal %6.1f ms  baseline (the same Undo on the UI thread) %9.1f ms\n",
                    qPrintable(QStringLiteral("Undo of %1 from the panel, round %2: longest UI stall").arg(filed).arg(round)),
                    stalls.longest(), 50.0, onTheUiThread);
        std::printf("%-58s %10.1f ms  goal %6.1f ms\n", "  10 ms timer lateness, 99th percentile", stalls.percentile99(),
                    16.0);
        std::printf("%-58s %10.1f s   baseline (the same Undo on the UI thread) %9.1f s\n", "  Undo to the last file back",
                    lastBack / 1e3, onTheUiThread / 1e3);
        std::printf("%-58s %10lld of %lld (as before: %lld of %lld)\n", "  files back in Downloads", back, filed, backFirst,
                    filedFirst);
        std::fflush(stdout);
    }
    return 0;
}
