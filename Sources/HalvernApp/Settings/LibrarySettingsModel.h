#pragma once

// What the Library settings page shows and runs: the library's figures and its upkeep
// (Clean Up, forgetting hand labels, erasing). Every library call runs on a pool thread
// through the library's one guarded connection, so the main thread never waits on it; the
// result comes back to the main thread and is dropped when the model is gone by then (the
// operation itself runs to its end). The library is a seam so tests can slow or fail an
// operation. Main thread.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernApp/Settings/Reveal.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LibrarySettingsModel : public QObject
{
    Q_OBJECT

public:
    using LibraryHealth = HalvernDatabase::LibraryHealth;

    // The library's calls, each run on a pool thread; each may throw.
    struct Library
    {
        std::function<LibraryHealth()> health;
        std::function<void()> tidy;
        std::function<void()> forgetHandLabels;
        std::function<void()> erase;
        // The library file, as the library itself names it.
        std::function<QString()> path;
    };
    // HalvernDatabase::shared(), opened on first use from a pool thread.
    static Library sharedLibrary();
    static Library over(HalvernDatabase &database, CorrectionStore &corrections);

    explicit LibrarySettingsModel(Library library, Revealer revealer = nullptr, QObject *parent = nullptr);

    // Absent while the figures load, and after a failed read.
    std::optional<LibraryHealth> health() const { return m_health; }
    bool working() const { return m_working; }
    // The result line of the last operation.
    std::optional<QString> message() const { return m_message; }
    // Missing plus repeated entries; 0 while the figures are unknown.
    qint64 oldEntries() const;

    // Reads the figures again; a read overtaken by a newer one is dropped.
    void refresh();
    // Clears the result line, runs the operation in the background, then shows the error's
    // description unchanged or the success text, and reads the figures again.
    void run(const QString &successText, std::function<void()> operation);

    void cleanUp();
    void forgetHandLabels();
    void erase();
    // Shows the library file in the file manager; nothing while its path is unknown or no
    // file lies there.
    void showDatabase();

signals:
    void changed();

private:
    Library m_library;
    Revealer m_revealer;
    std::optional<LibraryHealth> m_health;
    std::optional<QString> m_databasePath;
    bool m_working = false;
    std::optional<QString> m_message;
    quint64 m_reading = 0; // the newest read asked for
};
