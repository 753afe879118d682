#pragma once

// Files labelled screenshots into the person's organised folder tree and writes a label's
// file tag, for screenshots and the documents the document pipeline files. The service works
// only on files: it never touches the library, and its callers store the changed record. One
// shared instance for the process; every operation runs on the caller's thread (the main
// thread) and reads the settings anew. Nothing is ever overwritten or deleted for good: a
// file whose content already lies at its destination goes to the Trash, and every move
// leaves a note in flight until the caller has stored the record (commit) or put the file
// back (putBack).

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Services/Screenshots/ClassificationService.h"
#include "HalvernCore/Support/Errors.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class TextRecognizer;

class OrganizationService
{
public:
    // What a filing did to the person's file, so that it can be undone, and the note in
    // flight that stands for it until the caller's library write has committed.
    struct FileChange
    {
        MovesInFlight::Action action = MovesInFlight::Action::move; // move, copy, or trash
        QUuid note;
        QString from; // where the file lay
        QString to; // where it, its copy, or its item in the Trash lies now

        bool operator==(const FileChange &) const = default;
    };

    struct OrganizationResult
    {
        QString originalPath; // where the file lay before
        QString organizedPath; // where it lies now; originalPath when nothing moved
        std::optional<QString> redactedPath; // the redacted copy, when one was recorded
        QString folderPath; // the folder the naming rules chose; the file's own when nothing moved
        QString fileName; // the name the naming rules chose, before any "-n" suffix
        std::optional<FileChange> change; // what happened on disk; none when nothing did

        bool operator==(const OrganizationResult &) const = default;
    };

    class OrganizationError : public HalvernError
    {
    public:
        enum class Case {
            serviceUnavailable, // raised by no operation
            fileNotFound, // refiling a record whose file is missing
            permissionDenied, // raised by no operation
            diskFull, // raised by no operation
            tooManyDuplicates, // the wanted name and its suffixes -1 to -999 all hold other content
            invalidPath, // raised by no operation
        };

        explicit OrganizationError(Case errorCase);
        Case errorCase() const { return m_case; }

    private:
        Case m_case;
    };

    static OrganizationService &shared();

    // The service over these notes; recognition for redacted copies through the recognizer
    // given, else the platform's.
    explicit OrganizationService(MovesInFlight &notes, std::shared_ptr<TextRecognizer> recognizer = nullptr);

    // Filing. The record is changed only once the file lies where the record says; a
    // failure leaves the file and the record as they were. A record whose label is not firm
    // is given the label's fields and keeps its file. The redacted copy is written off the
    // main thread; the rest runs on the caller's. The record must outlive the task.
    QCoro::Task<OrganizationResult> performOrganization(Screenshot &record,
                                                        ClassificationService::ClassificationResult classification);
    // Moves the record's file into the folder and name of the given label (always a move;
    // keepOriginals plays no part). The label fields are left to the caller. Throws
    // fileNotFound for a missing file.
    OrganizationResult refile(Screenshot &record, const ClassificationService::ClassificationResult &classification,
                              const std::optional<QString> &root = std::nullopt);
    // Moves the record's file to exactly this path (its earlier place, say), making the
    // folder first; the record is the caller's to change. Throws FileOperationError when the
    // folder cannot be made, the path is taken or the move fails.
    OrganizationResult moveTo(const Screenshot &record, const QString &path);
    // Called with the destination once it is chosen, right before the file is placed there:
    // a test's way to put something at the destination in between.
    void setBeforePlacing(std::function<void(const QString &destination)> hook) { m_beforePlacing = std::move(hook); }
    // The caller stored the record the filing produced: the move's note is cleared.
    void commit(const OrganizationResult &result);
    // The caller could not store it: the file goes back where it lay (a copy and a redacted
    // copy are removed, a trashed file comes out of the Trash, folders left empty go) and
    // the note is cleared.
    // Throws FileOperationError when the file cannot go back; the note then stays.
    void putBack(const OrganizationResult &result);

    // The path to file the record at: the wanted one while it is free, holds this very
    // file, or holds the same content; else the wanted name with "-1" up to "-999" before
    // its extension. Throws tooManyDuplicates when all of them hold something else.
    static QString resolveDuplicate(const QString &wanted, const Screenshot &record);
    // SHA-256 of the file's contents, 64 lower-case hexadecimal digits; read in pieces.
    // Throws FileHashError when the file cannot be read or is not a regular file.
    static QString computeFileHash(const QString &path);
    // Removes the folders a move left empty (".DS_Store" files do not count), from `from`
    // upwards, strictly below `stoppingAt` and never the screenshots folder. Never fails.
    static void removeEmptyFolders(const QString &from, const QString &stoppingAt);

    // Gives the file the label's tag: the product's label tags (today's and the two earlier
    // prefixes') come off, the person's own tags stay in their order, and the label's
    // finderTag is appended unless the label is unknown. The tags are written only when they
    // change, and nothing at all when the setting writeFinderTags is off. Never fails: a file
    // that cannot be read or tagged keeps what it has.
    static void applyFinderTag(const QString &path, Screenshot::Category category);

    // Names. Pure rules over a record, its classification and the naming settings; none
    // touches a file or fails. Letters, numbers and lengths count user-perceived characters.
    // The folder below root for a label (dates in the local time zone); a project is one
    // path segment or none.
    static QString generateFolderPath(const QString &root, AppSettings::FolderStructure structure,
                                      Screenshot::Category category, const std::optional<QString> &project,
                                      const QDateTime &date);
    // The file name with "." and the extension always appended, short enough for the file
    // system with a "-999" suffix.
    static QString generateFileName(const Screenshot &record,
                                    const ClassificationService::ClassificationResult &classification,
                                    AppSettings::NamingPattern pattern, const QString &customTemplate);
    // The subject names carry: a bug's first ticket, else the window title's, the link's or
    // the text's subject, else the label's name.
    static QString generateDescription(const Screenshot &record,
                                       const ClassificationService::ClassificationResult &classification);
    // Private text removed, lower case, runs of anything but letters and numbers as one
    // "-", no dash at either end, at most 48 characters.
    static QString slug(const QString &text);
    static std::optional<QString> subjectFromWindowTitle(const std::optional<QString> &title,
                                                         const std::optional<QString> &appName);
    static std::optional<QString> subjectFromURL(const std::optional<QString> &address);
    static std::optional<QString> subjectFromOCR(const std::optional<QString> &text);
    // Words that name parts of an application's window, not what a screenshot shows.
    static const QSet<QString> &chromeWords();

private:
    struct Placement;
    Placement placement(const Screenshot &record, const ClassificationService::ClassificationResult &classification,
                        const AppSettings &settings, const QString &root) const;
    enum class Placing { move, copy };
    // Puts the record's file (or a copy of it) at the destination; when the destination
    // holds its content already, a moved file goes to the Trash and a copied one stays.
    // None when nothing changed on disk. Something else that took the destination since it
    // was chosen sends the file on to the next free name for wanted: the destination is
    // where the file ends up.
    std::optional<FileChange> place(const Screenshot &record, const QString &wanted, QString &destination, Placing how);
    std::optional<FileChange> placeOnce(const Screenshot &record, const QString &destination, Placing how);
    // Runs one change of the record's file between the notes of its start and its end.
    FileChange noted(const Screenshot &record, MovesInFlight::Action action, const QString &to,
                     const std::function<QString(const QUuid &note)> &change);
    QCoro::Task<std::optional<QString>> writeRedactedCopy(QString organizedPath) const;
    void clearNote(const QUuid &note);

    MovesInFlight &m_notes;
    std::function<void(const QString &destination)> m_beforePlacing;
    std::shared_ptr<TextRecognizer> m_recognizer;
};
