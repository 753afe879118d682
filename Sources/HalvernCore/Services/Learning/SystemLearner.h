#pragma once

// Learning the person's own filing system. A run walks the folders they keep documents in,
// takes each eligible file as a sample (its kind and sender from the library where it is
// a known document, else from its name), tallies where each sender's and each kind's files
// lie, and turns clear majorities into the rules and naming style of a FilingProfile. The
// walk and the tallies work on plain data and the file system only; relearn() gathers the
// inputs from the settings and the library and saves the profile. Everything runs on the
// calling thread, a background thread in the app; the tables are built once and only read.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernCore/Documents/NamingStyle.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QDateTime>

#include <functional>
#include <optional>
#include <utility>

struct AppSettings;
class FilingProfileStore;
class HalvernDatabase;

namespace SystemLearner {

// One file found in the person's folders.
struct Sample
{
    QString path; // clean absolute path
    std::optional<DocKind> kind;
    std::optional<QString> sender;
    std::optional<QUuid> movedItem; // a document the app filed and the person moved here

    // A document the person moved counts three times: it is the clearest sign of where
    // they want such files.
    int weight() const { return movedItem ? 3 : 1; }

    bool operator==(const Sample &) const = default;
};

// A filed document whose file is no longer where the library says it is.
struct FiledFile
{
    QUuid uuid;
    QString name; // the file name the library recorded
    qint64 size = 0; // bytes, as recorded
    DocKind kind = DocKind::other;
    std::optional<QString> sender;
};

// What the library knows of a document at a path.
struct KnownFile
{
    DocKind kind = DocKind::other;
    std::optional<QString> sender;
};

// Tables

// Folders never entered, compared exactly.
const QSet<QString> &skipFolderNames();
// Entries that make a folder a software project, skipped with everything below it.
const QSet<QString> &projectMarkers();
// The words that tell a document's kind from its file name, searched in this order.
const QList<std::pair<QString, DocKind>> &nameSignals();

// The walk

// Every eligible file below the roots, in walk order: depth first, down to 5 folders below
// a root (files directly in a root are not taken), leaving out hidden entries, symbolic
// links, excluded paths, skipped folder names and project folders; only PDFs, text,
// spreadsheets and images that are not screenshots. The walk stops before listing a
// folder once it holds maxFiles samples. known is keyed by clean absolute path. Never
// throws: what cannot be read is passed over.
QList<Sample> collect(const QStringList &roots, const QStringList &excluding,
                      const QHash<QString, KnownFile> &known, const QList<FiledFile> &moved, qsizetype maxFiles);

// Learning

// The profile the samples show, stamped now, with the roots kept as given.
FilingProfile learn(const QList<Sample> &samples, const QStringList &roots);
// The naming style of these file names (without extensions); the default style unless at
// least 20 of them are multi-word names a person wrote.
NamingStyle style(const QStringList &names);
// The folder name is a year (2024) or a span of years (2023-24, 2019–2020).
bool isYear(const QString &folderName);
// The kind a file name signals, or none.
std::optional<DocKind> kindFromName(const QString &fileName);
// The known sender a file name mentions, spelled as the table spells it, or none.
std::optional<QString> senderFromName(const QString &fileName);

// Runs

// One learning run over the folders of the settings and the documents of the library:
// filed documents the person moved into those folders get their new path in the library,
// and the profile learned is saved and returned. One run at a time in the process: a
// second call waits for the first. Never throws (what the library cannot answer counts as
// nothing). A background thread's work; the app's library and profile unless given.
FilingProfile relearn(const AppSettings &settings);
FilingProfile relearn(const AppSettings &settings, HalvernDatabase &library, FilingProfileStore &profiles);

// From the main thread, returning at once: when learning is on, checks on a low-priority
// thread of its own whether the profile is stale (a filed document is missing from its
// recorded path, or the profile is missing, of another version or a day old) and, if so,
// runs there; `finished` is then called on the main thread with whether a run was made. A
// run that fails is logged and counts as none. Nothing starts while an earlier check or run
// is pending. Filed documents a run looked for and did not find are not counted as missing
// again in this process. Returns whether a check was started. `beforeRun` is called on the
// learning thread just before a run (tests use it to fail one).
bool relearnIfStale(const AppSettings &settings);
bool relearnIfStale(const AppSettings &settings, HalvernDatabase &library, FilingProfileStore &profiles,
                    const QDateTime &now, std::function<void(bool learned)> finished,
                    std::function<void()> beforeRun = {});

}
