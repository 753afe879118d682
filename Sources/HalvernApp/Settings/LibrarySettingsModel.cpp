/*
 * Keeps the figures, path and result line of the library page, and does the slow work on a thread
 * pool. A refresh reads path and figures together and publishes them on the model's thread; an
 * operation marks the model busy, runs, publishes its outcome and then starts a refresh. State
 * members are touched only on the model's thread, since the pool tasks work on copies. Every
 * published change is announced through one signal.
 */
#include "HalvernApp/Settings/LibrarySettingsModel.h"
#include "HalvernCore/Support/Background.h"

#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Support/Errors.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

struct Reading
{
    // Each stays empty when its call threw or was never reached.
    std::optional<HalvernDatabase::LibraryHealth> health;
    std::optional<QString> path;
};

}

LibrarySettingsModel::Library LibrarySettingsModel::sharedLibrary()
{
    return {
        [] { return HalvernDatabase::shared().libraryHealth(); },
        [] { HalvernDatabase::shared().tidyLibrary(); },
        [] { HalvernDatabase::shared().forgetHandLabels(CorrectionStore::shared()); },
        [] { HalvernDatabase::shared().reset(); },
        [] { return HalvernDatabase::shared().path(); },
    };
}

LibrarySettingsModel::Library LibrarySettingsModel::over(HalvernDatabase &database, CorrectionStore &corrections)
{
    // The functions hold references, so both objects must outlive the model and also any task
    // still running in the pool after the model is gone.
    return {
        [&database] { return database.libraryHealth(); },
        [&database] { database.tidyLibrary(); },
        [&database, &corrections] { database.forgetHandLabels(corrections); },
        [&database] { database.reset(); },
        [&database] { return database.path(); },
    };
}

LibrarySettingsModel::LibrarySettingsModel(Library library, Revealer revealer, QObject *parent)
    : QObject(parent)
    , m_library(std::move(library))
    , m_revealer(std::move(revealer))
{
}

qint64 LibrarySettingsModel::oldEntries() const
{
    return m_health ? m_health->missingFiles + m_health->duplicateRows : 0;
}

void LibrarySettingsModel::refresh()
{
    // Numbers this read so that a late answer can be recognised. If read 1 finishes after read 2
    // was asked for, it finds the counter at 2 and is dropped, whatever order the tasks end in.
    const quint64 reading = ++m_reading;
    // The task gets its own copy of the calls because the model may be destroyed while it runs.
    const Library library = m_library;
    QtConcurrent::run(workPool(),
                      [library] {
                          Reading result;
                          try {
                              // Read before the figures, so a failing health call still leaves the
                              // path for showing the file.
                              result.path = library.path();
                              result.health = library.health();
                          } catch (...) {
                              // No figures: the page keeps its busy row.
                          }
                          return result;
                      })
        .then(this, [this, reading](const Reading &result) {
            if (reading != m_reading)
                return;
            // A failed read clears the old figures, while the path below is replaced only by a new
            // one: a path once known stays usable.
            m_health = result.health;
            if (result.path)
                m_databasePath = result.path;
            emit changed();
        });
}

void LibrarySettingsModel::run(const QString &successText, std::function<void()> operation)
{
    m_working = true;
    m_message.reset();
    emit changed();
    QtConcurrent::run(workPool(),
                      [operation = std::move(operation)]() -> std::optional<QString> {
                          try {
                              operation();
                              return std::nullopt;
                          } catch (...) {
                              // Turned into text on the pool thread, so no exception travels
                              // through the future, where it would keep the continuation below
                              // from running and leave the model busy.
                              return errorDescription(std::current_exception(), QStringLiteral("The operation failed."));
                          }
                      })
        .then(this, [this, successText](const std::optional<QString> &failure) {
            m_message = failure.value_or(successText);
            m_working = false;
            emit changed();
            // The operation may have changed the counts, also when it failed halfway. The busy
            // state has already ended here, so the old figures stay visible until this read
            // returns.
            refresh();
        });
}

void LibrarySettingsModel::cleanUp()
{
    run(QStringLiteral("Cleaned up."), m_library.tidy);
}

void LibrarySettingsModel::forgetHandLabels()
{
    run(QStringLiteral("Labels forgotten."), m_library.forgetHandLabels);
}

void LibrarySettingsModel::erase()
{
    run(QStringLiteral("Library erased."), m_library.erase);
}

void LibrarySettingsModel::showDatabase()
{
    if (!m_databasePath)
        return;
    // An empty revealer selects the desktop's file manager.
    if (m_revealer)
        reveal(*m_databasePath, m_revealer);
    else
        reveal(*m_databasePath);
}
