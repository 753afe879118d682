// Runs a fixed sequence of document actions over a small world of its own and dies by
// SIGKILL just before its k-th system call through the file seam or its k-th library
// statement, for every k; after each kill a new process settles what the kill left behind
// and checks it.
//
//     DocumentPipelineKillHelper kills <base folder> <cross-device: 0 or 1> <parallel>
//
// Each kill has a world folder below the base: "data" (the library and its notes of moves
// in flight), "config" (its settings), "home", "xdg_data_home" (its Trash), "tree/inbox"
// and "tree/Filed" (the documents), "documents" (each document's name and record uuid, and
// the pre-existing file's inode, written before the count starts) and "log". Cross-device
// makes the inbox act as a mount of its own.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Documents/Words.h"
#include "FakeCredentialStore.h"
#include "FakeFileSystemCalls.h"
#include "FakeReminderStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "HalvernCore/Services/Intake/ProcessingPipeline.h"
#include "HalvernCore/Support/StoredForms.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString invoiceText = QStringLiteral("INVOICE\nAcme Supplies\nInvoice number 4711\nTotal due 120.00 EUR");
const QString preexistingName = QStringLiteral("Filed/Bills/Water bill.pdf");
const QByteArray preexistingBytes = "someone else's water bill";

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("could not write " + path.toStdString());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ino_t inodeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The world's library, notes, reminders and pipeline, with settings of its own (and no
// desktop keychain).
struct World
{
    explicit World(const QString &folder)
        : folder(folder)
        , tree(folder + QStringLiteral("/tree"))
        , defaults(UserDefaults::atPath(folder + QStringLiteral("/config/Tallowin.conf")))
        , library(folder + QStringLiteral("/data"))
        , notes(folder + QStringLiteral("/data/") + MovesInFlight::fileName)
    {
        SettingsStorage::setStores(*defaults, credentials);
    }

    // Every document's content names its world, so no two worlds share one.
    QByteArray contentOf(const QString &name) const
    {
        return (QStringLiteral("document ") + name + QStringLiteral(" of ") + tree).toUtf8();
    }

    QString folder;
    QString tree;
    std::unique_ptr<UserDefaults> defaults;
    FakeCredentialStore credentials;
    HalvernDatabase library;
    MovesInFlight notes;
    FakeReminderStore reminders;
    LifeAdmin lifeAdmin{ reminders };
    DocumentPipeline pipeline{ library, lifeAdmin, notes };
};

// A proposed document stored with its file in the inbox.
Screenshot storeProposed(World &world, const QString &name, const QString &proposed, const QString &text)
{
    const QString path = world.tree + QStringLiteral("/inbox/") + name;
    write(path, world.contentOf(name));
    Screenshot record = ProcessingPipeline::createScreenshotRecord(path, DocumentPipeline::sha256(path), std::nullopt, std::nullopt);
    record.mimeType = QStringLiteral("application/pdf");
    record.ocrText = text;
    DocumentFacts understood;
    understood.kind = DocKind::invoice;
    understood.confidence = 0.9;
    FileFacts facts(record.uuid, FileKind::pdf, understood, world.tree + QStringLiteral("/Filed/") + proposed, path,
        FileFacts::Status::proposed);
    world.library.writeDocument({ .record = &record, .facts = &facts });
    return record;
}

int run(const QString &folder, long killAt, bool crossDevice)
{
    World world(folder);
    AppSettings settings = SettingsStorage::current();
    settings.documentsRootPath = world.tree + QStringLiteral("/Filed");
    settings.autoFileNewDocuments = true;
    settings.learnFromMyFolders = false;
    settings.dateInName = false;
    settings.namePattern.clear();
    SettingsStorage::save(settings);

    // Not counted: three proposed documents (one under a camera name the rules rename, one
    // whose proposed name a file of someone else's holds) and an arrival.
    const QString preexisting = world.tree + u'/' + preexistingName;
    write(preexisting, preexistingBytes);
    const Screenshot camera = storeProposed(world, QStringLiteral("IMG_0001.pdf"), QStringLiteral("Bills/IMG_0001.pdf"), invoiceText);
    const Screenshot water = storeProposed(world, QStringLiteral("water.pdf"), QStringLiteral("Bills/Water bill.pdf"), QStringLiteral("Water"));
    const Screenshot rent = storeProposed(world, QStringLiteral("rent.pdf"), QStringLiteral("Rent/Rent March.pdf"), QStringLiteral("Rent"));
    const QString arrivalPath = world.tree + QStringLiteral("/inbox/scan.pdf");
    write(arrivalPath, world.contentOf(QStringLiteral("scan.pdf")));
    Screenshot arrival = ProcessingPipeline::createScreenshotRecord(arrivalPath, DocumentPipeline::sha256(arrivalPath), std::nullopt, std::nullopt);
    arrival.mimeType = QStringLiteral("application/pdf");
    DocumentFacts arrivalFacts;
    arrivalFacts.kind = DocKind::invoice;
    arrivalFacts.confidence = 0.9;
    arrivalFacts.sender = QStringLiteral("Acme");
    arrivalFacts.docDate = QDateTime(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC);

    QByteArray documents = QByteArray::number(quint64(inodeOf(preexisting))) + '\n';
    for (const Screenshot *record : std::initializer_list<const Screenshot *>{ &arrival, &camera, &water, &rent })
        documents += (record->fileName + u'\t' + StoredForms::uuidText(record->uuid) + u'\n').toUtf8();
    write(folder + QStringLiteral("/documents"), documents);

    std::atomic<long> made = 0;
    const auto step = [&] {
        if (++made == killAt)
            std::raise(SIGKILL);
    };
    FakeFileSystemCalls calls;
    if (crossDevice)
        calls.addDevice(world.tree + QStringLiteral("/inbox"));
    calls.setScript([&](FileSystemCalls::Call, const char *, const char *) {
        step();
        return 0;
    });
    FileSystemCalls::setShared(&calls);
    world.library.setStatementObserver([&](const QString &) { step(); });

    runTask(world.pipeline.finish(arrival, invoiceText, arrivalFacts, FileKind::pdf, std::nullopt));
    world.pipeline.fileProposed(std::nullopt, std::nullopt, false);
    world.pipeline.trash({ StoredForms::uuidText(water.uuid) });
    world.pipeline.renameFiledNow(settings);
    // Every batch undone in turn, newest first: the renaming, the trashing, File All, the arrival's.
    for (int batch = 0; batch < 4; ++batch)
        world.pipeline.undo(std::nullopt);
    QCoreApplication::processEvents();

    world.library.setStatementObserver({});
    FileSystemCalls::setShared(nullptr);
    write(folder + QStringLiteral("/steps"), QByteArray::number(qint64(made.load())));
    return 0;
}

class Checker
{
public:
    explicit Checker(World &world)
        : m_world(world)
    {
        const QList<QByteArray> lines = bytesOf(world.folder + QStringLiteral("/documents")).split('\n');
        m_preexistingInode = lines.value(0).toULongLong();
        for (const QByteArray &line : lines.mid(1)) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() == 2)
                m_documents.append({ QString::fromUtf8(fields[0]), *StoredForms::uuidFromText(QString::fromUtf8(fields[1])) });
        }
        if (m_documents.size() != 4)
            fail(QStringLiteral("the world's documents are not all listed"));
    }

    // Every document's file exactly once, where its record says (in the Trash for a
    // trashed one); no temporary copy or ".renaming" name; someone else's file untouched.
    void checkFiles(const QString &when)
    {
        QHash<QByteArray, QStringList> found;
        for (const QString &top : { m_world.tree, DataFolder::applicationSupport() + QStringLiteral("/Trash/files") }) {
            QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString name = it.fileName();
                if (name.startsWith(FileMover::temporaryCopyPrefix) || name.endsWith(QStringLiteral(".renaming")))
                    fail(when + QStringLiteral(": a leftover at ") + path);
                found[bytesOf(path)].append(path);
            }
        }
        const QString preexisting = m_world.tree + u'/' + preexistingName;
        if (bytesOf(preexisting) != preexistingBytes || inodeOf(preexisting) != m_preexistingInode)
            fail(when + QStringLiteral(": someone else's file changed"));

        for (const auto &[name, uuid] : std::as_const(m_documents)) {
            const QStringList places = found.value(m_world.contentOf(name));
            if (places.size() != 1) {
                fail(when + QStringLiteral(": %1 is in %2 places: %3").arg(name).arg(places.size()).arg(places.join(", ")));
                continue;
            }
            const std::optional<Screenshot> record = m_world.library.screenshot(uuid);
            QString expected;
            if (!record)
                expected = m_world.tree + QStringLiteral("/inbox/") + name; // an arrival never stored
            else if (!record->isDeleted)
                expected = record->filePath;
            else
                expected = trashItemOf(uuid);
            if (places.front() != expected)
                fail(when + QStringLiteral(": %1 is at %2, its record says %3").arg(name, places.front(), expected));
        }
    }

    // Undo of the latest batch takes back every one of its moves.
    void checkUndo()
    {
        const std::optional<QString> batch = m_world.library.latestBatch();
        if (!batch)
            return;
        const QList<FileMove> moves = m_world.library.moves(*batch);
        const qint64 undone = m_world.pipeline.undo(*batch);
        if (undone != moves.size())
            fail(QStringLiteral("undo of %1 took back %2 of %3 moves").arg(*batch).arg(undone).arg(moves.size()));
        if (!m_world.notes.pending().isEmpty())
            fail(QStringLiteral("undo left notes in flight"));
        for (const FileMove &move : moves) {
            const std::optional<Screenshot> record = m_world.library.screenshot(move.uuid);
            if (!record || record->isDeleted || record->filePath != move.fromPath)
                fail(QStringLiteral("undo of %1 did not put %2 back").arg(*batch, move.fromPath));
        }
    }

    int result() const { return m_failed ? 1 : 0; }

private:
    QString trashItemOf(const QUuid &uuid) const
    {
        for (const FileMove &move : m_world.library.movesOf(uuid)) {
            if (!move.undoneAt && move.batch.startsWith(QStringLiteral("trash-")))
                return move.toPath;
        }
        return QStringLiteral("(no trashing in the journal)");
    }

    void fail(const QString &what)
    {
        std::fprintf(stderr, "%s\n", qPrintable(what));
        m_failed = true;
    }

    World &m_world;
    QList<std::pair<QString, QUuid>> m_documents;
    quint64 m_preexistingInode = 0;
    bool m_failed = false;
};

int check(const QString &folder)
{
    World world(folder);
    world.pipeline.settleMovesInFlight();
    Checker checker(world);
    if (!world.notes.pending().isEmpty())
        std::fprintf(stderr, "notes stayed in flight after settling\n");
    checker.checkFiles(QStringLiteral("settled"));
    checker.checkUndo();
    checker.checkFiles(QStringLiteral("undone"));
    QCoreApplication::processEvents();
    return world.notes.pending().isEmpty() ? checker.result() : 1;
}

// The desktop's own trash tool lists every item left in the world's Trash under its
// original path. Without gio or a D-Bus session tool there is nothing to compare with.
int listTrash()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        return 0;
    QProcess gio;
    gio.start(QStringLiteral("dbus-run-session"), { QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("trash"), QStringLiteral("--list") });
    if (!gio.waitForFinished(30000) || gio.exitCode() != 0) {
        std::fprintf(stderr, "gio trash --list failed: %s\n", gio.readAllStandardError().constData());
        return 1;
    }
    const QString listing = QString::fromUtf8(gio.readAllStandardOutput());
    int missing = 0;
    const QString infos = DataFolder::applicationSupport() + QStringLiteral("/Trash/info");
    for (const QString &name : QDir(infos).entryList({ QStringLiteral("*.trashinfo") }, QDir::Files)) {
        const QByteArray info = bytesOf(infos + u'/' + name);
        const qsizetype start = info.indexOf("\nPath=") + 6;
        const QString original = QUrl::fromPercentEncoding(info.mid(start, info.indexOf('\n', start) - start));
        if (!listing.contains(u'\t' + original + u'\n')) {
            std::fprintf(stderr, "gio does not list %s as trashed from %s\n", qPrintable(name), qPrintable(original));
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}

// Runs one step of a job as a child process of its own, with the world's home, data and
// config folders and its output in the world's log.
pid_t startChild(const QString &folder, int argc, char **argv, const std::function<int()> &work)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (const char *name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" }) {
        const QString path = folder + u'/' + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        ::setenv(name, QFile::encodeName(path).constData(), 1);
    }
    ::setenv("QT_LOGGING_RULES", "com.halvern.app.*.info=false", 1);
    const int log = ::open(QFile::encodeName(folder + QStringLiteral("/log")).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    int result = 1;
    {
        QCoreApplication application(argc, argv);
        try {
            result = work();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    }
    std::fflush(nullptr);
    ::_exit(result);
}

// One kill: the run killed at its k-th step, the check, and now and then the listing.
struct Job
{
    enum class Phase { run, check, list };

    long k = 0;
    QString folder;
    Phase phase = Phase::run;
};

// Kills the sequence at each of its steps in turn, up to `parallel` worlds at a time, and
// checks each in a new process; the last run is not killed at all. Prints "runs R killed K
// failed F" and the failures; everything runs in children, so this process starts no thread
// and forks safely.
int kills(const QString &base, bool crossDevice, int parallel, int argc, char **argv)
{
    // Read once here rather than in each child: the word list and the rule tables.
    Words::dictionary();
    DocumentUnderstanding::understand(invoiceText, QStringLiteral("IMG_0001.pdf"), FileKind::pdf, QDateTime::currentDateTimeUtc());
    const QString whole = base + QStringLiteral("/whole");
    int status = 0;
    ::waitpid(startChild(whole, argc, argv, [&] { return run(whole, 0, crossDevice); }), &status, 0);
    const long steps = bytesOf(whole + QStringLiteral("/steps")).toLong();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || steps <= 0) {
        std::fprintf(stderr, "the whole sequence failed:\n%s\n", bytesOf(whole + QStringLiteral("/log")).constData());
        return 1;
    }
    QDir(whole).removeRecursively();

    long next = 1;
    long runs = 0;
    long killed = 0;
    long failed = 0;
    QHash<pid_t, Job> jobs;
    const auto finish = [&](const Job &job, const QString &failure) {
        if (failure.isEmpty()) {
            QDir(job.folder).removeRecursively();
            return;
        }
        ++failed;
        std::fprintf(stderr, "k=%ld: %s\n%s\n", job.k, qPrintable(failure), bytesOf(job.folder + QStringLiteral("/log")).constData());
    };
    while (next <= steps + 1 || !jobs.isEmpty()) {
        while (jobs.size() < parallel && next <= steps + 1) {
            Job job{ next, base + QStringLiteral("/k") + QString::number(next), Job::Phase::run };
            const long k = next <= steps ? next : 0;
            jobs.insert(startChild(job.folder, argc, argv, [&] { return run(job.folder, k, crossDevice); }), job);
            ++next;
            ++runs;
        }
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0)
            break;
        Job job = jobs.take(pid);
        const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        switch (job.phase) {
        case Job::Phase::run:
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
                ++killed;
            } else if (!ended) {
                finish(job, QStringLiteral("the run failed"));
                continue;
            }
            job.phase = Job::Phase::check;
            jobs.insert(startChild(job.folder, argc, argv, [&] { return check(job.folder); }), job);
            break;
        case Job::Phase::check:
            if (!ended) {
                finish(job, QStringLiteral("the check failed"));
            } else if (job.k % 50 == 0 && !QDir(job.folder + QStringLiteral("/xdg_data_home/Trash/info")).isEmpty()) {
                job.phase = Job::Phase::list;
                jobs.insert(startChild(job.folder, argc, argv, listTrash), job);
            } else {
                finish(job, QString());
            }
            break;
        case Job::Phase::list:
            finish(job, ended ? QString() : QStringLiteral("the desktop's trash does not list an item"));
            break;
        }
    }
    std::printf("runs %ld killed %ld failed %ld\n", runs, killed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode != "kills" || argc != 5) {
        std::fprintf(stderr, "usage: %s kills <base folder> <cross-device: 0 or 1> <parallel>\n", argv[0]);
        return 2;
    }
    return kills(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "1", std::max(1, QByteArray(argv[4]).toInt()), argc, argv);
}
