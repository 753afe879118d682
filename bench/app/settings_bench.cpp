// The settings window: building and painting it on the General page, switching pages, and
// saving one toggle. Each figure is printed beside a baseline measured in the same run:
//   - the window against building and painting a bare widget of the same size,
//   - a page switch against building and painting one label,
//   - a toggle's save against writing the same record's JSON with QSaveFile.
//
// Usage: settings_bench [rounds]   (default 20)

#include "DemoLibrary.h"
#include "FakeCredentialStore.h"
#include "Models/SettingsStorage.h"
#include "Platform/UserDefaults.h"
#include "Views/Settings/SettingsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double perRound(int rounds, const std::function<void()> &work)
{
    QList<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void print(const char *figure, double value, const char *baseline, double baselineValue)
{
    std::printf("%-40s %10.3f ms baseline (%s) %10.3f ms ratio %.2f\n", figure, value, baseline, baselineValue,
                baselineValue > 0 ? value / baselineValue : 0.0);
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    DemoLibrary::isolateHome(root.path());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    FakeCredentialStore credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);
    DemoLibrary library(QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                        QDateTime::currentDateTimeUtc());
    SettingsStore store;

    const double window = perRound(rounds, [&] {
        SettingsView view(SettingsPage::general, store, nullptr);
        view.resize(720, 580);
        view.grab();
    });
    const double bare = perRound(rounds, [&] {
        QWidget widget;
        widget.resize(720, 580);
        widget.grab();
    });
    print("window on the General page", window, "bare widget", bare);

    SettingsView view(SettingsPage::general, store, nullptr);
    view.resize(720, 580);
    view.grab();
    bool onGeneral = true;
    const double switching = perRound(rounds, [&] {
        view.showPage(onGeneral ? SettingsPage::sorting : SettingsPage::general);
        onGeneral = !onGeneral;
        view.grab();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    const double label = perRound(rounds, [&] {
        QLabel page(QStringLiteral("Settings"));
        page.resize(505, 580);
        page.grab();
    });
    print("page switch", switching, "one label", label);

    bool on = true;
    const double toggle = perRound(rounds, [&] {
        on = !on;
        store.update([on](AppSettings &settings) { settings.launchAtLogin = on; });
    });
    const QByteArray json = QJsonDocument(store.settings().toJson()).toJson(QJsonDocument::Compact);
    const double write = perRound(rounds, [&] {
        QSaveFile file(root.filePath(QStringLiteral("record.json")));
        file.open(QIODevice::WriteOnly);
        file.write(json);
        file.commit();
    });
    print("a toggle's save", toggle, "QSaveFile of the record", write);
    return 0;
}
