#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/StoredValues.h"
#include "DocumentPipelineWorld.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "FakeFileSystemCalls.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <random>

#include <sys/stat.h>

namespace {

// Kills the helper's fixed sequence (an arrival filed at once, File All of three, a trashing,
// a rename, every batch undone) at each of its steps in turn; after each kill a new process
// settles the notes and checks every document file, then undoes the latest batch. The
// worlds live in /dev/shm, where the many fsyncs cost nothing.
void killAtEveryStep(bool crossDevice)
{
    QTemporaryDir base(QStringLiteral("/dev/shm/tallowin-kills-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every child is forked from the driver: bound once there, not again in each.
    environment.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
    driver.setProcessEnvironment(environment);
    driver.start(QCoreApplication::applicationDirPath() + QStringLiteral("/DocumentPipelineKillHelper"),
        { QStringLiteral("kills"), base.path(), crossDevice ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("6") });
    ASSERT_TRUE(driver.waitForFinished(600'000));
    const QString output = QString::fromUtf8(driver.readAllStandardOutput());
    const QString errors = QString::fromUtf8(driver.readAllStandardError());

    EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(driver.exitCode(), 0) << errors.left(20'000).toStdString();
    const QRegularExpressionMatch counts
        = QRegularExpression(QStringLiteral("runs (\\d+) killed (\\d+) failed (\\d+)")).match(output);
    ASSERT_TRUE(counts.hasMatch()) << output.toStdString() << errors.left(5'000).toStdString();
    const long runs = counts.captured(1).toLong();
    // The sequence makes several hundred calls and statements, each a kill of its own; the
    // last run goes through unkilled.
    EXPECT_GE(runs, 300);
    EXPECT_EQ(counts.captured(2).toLong(), runs - 1);
    EXPECT_EQ(counts.captured(3).toLong(), 0);
}

} // namespace

TEST(DocumentPipelineReliability, aKillAtAnyStepOfTheDocumentActionsLeavesEveryFileOnceWhereItsRecordSays)
{
    killAtEveryStep(false);
}

TEST(DocumentPipelineReliability, aKillAtAnyStepOfMovesAcrossDevicesLeavesEveryFileOnceAndNoCopy)
{
    killAtEveryStep(true);
}

namespace {

const QStringList senders{ QStringLiteral("Acme Supplies"), QStringLiteral("Birch Energy"), QStringLiteral("Cobalt Telecom"),
    QStringLiteral("Delta Water") };

QString invoiceFrom(const QString &sender, int number)
{
    return QStringLiteral("INVOICE\n%1\nInvoice number %2\nTotal due 120.00 EUR").arg(sender).arg(number);
}

// Sets an environment variable for as long as it lives, then puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QString &value)
        : m_name(name)
        , m_old(qgetenv(name))
    {
        QDir().mkpath(value);
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedVariable() { qputenv(m_name, m_old); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
};

struct Folder
{
    QString root;

    const QString &path() const { return root; }
    QString filePath(const QString &relative) const { return root + u'/' + relative; }
};

std::optional<struct stat> statusOf(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// A temporary tree of document files (and an inbox on another device), a library and a
// Trash of its own, and files of someone else's at names the documents want. Random actions run over it; after each the
// world checks that nothing was lost, doubled or overwritten.
class RandomWorld
{
public:
    RandomWorld()
    {
        settings.documentsRootPath = tree.filePath(QStringLiteral("Filed"));
        settings.dateInName = false;
        settings.namePattern.clear();
        QDir().mkpath(tree.path());
        QDir().mkpath(diskInbox());
        const auto treeDevice = statusOf(tree.path());
        const auto diskDevice = statusOf(diskInbox());
        twoDevices = treeDevice && diskDevice && treeDevice->st_dev != diskDevice->st_dev;
    }

    QString diskInbox() const { return disk.filePath(QStringLiteral("inbox")); }

    QString newInboxPath(const QString &stem)
    {
        const bool onDisk = twoDevices && random() % 4 == 0;
        const QString folder = onDisk ? diskInbox() : tree.filePath(QStringLiteral("inbox"));
        return folder + QStringLiteral("/%1 %2.pdf").arg(stem).arg(++m_made);
    }

    QByteArray newContent() { return QByteArray("document ") + QByteArray::number(++m_made) + ' ' + tree.path().toUtf8(); }

    // What the rules name a document of this text.
    QString ruleName(const QString &text, const QString &fileName) const
    {
        const DocumentFacts facts = DocumentUnderstanding::understand(text, fileName, FileKind::pdf, QDateTime::currentDateTimeUtc(), DocKind::invoice);
        return DocumentFiling::proposedName(facts, fileName, QDateTime::currentDateTimeUtc(), false, QString()).value_or(fileName);
    }

    // A proposed document in an inbox, proposed under a camera name, under the rules' name in
    // other letters, or under a name someone else's file holds.
    void addProposed()
    {
        const int number = int(random() % 9000) + 1000;
        const QString sender = senders[random() % senders.size()];
        const QString text = invoiceFrom(sender, number);
        const QString path = newInboxPath(QStringLiteral("download"));
        const QByteArray content = newContent();
        writeFile(path, content);
        Screenshot record = ProcessingPipeline::createScreenshotRecord(path, DocumentPipeline::sha256(path), std::nullopt, std::nullopt);
        record.mimeType = QStringLiteral("application/pdf");
        record.ocrText = text;

        const QString folder = tree.filePath(QStringLiteral("Filed/Bills/"));
        QString proposed;
        switch (random() % 3) {
        case 0:
            proposed = folder + QStringLiteral("IMG_%1.pdf").arg(number);
            break;
        case 1:
            proposed = folder + ruleName(text, record.fileName).toUpper();
            break;
        default:
            proposed = folder + ruleName(text, record.fileName);
            break;
        }
        if (random() % 3 == 0)
            addPreexisting(proposed);
        DocumentFacts understood;
        understood.kind = DocKind::invoice;
        understood.confidence = 0.9;
        FileFacts facts(record.uuid, FileKind::pdf, understood, proposed, path, FileFacts::Status::proposed);
        library.writeDocument({ .record = &record, .facts = &facts });
        documents.insert(content, { record.uuid, path });
    }

    // A new download, finished as the pipeline finishes what it has read: filed at once.
    void arrive()
    {
        const QString sender = senders[random() % senders.size()];
        const QString path = newInboxPath(QStringLiteral("scan"));
        const QByteArray content = newContent();
        writeFile(path, content);
        Screenshot record = ProcessingPipeline::createScreenshotRecord(path, DocumentPipeline::sha256(path), std::nullopt, std::nullopt);
        record.mimeType = QStringLiteral("application/pdf");
        DocumentFacts facts;
        facts.kind = DocKind::invoice;
        facts.confidence = 0.9;
        facts.sender = sender;
        facts.docDate = QDateTime(QDate(2025, 1 + int(random() % 12), 12), QTime(12, 0), Qt::UTC);
        documents.insert(content, { record.uuid, path });
        try {
            runTask(pipeline.finish(record, invoiceFrom(sender, 1), facts, FileKind::pdf, std::nullopt));
        } catch (const std::exception &) {
            // Stored nothing; the file is where it arrived.
        }
    }

    // Someone else's file at a path no document holds, such as the name a document had.
    void addPreexisting(const QString &path)
    {
        if (statusOf(path))
            return;
        const QByteArray content = "someone else's " + QByteArray::number(++m_made);
        writeFile(path, content);
        preexisting.insert(path, { content, statusOf(path)->st_ino });
    }

    void addPreexistingAtAnEarlierName()
    {
        const QList<FileMove> history = library.moveHistory(50);
        if (!history.isEmpty())
            addPreexisting(history[random() % history.size()].fromPath);
    }

    QSet<QString> someDocuments(bool liveInTree)
    {
        QSet<QString> picked;
        const QList<Row> rows = records();
        for (int attempt = 0; attempt < 3 && !rows.isEmpty(); ++attempt) {
            const Row &row = rows[random() % rows.size()];
            if (!liveInTree || (!row.isDeleted && row.filePath.startsWith(tree.path() + u'/')))
                picked.insert(StoredForms::uuidText(row.uuid));
        }
        return picked;
    }

    QString someStandingBatch()
    {
        const QStringList batches = library.read([](Database &database) {
            QStringList found;
            Statement statement = database.prepare(QStringLiteral("SELECT DISTINCT batch FROM file_moves WHERE undoneAt IS NULL"));
            while (statement.step())
                found.append(statement.text(0));
            return found;
        });
        return batches.isEmpty() ? QStringLiteral("batch-none") : batches[random() % batches.size()];
    }

    // One random action; gives its name.
    QString act()
    {
        const unsigned roll = random() % 100;
        if (roll < 10) {
            pipeline.fileProposed(std::nullopt, std::nullopt, false);
            return QStringLiteral("File All");
        }
        if (roll < 30) {
            pipeline.fileProposed(someDocuments(false), std::nullopt, false);
            return QStringLiteral("file picked documents");
        }
        if (roll < 42) {
            pipeline.trash(someDocuments(true));
            return QStringLiteral("trash");
        }
        if (roll < 57) {
            pipeline.undo(std::nullopt);
            return QStringLiteral("undo the latest batch");
        }
        if (roll < 70) {
            const QString batch = someStandingBatch();
            pipeline.undo(batch);
            return QStringLiteral("undo ") + batch;
        }
        if (roll < 75) {
            pipeline.renameFiledNow(settings);
            return QStringLiteral("rename filed documents");
        }
        if (roll < 80) {
            pipeline.revertRenames(QStringLiteral("rename-v"));
            return QStringLiteral("put back the renames");
        }
        if (roll < 88) {
            if (documents.size() < documentLimit)
                arrive();
            return QStringLiteral("an arrival filed at once");
        }
        if (roll < 94) {
            addPreexistingAtAnEarlierName();
            return QStringLiteral("someone else's file at an earlier name");
        }
        if (documents.size() < documentLimit)
            addProposed();
        return QStringLiteral("a new proposed document");
    }

    // What is wrong now: files of someone else's changed, document files lost, doubled or
    // elsewhere than their records say, records naming no file, leftovers, notes in flight.
    QStringList faults()
    {
        QStringList found;
        for (auto it = preexisting.cbegin(); it != preexisting.cend(); ++it) {
            const auto status = statusOf(it.key());
            if (!status || status->st_ino != it->inode || contentOf(it.key(), *status) != it->bytes)
                found.append(QStringLiteral("someone else's file changed: ") + it.key());
        }

        QHash<QByteArray, QStringList> places;
        const QString trashFiles = DataFolder::applicationSupport() + QStringLiteral("/Trash/files");
        for (const QString &top : { tree.path(), diskInbox(), trashFiles }) {
            QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileName().startsWith(FileMover::temporaryCopyPrefix) || it.fileName().endsWith(QStringLiteral(".renaming")))
                    found.append(QStringLiteral("a leftover: ") + path);
                if (const auto status = statusOf(path))
                    places[contentOf(path, *status)].append(path);
            }
        }

        QHash<QUuid, Row> stored;
        for (const Row &row : records())
            stored.insert(row.uuid, row);
        const QHash<QUuid, QString> trashed = trashItems();
        for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
            const QStringList where = places.value(it.key());
            const auto row = stored.constFind(it->uuid);
            QString expected = it->arrivalPath;
            if (row != stored.cend())
                expected = row->isDeleted ? trashed.value(it->uuid) : row->filePath;
            if (where != QStringList{ expected })
                found.append(QStringLiteral("%1 is at [%2], its record says %3").arg(QString::fromUtf8(it.key()), where.join(", "), expected));
        }
        if (stored.size() > documents.size())
            found.append(QStringLiteral("the library holds records of no document"));
        if (!notes.pending().isEmpty())
            found.append(QStringLiteral("notes of moves stayed in flight"));
        return found;
    }

    static constexpr qsizetype documentLimit = 24;

    // The tree, the library and the Trash live in /dev/shm, where the many fsyncs cost
    // nothing; an inbox in the test's own folder is the other side of a real device pair.
    QTemporaryDir base{ QStringLiteral("/dev/shm/tallowin-random-XXXXXX") };
    ScopedVariable home{ "HOME", base.path() + QStringLiteral("/home") };
    ScopedVariable dataHome{ "XDG_DATA_HOME", base.path() + QStringLiteral("/home/.local/share") };
    Folder tree{ base.path() + QStringLiteral("/tree") };
    TestFolder disk;
    bool twoDevices = false;
    AppSettings settings;
    HalvernDatabase library{ base.path() + QStringLiteral("/data") };
    MovesInFlight notes{ base.path() + QStringLiteral("/data/") + MovesInFlight::fileName };
    FakeReminderStore reminders;
    LifeAdmin lifeAdmin{ reminders };
    DocumentPipeline pipeline{ library, lifeAdmin, notes };
    ScopedFilingRoot filingRoot{ tree.filePath(QStringLiteral("Filed")) };
    std::mt19937 random{ 20250301 };

private:
    struct Document
    {
        QUuid uuid;
        QString arrivalPath; // where it is when the library never stored it
    };
    struct Preexisting
    {
        QByteArray bytes;
        ino_t inode = 0;
    };
    struct Row
    {
        QUuid uuid;
        QString filePath;
        bool isDeleted = false;
    };

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        file.write(content);
    }

    // Files are read again only when they changed.
    QByteArray contentOf(const QString &path, const struct stat &status)
    {
        const std::array<qint64, 5> stamp{ qint64(status.st_ino), qint64(status.st_size), qint64(status.st_mtim.tv_sec),
            qint64(status.st_mtim.tv_nsec), qint64(status.st_ctim.tv_nsec) };
        auto known = m_contents.find(path);
        if (known == m_contents.end() || known->first != stamp)
            known = m_contents.insert(path, { stamp, bytesOf(path) });
        return known->second;
    }

    QList<Row> records() const
    {
        return library.read([](Database &database) {
            QList<Row> rows;
            Statement statement = database.prepare(QStringLiteral("SELECT uuid, filePath, isDeleted FROM screenshots"));
            while (statement.step()) {
                Row row{ {}, statement.text(1), statement.integer(2) != 0 };
                StoredValues::read(statement, 0, row.uuid, "uuid");
                rows.append(row);
            }
            return rows;
        });
    }

    // The Trash item of each trashed document, as its standing trashing names it.
    QHash<QUuid, QString> trashItems() const
    {
        return library.read([](Database &database) {
            QHash<QUuid, QString> items;
            Statement statement = database.prepare(QStringLiteral(
                "SELECT uuid, toPath FROM file_moves WHERE undoneAt IS NULL AND batch LIKE 'trash-%' ORDER BY id"));
            while (statement.step()) {
                QUuid uuid;
                StoredValues::read(statement, 0, uuid, "uuid");
                items.insert(uuid, statement.text(1));
            }
            return items;
        });
    }

    QHash<QByteArray, Document> documents;
    QHash<QString, Preexisting> preexisting;
    QHash<QString, std::pair<std::array<qint64, 5>, QByteArray>> m_contents;
    int m_made = 0;
};

} // namespace

TEST(DocumentPipelineReliability, tenThousandRandomActionsNeverLoseDoubleOrOverwriteAFile)
{
    RandomWorld world;
    for (int seeded = 0; seeded < 12; ++seeded)
        world.addProposed();
    // EINVAL sends a move to the link fallback, EXDEV to the copy across devices.
    FakeFileSystemCalls calls;
    calls.setScript([&world](FileSystemCalls::Call call, const char *, const char *) {
        if (call != FileSystemCalls::Call::renameNoReplace)
            return 0;
        const unsigned roll = world.random() % 10;
        return roll == 0 ? EINVAL : roll == 1 ? EXDEV : 0;
    });
    FileSystemCalls::setShared(&calls);
    // The failures forced here are logged by the thousand.
    QLoggingCategory::setFilterRules(QStringLiteral("com.halvern.app.*=false"));

    QStringList done;
    int failures = 0;
    for (int operation = 0; operation < 10'000; ++operation) {
        try {
            done.append(world.act());
        } catch (const std::exception &error) {
            // An action may fail on a forced error (undo gives up at its first); it must
            // leave everything whole all the same.
            done.append(QStringLiteral("a failure: ") + QString::fromUtf8(error.what()));
            ++failures;
        }
        if (done.size() > 8)
            done.removeFirst();
        const QStringList faults = world.faults();
        if (!faults.isEmpty()) {
            ADD_FAILURE() << "after action " << operation << " (" << done.join(", ").toStdString() << "):\n"
                          << faults.join("\n").toStdString();
            break;
        }
    }

    QLoggingCategory::setFilterRules(QString());
    FileSystemCalls::setShared(nullptr);
    EXPECT_GT(calls.count(FileSystemCalls::Call::link), 100);
    EXPECT_LT(failures, 2'000);
    EXPECT_GT(world.library.moveHistory(1'000'000).size(), 2'000);
}
