/*
 * Keeps a journal of file moves as JSON lines, together with a list in memory of the notes not yet
 * cleared. begin() gives out the id that copying(), reached() and clear() then name. Each of these
 * takes the mutex, has loadOnce() replay the file on first use, writes its event and only then
 * changes the list, so a write that throws leaves the list as it was. The private methods that
 * touch the list or the file take no lock themselves and rely on their caller holding it.
 */
#include "HalvernCore/Platform/MovesInFlight.h"

#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <fcntl.h>

namespace {

const QString noteAction = QStringLiteral("record the move in");

// The stored event names and keys; notes left by one version are read by the next.
const QString eventKey = QStringLiteral("event");
const QString noteKey = QStringLiteral("note");
const QString uuidKey = QStringLiteral("uuid");
const QString actionKey = QStringLiteral("action");
const QString fromKey = QStringLiteral("from");
const QString toKey = QStringLiteral("to");
const QString pathKey = QStringLiteral("path");
const QString beginEvent = QStringLiteral("begin");
const QString copyingEvent = QStringLiteral("copying");
const QString reachedEvent = QStringLiteral("reached");
const QString clearEvent = QStringLiteral("clear");

// Only the note's id, the record's uuid and a known action are required; a missing path reads as
// an empty string. A begin line that fails here adds no note, so later events naming it find
// nothing to change.
std::optional<MovesInFlight::Note> noteFromBegin(const QJsonObject &event)
{
    const auto id = StoredForms::uuidFromText(event.value(noteKey).toString());
    const auto uuid = StoredForms::uuidFromText(event.value(uuidKey).toString());
    const auto action = fromRaw<MovesInFlight::Action>(event.value(actionKey).toString());
    if (!id || !uuid || !action)
        return std::nullopt;
    MovesInFlight::Note note;
    note.id = *id;
    note.uuid = *uuid;
    note.action = *action;
    note.from = event.value(fromKey).toString();
    note.to = event.value(toKey).toString();
    return note;
}

} // namespace

MovesInFlight::MovesInFlight(QString path, FileSystemCalls *calls)
    : m_path(std::move(path))
    , m_calls(calls)
{
}

MovesInFlight &MovesInFlight::shared()
{
    static MovesInFlight notes(DataFolder::library() + QLatin1Char('/') + fileName);
    return notes;
}

FileSystemCalls &MovesInFlight::calls() const
{
    return m_calls ? *m_calls : FileSystemCalls::shared();
}

QUuid MovesInFlight::begin(const QUuid &uuid, Action action, const QString &from, const QString &to)
{
    QMutexLocker locker(&m_mutex);
    loadOnce();
    Note note;
    note.id = QUuid::createUuid();
    note.uuid = uuid;
    note.action = action;
    note.from = from;
    note.to = to;
    // Written before the note joins the list: if this throws, the caller gets no id and pending()
    // does not show the move.
    append(QJsonObject{ { eventKey, beginEvent }, { noteKey, StoredForms::uuidText(note.id) },
        { uuidKey, StoredForms::uuidText(uuid) }, { actionKey, toRaw(action) }, { fromKey, from },
        { toKey, to } });
    m_pending->append(note);
    return note.id;
}

void MovesInFlight::copying(const QUuid &note, const QString &temporaryPath)
{
    QMutexLocker locker(&m_mutex);
    loadOnce();
    append(QJsonObject{
        { eventKey, copyingEvent }, { noteKey, StoredForms::uuidText(note) }, { pathKey, temporaryPath } });
    // An id that is not pending changes nothing in memory, and its line is passed over at the next
    // replay too. A repeated call replaces the earlier path.
    if (Note *found = find(note))
        found->temporaryCopy = temporaryPath;
}

void MovesInFlight::reached(const QUuid &note, const QString &path)
{
    QMutexLocker locker(&m_mutex);
    loadOnce();
    append(QJsonObject{
        { eventKey, reachedEvent }, { noteKey, StoredForms::uuidText(note) }, { pathKey, path } });
    if (Note *found = find(note))
        found->reached = path;
}

void MovesInFlight::clear(const QUuid &note)
{
    QMutexLocker locker(&m_mutex);
    loadOnce();
    // Decided before anything is written, while the note is still in the list. With A and B
    // pending, clearing A appends a line and clearing B then empties the file.
    const bool lastOne = m_pending->size() == 1 && m_pending->first().id == note;
    // With nothing left pending, an empty file says the same as the whole history.
    if (lastOne)
        truncate();
    else
        append(QJsonObject{ { eventKey, clearEvent }, { noteKey, StoredForms::uuidText(note) } });
    m_pending->removeIf([&](const Note &pending) { return pending.id == note; });
}

QList<MovesInFlight::Note> MovesInFlight::pending() const
{
    QMutexLocker locker(&m_mutex);
    loadOnce();
    // The caller gets its own copy of the list, so it can go through it after the lock is
    // released.
    return *m_pending;
}

MovesInFlight::Note *MovesInFlight::find(const QUuid &note)
{
    // The pointer given back points into the list, so it holds only until the list next changes
    // and only under the caller's lock.
    for (Note &pending : *m_pending) {
        if (pending.id == note)
            return &pending;
    }
    return nullptr;
}

// Reads the notes once per instance; from then on this instance is the file's only writer.
// A line cut short by a kill is skipped.
void MovesInFlight::loadOnce() const
{
    if (m_pending)
        return;
    QList<Note> notes;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray contents = file.readAll();
        // Remembers a last line without its line break, so that append() does not join a new event
        // onto the fragment.
        m_endsMidLine = !contents.isEmpty() && !contents.endsWith('\n');
        for (const QByteArray &line : contents.split('\n')) {
            // A broken line, or the empty piece after the last line break, parses to an empty
            // object; its name is then empty and the line is skipped.
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            const QString name = event.value(eventKey).toString();
            const auto id = StoredForms::uuidFromText(event.value(noteKey).toString());
            if (name.isEmpty() || !id)
                continue;
            if (name == beginEvent) {
                if (auto note = noteFromBegin(event))
                    notes.append(*note);
                continue;
            }
            // Later events are applied in file order to the note their begin line added, so the
            // last path written wins, as it does in memory.
            for (auto it = notes.begin(); it != notes.end(); ++it) {
                if (it->id != *id)
                    continue;
                if (name == copyingEvent)
                    it->temporaryCopy = event.value(pathKey).toString();
                else if (name == reachedEvent)
                    it->reached = event.value(pathKey).toString();
                else if (name == clearEvent)
                    notes.erase(it);
                // Leaving the loop here is also what makes the erase above valid, since erasing
                // invalidates the iterator.
                break;
            }
        }
    }
    // Set even when there was no file to read, so an empty list counts as loaded and the file is
    // not read again.
    m_pending = notes;
}

void MovesInFlight::append(const QJsonObject &event)
{
    const QString folder = QFileInfo(m_path).path();
    // Permissions are narrowed only on a folder this call made; one that already exists keeps its
    // own.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    // The line break ends the fragment, which replay then skips, and the new event starts on a
    // line of its own.
    if (m_endsMidLine)
        line.prepend('\n');

    FileSystemCalls &system = calls();
    const QByteArray path = QFile::encodeName(m_path);
    const int descriptor = system.open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw FileOperationError(FileOperationError::Case::failed, errno, noteAction, m_path);
    int errorNumber = 0;
    // A write may take only part of the line: if 50 of 120 bytes went out, the next round starts
    // at byte 50 with 70 left.
    for (qsizetype written = 0; written < line.size() && errorNumber == 0;) {
        const ssize_t step
            = system.write(descriptor, line.constData() + written, size_t(line.size() - written));
        if (step < 0) {
            errorNumber = errno;
            // Part of the line may already be in the file. If none is, the extra line break merely
            // leaves an empty line, which replay skips.
            m_endsMidLine = true;
        } else {
            written += step;
        }
    }
    if (errorNumber == 0) {
        // The line is whole once every byte is written, whatever fsync reports next.
        m_endsMidLine = false;
        if (system.fsync(descriptor) != 0)
            errorNumber = errno;
    }
    // The descriptor is closed on failure too, and an earlier error is kept over one from closing.
    if (system.close(descriptor) != 0 && errorNumber == 0)
        errorNumber = errno;
    if (errorNumber != 0)
        throw FileOperationError(FileOperationError::Case::failed, errorNumber, noteAction, m_path);
}

void MovesInFlight::truncate()
{
    FileSystemCalls &system = calls();
    const QByteArray path = QFile::encodeName(m_path);
    const int descriptor = system.open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw FileOperationError(FileOperationError::Case::failed, errno, noteAction, m_path);
    int errorNumber = 0;
    // fsync is tried only after the truncation succeeded, and errno is saved before close can
    // change it.
    if (system.ftruncate(descriptor, 0) != 0 || system.fsync(descriptor) != 0)
        errorNumber = errno;
    else
        m_endsMidLine = false;
    system.close(descriptor);
    if (errorNumber != 0)
        throw FileOperationError(FileOperationError::Case::failed, errorNumber, noteAction, m_path);
}
