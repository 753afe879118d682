// The app's indexing rate beside a desktop indexer's, on the same two-page text PDFs.
//  - baseline: recollindex with a configuration of its own whose only top folder is the
//    PDFs' folder, from its start to its end, in PDFs a minute.
//  - the app: the engine as the app wires it (watcher over inotify, hashing, reading,
//    understanding, naming, filing, the library write with its full-text entry) in a home of
//    its own, from the moment the PDFs are moved into ~/Downloads at once until the last one
//    is processed, on an empty library and on one of the app's shape already holding the
//    given number of records. Each such run is a child process of its own (a fresh library,
//    the same PDFs), right after its recoll run. Target: at least recoll's rate on both. The
//    larger library is measured twice: as the bulk build leaves it, and with its full-text
//    index merged first, as a library filled one document at a time keeps it.
//
// Usage: indexing_bench [PDFs] [records of the larger library] [rounds]
//        (defaults 500 100000 1)
//        indexing_bench --app CORPUS_FOLDER RECORDS [merged]   (one run of the app; prints its rate)
//        indexing_bench --corpus FOLDER [PDFs]        (writes the PDFs only, to try them by hand)

#include "AppShapedLibrary.h"
#include "IndexingBenchCorpus.h"
#include "NoCredentials.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/CredentialStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

void isolateHome(const QString &home)
{
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
        const QString path = home + u'/' + QString::fromLatin1(name);
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    qputenv("HOME", QFile::encodeName(home));
}

double perMinute(int count, qint64 nanoseconds)
{
    return nanoseconds > 0 ? double(count) / (double(nanoseconds) / 6e10) : 0.0;
}

// One run of the engine over copies of the corpus; prints "rate <PDFs a minute>" last.
int runApp(const QString &corpus, int recordCount, bool mergedIndex)
{
    QTemporaryDir root;
    const QString home = root.path() + QStringLiteral("/home");
    isolateHome(home);
    QLoggingCategory::setFilterRules(QStringLiteral("com.halvern.app.*.info=false"));

    NoCredentials credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);
    AppSettings settings = SettingsStorage::current();
    settings.watchedFolders = { home + QStringLiteral("/Shots") };
    settings.documentFolders = { QStringLiteral("~/Downloads") };
    settings.syncedFolders = {};
    settings.processExistingScreenshots = false;
    settings.learnFromMyFolders = false;
    settings.autoFileNewDocuments = true;
    SettingsStorage::save(settings);
    for (const char *folder : { "/Shots", "/Downloads", "/staging" })
        QDir().mkpath(home + QString::fromLatin1(folder));

    HalvernDatabase &library = HalvernDatabase::shared();
    if (recordCount > 0)
        AppShapedLibrary::fill(library, 0, recordCount, AppShapedLibrary::vocabulary());
    // The bulk build leaves its full-text index as a few very large segments whose merge the
    // next few hundred commits pay for; merged first, the index is as an app that files one
    // document at a time keeps it.
    if (mergedIndex) {
        library.write([](Database &database) {
            database.execute(QStringLiteral("INSERT INTO screenshots_fts (screenshots_fts) VALUES ('optimize')"));
        });
    }

    // A library a person has filled over months lies on the disk, not in the system's cache of
    // pages waiting to be written: the bulk build's gigabyte would otherwise be written out by
    // the first checkpoint's sync, inside the measured run.
    for (const char *suffix : { "", "-wal" }) {
        const int descriptor = ::open(QFile::encodeName(library.path() + QLatin1StringView(suffix)).constData(),
            O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fdatasync(descriptor);
            ::close(descriptor);
        }
    }

    // Staged on the same file system first, so the drop is one rename a file, as a browser's
    // finished downloads are.
    const QStringList names = QDir(corpus).entryList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name);
    for (const QString &name : names)
        QFile::copy(corpus + u'/' + name, home + QStringLiteral("/staging/") + name);

    QElapsedTimer clock;
    QObject context;
    // The loop sleeps between events: a loop that polls would take a core from the engine.
    QEventLoop waiting;
    qint64 lastProcessedAt = 0;
    QList<Screenshot> processed;
    NotificationCenter::shared().observe(Notifications::screenshotProcessed, &context, [&](const QVariant &object) {
        lastProcessedAt = clock.nsecsElapsed();
        processed.append(object.value<Screenshot>());
        if (processed.size() >= names.size())
            waiting.quit();
    });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    QCoro::waitFor(engine.initialize());

    clock.start();
    for (const QString &name : names)
        ::rename(QFile::encodeName(home + QStringLiteral("/staging/") + name).constData(),
            QFile::encodeName(home + QStringLiteral("/Downloads/") + name).constData());
    QTimer::singleShot(std::chrono::minutes(30), &waiting, &QEventLoop::quit);
    waiting.exec();
    const qint64 elapsed = lastProcessedAt;

    // Every PDF has its record, its facts and its text in the library, and a filed one lies
    // where its record says.
    int filed = 0;
    int faults = 0;
    for (const Screenshot &record : processed) {
        const std::optional<FileFacts> facts = library.facts(record.uuid);
        if (!facts || !record.ocrText || record.ocrText->isEmpty())
            ++faults;
        if (record.isOrganized) {
            ++filed;
            if (!QFileInfo::exists(record.filePath) || (facts && facts->status != FileFacts::Status::filed))
                ++faults;
        }
    }
    std::printf("processed %lld of %lld, filed %d, faults %d\n", qlonglong(processed.size()), qlonglong(names.size()),
        filed, faults);
    engine.shutdown();
    if (processed.size() < names.size() || faults > 0)
        return 1;
    std::printf("rate %.1f\n", perMinute(int(names.size()), elapsed));
    std::fflush(stdout);
    return 0;
}

// recollindex over the corpus alone, in a configuration of its own; none when it is not installed.
std::optional<double> recollRate(const QString &recollindex, const QString &corpus, int count)
{
    QTemporaryDir configuration;
    QFile file(configuration.filePath(QStringLiteral("recoll.conf")));
    file.open(QIODevice::WriteOnly);
    file.write("topdirs = " + QFile::encodeName(corpus) + "\n");
    file.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(recollindex, { QStringLiteral("-c"), configuration.path(), QStringLiteral("-z") });
    process.waitForFinished(30 * 60'000);
    const qint64 elapsed = clock.nsecsElapsed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("recollindex failed: %s\n", process.readAll().constData());
        return std::nullopt;
    }
    return perMinute(count, elapsed);
}

std::optional<double> appRate(const QString &corpus, int records, bool mergedIndex)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{ QStringLiteral("--app"), corpus, QString::number(records) };
    if (mergedIndex)
        arguments << QStringLiteral("merged");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(60 * 60'000);
    std::optional<double> rate;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("rate "))
            rate = line.mid(5).toDouble();
        else if (!line.isEmpty())
            std::printf("  app over %d records: %s\n", records, line.constData());
    }
    return rate;
}

void writeCorpus(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int index = 0; index < count; ++index) {
        QFile file(QStringLiteral("%1/document-%2.pdf").arg(folder).arg(index + 1, 4, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(IndexingBenchCorpus::pdf(index));
    }
}

void printFigure(const QString &name, std::optional<double> value, const QString &baselineName, std::optional<double> baseline)
{
    if (!value) {
        std::printf("%-36s failed\n", qUtf8Printable(name));
        std::fflush(stdout);
        return;
    }
    if (!baseline) {
        std::printf("%-36s %8.0f PDFs/min   baseline (%s)\n", qUtf8Printable(name), *value, qUtf8Printable(baselineName));
        std::fflush(stdout);
        return;
    }
    std::printf("%-36s %8.0f PDFs/min   baseline (%s) %8.0f PDFs/min   ratio %.2f\n", qUtf8Printable(name), *value,
        qUtf8Printable(baselineName), *baseline, *value / *baseline);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if ((argc == 4 || argc == 5) && qstrcmp(argv[1], "--app") == 0) {
        QGuiApplication application(argc, argv);
        return runApp(QString::fromLocal8Bit(argv[2]), std::max(0, QString::fromLocal8Bit(argv[3]).toInt()),
            argc == 5 && qstrcmp(argv[4], "merged") == 0);
    }
    QGuiApplication application(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--corpus") == 0) {
        writeCorpus(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 500);
        return 0;
    }
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const int largeLibrary = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 100'000;
    const int rounds = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 1;

    QTemporaryDir root;
    const QString corpus = root.filePath(QStringLiteral("corpus"));
    writeCorpus(corpus, count);

    const QString recollindex = QStandardPaths::findExecutable(QStringLiteral("recollindex"));
    const QString baselineName = recollindex.isEmpty() ? QStringLiteral("recoll not installed") : QStringLiteral("recollindex");
    if (recollindex.isEmpty())
        std::printf("recoll is not installed (apt-get install recoll): the app's figures only\n");
    struct Library
    {
        QString name;
        int records = 0;
        bool mergedIndex = false;
    };
    const Library libraries[] = {
        { QStringLiteral("app, empty library"), 0, false },
        { QStringLiteral("app, library of %1 records").arg(largeLibrary), largeLibrary, false },
        { QStringLiteral("app, %1 records, index merged").arg(largeLibrary), largeLibrary, true },
    };
    for (int round = 0; round < rounds; ++round) {
        for (const Library &library : libraries) {
            const std::optional<double> baseline
                = recollindex.isEmpty() ? std::nullopt : recollRate(recollindex, corpus, count);
            const std::optional<double> rate = appRate(corpus, library.records, library.mergedIndex);
            printFigure(library.name, rate, baselineName, baseline);
        }
    }
    return 0;
}
