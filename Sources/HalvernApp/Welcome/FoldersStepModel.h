#pragma once

// The folders step of the welcome: which folders to tidy. It offers Downloads, Desktop and
// every cloud drive found, each with a switch and a count of the files lying directly in
// it; nothing reaches the settings until save(). One model per showing of the step, main
// thread; the counts run on a pool thread, one folder after another.

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Services/Migration/CloudFolders.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct FolderChoice
{
    QString path; // full path, no "~"
    QString name;
    std::optional<QString> note; // drives only
    bool on = false;
    std::optional<qint64> count; // none until counted

    bool operator==(const FolderChoice &) const = default;
};

class FoldersStepModel : public QObject
{
    Q_OBJECT

public:
    // Where the step looks and what it restarts; standard() is the person's own home, the
    // drives found in it and the engine's watcher.
    struct Sources
    {
        QString home;
        std::function<QList<CloudFolders::Drive>(const QString &home)> detectDrives;
        std::function<qint64(const QString &folder)> countFiles;
        std::function<void()> restartWatching;

        static Sources standard();
    };

    FoldersStepModel(SettingsStore &store, Sources sources, QObject *parent = nullptr);

    // Offers the folders once, from the settings as they are now, and starts counting them.
    void load();
    const QList<FolderChoice> &choices() const { return m_choices; }
    void setOn(qsizetype index, bool on);
    // Continue needs at least one folder on.
    bool canContinue() const;

    // The line under a folder's name: "Counting…" or the drive's note until counted, then
    // the count, after the note for a drive ("Filed inside the drive · 12 files").
    static QString detail(const FolderChoice &choice);
    static inline const QString driveNote = QStringLiteral("Filed inside the drive");

    // Writes the choice: chosen local folders first in documentFolders ("~" below home),
    // chosen drives first in syncedFolders, the folders not offered kept after them, and
    // documents on; three saves, then one restart of the watcher, then saved().
    void save();

signals:
    void choicesChanged();
    void countChanged(qsizetype index);
    void switchChanged(qsizetype index);
    void saved();

private:
    void startCounting();
    void showCount(const QString &path, qint64 count);
    // "~" and the rest for a path below home, else the path itself.
    QString storedForm(const QString &path) const;

    SettingsStore &m_store;
    Sources m_sources;
    QList<FolderChoice> m_choices;
};
