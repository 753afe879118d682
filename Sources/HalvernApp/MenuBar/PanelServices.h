#pragma once

// What the tray panel reads from the library and asks of the document pipeline, as two
// small interfaces so tests can count and script the calls. The standard ones serve the
// app's shared library and pipeline.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernApp/Platform/InstalledPackages.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DocumentPipeline;

// Reads of the library. Called off the UI thread, so an implementation must allow that;
// each throws when the library cannot be read.
class PanelLibrary
{
public:
    virtual ~PanelLibrary() = default;

    // The ready figure leaves out the installers of something installed, which wait in Clean
    // Up, as the window's Ready to File does.
    virtual HalvernDatabase::DocumentSummary documentSummary() = 0;
    // The figures with the library change they are as of, so the panel can follow the
    // library's change notices from there. A source without numbered changes gives library 0:
    // the panel then counts again after every change it hears of.
    virtual HalvernDatabase::CountedSummary countedSummary() { return { documentSummary(), 0, 0 }; }
    // The newest live records, newest first by createdAt.
    virtual QList<Screenshot> newestRecords(qint64 limit) = 0;
    // The identifiers (upper-case uuid texts) of the proposed documents, newest first, at
    // most limit, but for the installers of something installed, which wait in Clean Up.
    virtual QStringList proposedDocuments(qint64 limit) = 0;

    // Where to learn what is installed: the applications folders and the package managers.
    struct Installed
    {
        QStringList appFolders;
        InstalledPackages::Programs packagePrograms;
        // This desktop's.
        static Installed found();
    };

    // Over the app's shared library, opened at the first read.
    static std::shared_ptr<PanelLibrary> standard();
    // Over a library of the caller's.
    static std::shared_ptr<PanelLibrary> over(std::function<HalvernDatabase &()> library,
                                              Installed installed = Installed::found());
};

// The filing and its undo. Called off the UI thread, one call at a time.
class PanelPipeline
{
public:
    virtual ~PanelPipeline() = default;

    // Files the named proposed documents under batch; gives the number filed.
    virtual qint64 fileProposed(const QSet<QString> &uuids, const QString &batch, bool notify) = 0;
    virtual void undo(const QString &batch) = 0;

    static std::shared_ptr<PanelPipeline> standard();
    static std::shared_ptr<PanelPipeline> over(std::function<DocumentPipeline &()> pipeline);
};
