#pragma once

// The document pipeline: carries a document from the moment a watched file reaches it to
// its stored, proposed, filed, left or reviewed state, and holds every later action on
// documents. One instance serves the app; its members belong to the main thread. The
// static helpers at the top touch no shared state and may run on any thread. After every
// change to documents it posts Notifications::documentsChanged with no object.

#include "Support/Errors.h"

#include <QDateTime>
#include <QString>

struct AppSettings;
class HalvernDatabase;

// A file whose bytes could not be read for hashing: it could not be opened, or a read
// failed part-way. The description names the file and the system's reason.
class FileHashError : public HalvernError
{
public:
    FileHashError(const QString &path, const QString &reason);

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

class DocumentPipeline
{
public:
    // The app's pipeline over the app's library, created on first use. Throws what opening
    // the library throws.
    static DocumentPipeline &shared();

    // A pipeline over a library of the caller's (tests give each their own).
    explicit DocumentPipeline(HalvernDatabase &library);
    DocumentPipeline(const DocumentPipeline &) = delete;
    DocumentPipeline &operator=(const DocumentPipeline &) = delete;

    // Helpers without state, callable on any thread
    // The content hash of a file: SHA-256 of its bytes as 64 lower-case hex digits. The
    // file is streamed in 1 MiB pieces, so memory stays small whatever its size. Throws
    // FileHashError when the file cannot be opened or read.
    static QString sha256(const QString &path);
    // The file lies directly in one of the settings' document folders (none when documents
    // are off). Both sides are compared as clean absolute paths ("." and ".." resolved, a
    // trailing "/" ignored), character for character; a subfolder is not in its parent.
    static bool isInDocumentFolder(const QString &path, const AppSettings &settings);
    // The file reached its folder less than 180 s before now (a time after now counts as
    // fresh). Without a date the file is never fresh.
    static bool isFresh(const QString &path, const QDateTime &now);

    // State, main thread only
    bool modelRunning() const { return m_modelRunning; } // a model pass is under way
    bool rereading() const { return m_rereading; } // a re-read of the library is under way

private:
    HalvernDatabase &m_library;
    bool m_modelRunning = false;
    bool m_rereading = false;
};
