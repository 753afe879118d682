#pragma once

// Notes of the moves of people's files that are under way. A move of a person's file and the
// library write that records it are separate steps, and a kill between them would leave a
// moved file the library does not know. So before such a move the caller writes a note here,
// adds the path reached once the move is done, and clears the note once its library write
// has committed; a note still pending at the next start tells what a kill interrupted. The
// notes live in "moves-in-flight" in the library folder, owner-only, one JSON line per event,
// each appended and fsynced before the call returns. Any thread may write.

#include "HalvernCore/Platform/FileSystemCalls.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <optional>

class QJsonObject;

class MovesInFlight
{
public:
    enum class Action {
        move, // to another folder or name: filing, undo, organising
        trash, // into the Trash
        rename, // a rename, possibly through a ".renaming" name when only the letter case changes
        copy, // a copy made while the original stays
    };

    struct Note
    {
        QUuid id; // the note's own
        QUuid uuid; // the library record whose file moves
        Action action = Action::move;
        QString from;
        QString to; // where the move was meant to land
        std::optional<QString> temporaryCopy; // the last copy name a move across devices announced
        std::optional<QString> reached; // where the file is once the move is done

        bool operator==(const Note &) const = default;
    };

    static inline const QString fileName = QStringLiteral("moves-in-flight");

    // The notes at `path`. Without calls of its own, FileSystemCalls::shared() is used.
    explicit MovesInFlight(QString path, FileSystemCalls *calls = nullptr);

    // The notes in the library folder of this process.
    static MovesInFlight &shared();

    const QString &path() const { return m_path; }

    // Each call has its event on disk when it returns, or throws FileOperationError. A move
    // must not start when begin() throws.
    QUuid begin(const QUuid &uuid, Action action, const QString &from, const QString &to);
    void copying(const QUuid &note, const QString &temporaryPath);
    void reached(const QUuid &note, const QString &path);
    void clear(const QUuid &note);

    // The notes not cleared, oldest first.
    QList<Note> pending() const;

private:
    FileSystemCalls &calls() const;
    void loadOnce() const;
    void append(const QJsonObject &event);
    void truncate();
    Note *find(const QUuid &note);

    QString m_path;
    FileSystemCalls *m_calls;
    mutable QMutex m_mutex;
    mutable std::optional<QList<Note>> m_pending;
    mutable bool m_endsMidLine = false;
};

template <> struct StoredEnumNames<MovesInFlight::Action>
{
    static constexpr std::array<const char *, 4> names{ "move", "trash", "rename", "copy" };
};
