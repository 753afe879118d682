#pragma once

// Shared by the document pipeline's tests: a library, a folder of document files, a
// reminders store and the notes of moves in flight of the test's own, with the pipeline
// over them, and a count of the documents-changed posts.

#include "../../Database/LibraryTestSupport.h"
#include "FakeReminderStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <memory>

// Counts the documents-changed posts from its making on.
class PostCounter
{
public:
    PostCounter()
    {
        NotificationCenter::shared().observe(Notifications::documentsChanged, &m_context, [this](const QVariant &) { ++m_count; });
    }
    // The posts so far, once every queued one has arrived.
    int count()
    {
        QCoreApplication::processEvents();
        return m_count;
    }

private:
    QObject m_context;
    int m_count = 0;
};

struct PipelineWorld
{
    LibraryTestSupport::TestLibrary library;
    TestFolder files;
    FakeReminderStore reminders;
    LifeAdmin lifeAdmin{ reminders };
    MovesInFlight notes{ library.folder.filePath(QStringLiteral("moves-in-flight")) };
    std::unique_ptr<DocumentPipeline> pipeline = std::make_unique<DocumentPipeline>(*library, lifeAdmin, notes);

    struct Document
    {
        Screenshot record;
        FileFacts facts;

        QString id() const { return facts.id(); }
    };

    // A document whose file (with the given bytes, unless missing) lies in the files folder,
    // stored with facts of that status proposing the path below the files folder.
    Document store(const QString &name, FileFacts::Status status, const std::optional<QString> &proposed,
        const QDateTime &createdAt = LibraryTestSupport::at(2025, 3, 1), const QByteArray &bytes = "document",
        bool withFile = true)
    {
        const QString path = withFile ? files.write(QStringLiteral("inbox/") + name, bytes)
                                      : files.filePath(QStringLiteral("inbox/") + name);
        Screenshot record = LibraryTestSupport::makeDocument(path, createdAt);
        record.cryptographicHash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        DocumentFacts understood;
        understood.kind = DocKind::invoice;
        std::optional<QString> proposedPath;
        if (proposed)
            proposedPath = files.filePath(*proposed);
        FileFacts facts(record.uuid, FileKind::pdf, understood, proposedPath, path, status);
        library->writeDocument({ .record = &record, .facts = &facts });
        return { record, facts };
    }

    Screenshot recordOf(const Document &document) const { return *library.database->screenshot(document.record.uuid); }
    FileFacts factsOf(const Document &document) const { return *library.database->facts(document.record.uuid); }
};

// The process's settings with documents filed below root and no learned folders, for as
// long as it lives.
class ScopedFilingRoot
{
public:
    explicit ScopedFilingRoot(const QString &root)
        : m_saved(SettingsStorage::current())
    {
        AppSettings settings = m_saved;
        settings.documentsRootPath = root;
        settings.autoFileNewDocuments = true;
        settings.learnFromMyFolders = false;
        SettingsStorage::save(settings);
    }
    ~ScopedFilingRoot() { SettingsStorage::save(m_saved); }
    ScopedFilingRoot(const ScopedFilingRoot &) = delete;
    ScopedFilingRoot &operator=(const ScopedFilingRoot &) = delete;

private:
    AppSettings m_saved;
};

inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
