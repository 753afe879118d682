// The core end to end: the shared engine over real inotify in a temporary home whose library
// already holds 100,000 records of the app's own shape (documents with a few KB of text, facts
// and moves; screenshots with feature prints), reading text PDF invoices that land in
// ~/Downloads.
//  - landed to filed: a two-page invoice, from its last close to its stored filed record, 200
//    runs one at a time (p50, p95), beside the floor of the same run: the watcher's quiet second
//    plus DocumentPipeline::process of the same kind of file called directly. Target: p95 at
//    most 1.5 s.
//  - ingest: 500 invoices dropped into ~/Downloads at once, PDFs per minute until the last is
//    filed, beside pdftotext over the same files with 8 processes at a time. Target: at least
//    1,000 a minute on 8 cores.
//
// Usage: engine_bench [records already in the library] [runs] [PDFs dropped at once]
//        (defaults 100000 200 500)

#include "AppShapedLibrary.h"
#include "NoCredentials.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/CredentialStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Intake/FileWatcher.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

void isolateHome(const QString &root)
{
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
        const QString path = root + "/home/" + name;
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
    qputenv("HOME", (root + "/home").toUtf8());
}

// Runs a task to its end on this thread's event loop; QCoro's waitFor never returns when the
// task throws, so the failure is carried out by hand.
template <typename T> T wait(QCoro::Task<T> &&task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr &caught) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            caught = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

void waitFor(QCoro::Task<> &&task)
{
    auto guarded = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        try {
            co_await std::move(inner);
            co_return true;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            co_return false;
        }
    };
    if (!QCoro::waitFor(guarded(std::move(task))))
        std::exit(1);
}

// A two-page invoice with a text layer; the number makes each one's content its own.
QByteArray invoice(int number)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 11));
    painter.drawText(QRectF(40, 40, 520, 700), Qt::TextWordWrap,
        QString("INVOICE\nAcme Supplies Ltd\n12 Harbour Road, Bristol\nInvoice number %1\nInvoice date 12 March 2025\n"
                "Customer number 55120\n\nOffice chairs 2 x 95.00 EUR\nDesk lamp 1 x 30.00 EUR\n")
            .arg(number));
    writer.newPage();
    painter.drawText(QRectF(40, 40, 520, 700), Qt::TextWordWrap,
        QString("Subtotal 220.00 EUR\nVAT 19% 41.80 EUR\nTotal due 261.80 EUR\nPlease pay within 30 days to "
                "IBAN DE89 3704 0044 0532 0130 00, reference %1.\nThank you for your order.")
            .arg(number));
    painter.end();
    return pdf.data();
}

// Writes a file and gives the time of its last close.
qint64 writeFile(const QString &path, const QByteArray &bytes, const QElapsedTimer &clock)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return clock.nsecsElapsed();
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5))];
}

void printFigure(const char *name, double value, const char *unit, const char *baselineName, double baseline)
{
    std::printf("%-34s %10.1f %-8s baseline (%s) %10.1f %-8s ratio %.2f\n", name, value, unit, baselineName, baseline,
        unit, baseline > 0 ? value / baseline : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    isolateHome(root.path());
    QGuiApplication application(argc, argv);
    const int recordCount = argc > 1 ? std::max(0, QString::fromLocal8Bit(argv[1]).toInt()) : 100'000;
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 200;
    const int dropped = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 500;
    QLoggingCategory::setFilterRules("com.halvern.app.*.info=false");

    NoCredentials credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);
    const QString home = root.path() + "/home";
    AppSettings settings = SettingsStorage::current();
    settings.watchedFolders = { home + "/Shots" };
    settings.documentFolders = { "~/Downloads" };
    settings.syncedFolders = {};
    settings.processExistingScreenshots = false;
    settings.learnFromMyFolders = false;
    settings.autoFileNewDocuments = true;
    SettingsStorage::save(settings);
    for (const char *folder : { "/Shots", "/Downloads", "/floor", "/staging", "/baseline" })
        QDir().mkpath(home + folder);

    QElapsedTimer clock;
    clock.start();
    HalvernDatabase &library = HalvernDatabase::shared();
    AppShapedLibrary::fill(library, 0, recordCount, AppShapedLibrary::vocabulary());
    std::printf("library of %d records filled in %.1f s\n", recordCount, double(clock.nsecsElapsed()) / 1e9);

    std::vector<QByteArray> invoices;
    for (int number = 0; number < 2 * runs + 2 * dropped; ++number)
        invoices.push_back(invoice(100'000 + number));
    int nextInvoice = 0;

    QObject context;
    qint64 lastProcessedAt = 0;
    int processed = 0;
    int filed = 0;
    NotificationCenter::shared().observe(Notifications::screenshotProcessed, &context, [&](const QVariant &object) {
        lastProcessedAt = clock.nsecsElapsed();
        ++processed;
        filed += object.value<Screenshot>().isOrganized ? 1 : 0;
    });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    waitFor(engine.initialize());
    const auto waitUntil = [](const std::function<bool()> &done, int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };

    // Landed to filed, one invoice at a time, each beside its floor.
    std::vector<double> landed;
    std::vector<double> floors;
    for (int run = 0; run < runs; ++run) {
        const int before = processed;
        const qint64 closedAt = writeFile(QString("%1/Downloads/invoice-%2.pdf").arg(home).arg(run), invoices[size_t(nextInvoice++)], clock);
        if (!waitUntil([&] { return processed > before; }, 30'000)) {
            std::printf("run %d: the invoice was not processed within 30 s\n", run);
            return 1;
        }
        landed.push_back(double(lastProcessedAt - closedAt) / 1e6);

        const QString direct = QString("%1/floor/invoice-%2.pdf").arg(home).arg(run);
        writeFile(direct, invoices[size_t(nextInvoice++)], clock);
        QElapsedTimer processing;
        processing.start();
        wait(DocumentPipeline::shared().process(direct, FileKind::pdf));
        floors.push_back(FileWatcher::debounceInterval * 1000 + double(processing.nsecsElapsed()) / 1e6);
    }
    const int landedFiled = filed;
    printFigure("landed to filed, p50", percentile(landed, 0.5), "ms", "1 s quiet + process, p50", percentile(floors, 0.5));
    printFigure("landed to filed, p95", percentile(landed, 0.95), "ms", "1 s quiet + process, p95", percentile(floors, 0.95));
    std::printf("landed invoices filed: %d of %d (target p95 at most 1500 ms)\n", landedFiled, runs);

    // Ingest: every file written first beside the inbox, then all moved in at once.
    std::vector<QString> staged;
    for (int index = 0; index < dropped; ++index) {
        const QByteArray &bytes = invoices[size_t(nextInvoice++)];
        const QString name = QString("bill-%1.pdf").arg(index);
        writeFile(home + "/staging/" + name, bytes, clock);
        writeFile(home + "/baseline/" + name, bytes, clock);
        staged.push_back(name);
    }
    const int before = processed;
    const qint64 droppedAt = clock.nsecsElapsed();
    for (const QString &name : staged)
        QFile::rename(home + "/staging/" + name, home + "/Downloads/" + name);
    if (!waitUntil([&] { return processed - before >= dropped; }, 30 * 60'000)) {
        std::printf("ingest: %d of %d processed within 30 minutes\n", processed - before, dropped);
        return 1;
    }
    const double ingestMinutes = double(lastProcessedAt - droppedAt) / 6e10;
    const int ingestFiled = filed - landedFiled;

    double baselineRate = 0;
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (!pdftotext.isEmpty()) {
        QElapsedTimer baseline;
        baseline.start();
        std::vector<std::unique_ptr<QProcess>> running;
        size_t next = 0;
        while (next < staged.size() || !running.empty()) {
            while (running.size() < 8 && next < staged.size()) {
                auto process = std::make_unique<QProcess>();
                process->start(pdftotext, { home + "/baseline/" + staged[next++], "-" });
                running.push_back(std::move(process));
            }
            running.front()->waitForFinished(60'000);
            running.erase(running.begin());
        }
        baselineRate = double(staged.size()) / (double(baseline.nsecsElapsed()) / 6e10);
    }
    printFigure("ingest", double(dropped) / ingestMinutes, "PDFs/min", pdftotext.isEmpty() ? "pdftotext not installed" : "pdftotext, 8 processes", baselineRate);
    std::printf("dropped invoices filed: %d of %d (target at least 1000 PDFs/min on 8 cores)\n", ingestFiled, dropped);
    engine.shutdown();
    return 0;
}
