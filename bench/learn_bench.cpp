// Learning the filing system over a generated tree of 20,000 files: realistic document
// names (senders, kinds, dates, camera and scanner counters), a third of them in year
// folders, a few software projects and tool folders that the walk must pass over. Prints
// the time of collect plus learn beside a bare recursive listing of the same tree with
// QDirIterator, measured in the same run (median of several rounds, warm cache), and their
// ratio. Target: within 3 times the bare listing.
// Then a whole run (relearn) over a 100,000-record library of the app's shape (30,000
// documents with facts): its time and how far it raises the process's peak resident memory,
// beside the two whole-row document reads a run used to make, measured the same way.
//
// Usage: learn_bench [records in the library]   (default 100000)

#include "AppShapedLibrary.h"
#include "HalvernCore/Documents/FilingProfileStore.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Services/Learning/SystemLearner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <random>

namespace {

constexpr int fileCount = 20000;
constexpr int rounds = 5;

class TreeMaker
{
public:
    explicit TreeMaker(QString root)
        : m_root(std::move(root))
        , m_random(7)
    {
    }

    void make()
    {
        static const QStringList senders{"Amazon", "Acme Energy", "Harbour Lettings", "Uber", "HSBC", "Vodafone",
                                         "Northwind", "Tesco", "Lufthansa", "City Council", "Dr Patel"};
        static const QStringList kinds{"invoice", "receipt", "bill", "statement", "payslip", "tax", "ticket",
                                       "booking", "policy", "warranty", "contract", "letter", "notes", "manual"};
        static const QStringList topFolders{"Finance", "Home", "Work", "Travel", "Health", "Personal", "Archive"};
        static const QStringList extensions{"pdf", "pdf", "pdf", "jpg", "png", "txt", "xlsx", "docx", "mp3", "zip"};

        // Software projects and tool folders: listed by the bare walk, passed over by ours.
        for (int project = 0; project < 6; ++project) {
            const QString folder = QStringLiteral("Work/code/project%1").arg(project);
            write(folder + QStringLiteral("/package.json"));
            for (int file = 0; file < 150; ++file)
                write(folder + QStringLiteral("/src/module%1/file%2.txt").arg(file % 10).arg(file));
        }
        for (int file = 0; file < 300; ++file)
            write(QStringLiteral("Work/tools/node_modules/pkg%1/readme%2.txt").arg(file % 30).arg(file));

        while (m_written < fileCount) {
            // Most of a sender's papers lie in its own folder, some anywhere.
            const int senderIndex = int(m_random() % senders.size());
            const QString sender = senders[senderIndex];
            const QString kind = kinds[(senderIndex + int(m_random() % 3)) % kinds.size()];
            const QString top = m_random() % 10 < 8 ? topFolders[senderIndex % topFolders.size()] : pick(topFolders);
            QString folder = top + u'/' + sender;
            if (m_random() % 3 == 0)
                folder += QStringLiteral("/%1").arg(2015 + int(m_random() % 10));
            if (m_random() % 4 == 0)
                folder += u'/' + kind + u's';
            QString name;
            switch (m_random() % 4) {
            case 0:
                name = QStringLiteral("%1 %2 2024-%3-%4").arg(sender, kind).arg(1 + m_random() % 12, 2, 10, QChar(u'0'))
                           .arg(1 + m_random() % 28, 2, 10, QChar(u'0'));
                break;
            case 1:
                name = QStringLiteral("%1_%2_%3").arg(sender.toLower().replace(u' ', u'_'), kind).arg(m_written);
                break;
            case 2:
                name = QStringLiteral("IMG_%1").arg(1000 + m_written);
                break;
            default:
                name = QStringLiteral("Scan %1 %2").arg(kind).arg(m_written % 97);
                break;
            }
            write(folder + u'/' + name + u'.' + pick(extensions));
        }
    }

private:
    QString pick(const QStringList &list) { return list[int(m_random() % list.size())]; }

    void write(const QString &relative)
    {
        const QString path = m_root + u'/' + relative;
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        ++m_written;
    }

    QString m_root;
    std::mt19937 m_random;
    int m_written = 0;
};

// The process's resident memory now and at its peak since the last reset, in MB.
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// How much work raises the peak resident memory above what it was before, in MB.
double peakGrowth(const std::function<void()> &work)
{
    // Freed memory goes back to the system first, so work cannot hide in what earlier work freed.
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5"); // the peak starts again from the resident memory of now
    reset.close();
    const double before = statusMegabytes("VmRSS:");
    work();
    return statusMegabytes("VmHWM:") - before;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString root = folder.path() + QStringLiteral("/Documents");
    TreeMaker(root).make();

    qsizetype listed = 0;
    qsizetype sampled = 0;
    qsizetype rules = 0;
    QList<double> bareTimes;
    QList<double> collectTimes;
    QList<double> learnTimes;
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        qsizetype entries = 0;
        QDirIterator iterator(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                              QDirIterator::Subdirectories);
        while (iterator.hasNext()) {
            iterator.next();
            ++entries;
        }
        const double bare = timer.nsecsElapsed() / 1e6;

        timer.restart();
        const auto samples = SystemLearner::collect({root}, {}, {}, {}, 20000);
        const double collecting = timer.nsecsElapsed() / 1e6;
        const FilingProfile profile = SystemLearner::learn(samples, {root});
        const double learning = timer.nsecsElapsed() / 1e6;

        // The first round only warms the caches.
        if (round == 0)
            continue;
        bareTimes.append(bare);
        collectTimes.append(collecting);
        learnTimes.append(learning);
        listed = entries;
        sampled = samples.size();
        rules = profile.rules.size();
    }

    const double bare = median(bareTimes);
    const double learning = median(learnTimes);
    std::printf("tree: %d files, %lld entries listed by the bare walk, %lld samples, %lld rules\n", fileCount,
                static_cast<long long>(listed), static_cast<long long>(sampled), static_cast<long long>(rules));
    std::printf("collect alone: %.1f ms (baseline, bare QDirIterator listing: %.1f ms)\n", median(collectTimes), bare);
    std::printf("collect + learn: %.1f ms (baseline, bare QDirIterator listing: %.1f ms)\n", learning, bare);
    std::printf("ratio to the bare listing: %.2f (target at most 3)\n", learning / bare);

    // A whole run over an app-shaped library.
    const int records = argc > 1 ? std::max(1000, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    HalvernDatabase library(folder.path() + QStringLiteral("/data"));
    AppShapedLibrary::fill(library, 0, records, AppShapedLibrary::vocabulary());
    FilingProfileStore profiles(folder.path() + QStringLiteral("/profile.json"));
    AppSettings settings;
    settings.learnFromFolders = {root};
    settings.syncedFolders = {};
    settings.documentsRootPath = folder.path() + QStringLiteral("/Filed");
    QElapsedTimer timer;
    timer.start();
    const double runGrowth = peakGrowth([&] { SystemLearner::relearn(settings, library, profiles); });
    const double runTime = timer.nsecsElapsed() / 1e6;
    const double wholeRowsGrowth = peakGrowth([&] {
        const auto all = library.documents(std::nullopt, std::nullopt, 50000);
        const auto filed = library.documents(FileFacts::Status::filed, std::nullopt, 50000);
        std::printf("(whole rows read: %lld documents, %lld filed)\n", qlonglong(all.size()), qlonglong(filed.size()));
    });
    std::printf("relearn over %d records: %.0f ms, peak memory +%.1f MB (baseline, the two whole-row reads a run "
                "made before: +%.1f MB)\n",
                records, runTime, runGrowth, wholeRowsGrowth);
    return 0;
}
