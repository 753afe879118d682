#pragma once

// Files labelled screenshots into the person's organised folder tree and writes a label's
// file tag, for screenshots and the documents the document pipeline files. The service works
// only on files: it never touches the library, and its callers store the changed record. One
// shared instance for the process; every operation runs on the caller's thread (the main
// thread) and reads the settings anew.

#include "Models/AppSettings.h"
#include "Models/Screenshot.h"
#include "Services/ClassificationService.h"
#include "Support/Errors.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

class OrganizationService
{
public:
    struct OrganizationResult
    {
        QString originalPath; // where the file lay before
        QString organizedPath; // where it lies now; originalPath when nothing moved
        std::optional<QString> redactedPath; // the redacted copy, when one was recorded
        QString folderPath; // the folder the naming rules chose; the file's own when nothing moved
        QString fileName; // the name the naming rules chose, before any "-n" suffix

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
    OrganizationService() = default;
};
