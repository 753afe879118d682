#pragma once

// A library to look at and test the interface against: real files below a home folder
// (PDFs with text, pictures of editor, terminal, chat and browser windows), their records,
// document facts and move journal, around a given moment. It holds every filing status and
// every place: proposals, documents under review, left ones, filed ones, due and expiry
// dates around today, copies, an installer of an application the fake desktop entries
// list, filed, trashed and undone moves, screenshots in most labels and unsure ones with
// and without a suggestion.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Database/FileMove.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/Screenshot.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class DemoLibrary
{
public:
    // Points HOME and every XDG folder below root for the whole process; call before the
    // Qt application is made.
    static void isolateHome(const QString &root);

    // Many documents without files, for benchmarks: rows as the library returns them (newest
    // document date first), a journal with filed, undone and trashed moves, copies sharing
    // a content hash, installers (half of them of an installed application) and the names
    // of the installed applications. The same arguments give the same documents.
    struct ManyDocuments
    {
        QList<FactsRow> rows;
        QList<FileMove> moves;
        QStringList installedApps;
    };
    static ManyDocuments manyDocuments(int count, const QDateTime &now, int duplicateGroups = 0, int installers = 0,
                                       int installedApps = 0);
    // Stores them in a library, for benchmarks that read one (100,000 records take a while).
    static void store(HalvernDatabase &database, ManyDocuments &documents);

    // Files below home, the library "Tallowin/Tallowin.sqlite" below applicationSupport.
    // Throws when a file or the library cannot be written.
    DemoLibrary(const QString &home, const QString &applicationSupport, const QDateTime &now);
    ~DemoLibrary();

    HalvernDatabase &database() { return *m_database; }
    QDateTime now() const { return m_now; }
    QString home() const { return m_home; }
    // Where the fake desktop entries of installed applications lie.
    QString applicationsFolder() const;

    // As stored, in the order they were made.
    QList<FactsRow> documents() const { return m_documents; }
    QList<Screenshot> screenshots() const { return m_screenshots; }
    QList<FileMove> moves() const { return m_moves; }
    std::optional<FactsRow> document(const QString &fileName) const;
    std::optional<Screenshot> screenshot(const QString &fileName) const;

private:
    void addDocuments();
    void addScreenshots();
    void addDesktopEntries();

    QString m_home;
    QDateTime m_now;
    std::unique_ptr<HalvernDatabase> m_database;
    QList<FactsRow> m_documents;
    QList<Screenshot> m_screenshots;
    QList<FileMove> m_moves;
};
