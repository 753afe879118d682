#pragma once

// brenwick's only handle on the library database that the app writes. It opens the file
// read-only on the first tool call and keeps that connection. A library on a medium where it
// cannot be locked (a read-only file or folder), whose write-ahead log is empty or absent, is
// opened once more as an immutable file, for that one call only. Used on the server's one
// thread.

#include "Brenwick/Database/SqliteConnection.h"
#include "Brenwick/Support/Environment.h"
#include "Brenwick/Support/ToolError.h"

#include <memory>
#include <string>

namespace Brenwick {

class Library
{
public:
    // What a tool call reports when a writer held the file's lock for longer than the busy
    // timeout.
    static const std::string busyMessage;

    explicit Library(std::string path);

    const std::string &path() const { return m_path; }

    // The connection to serve one tool call. Throws ToolError with the person's message.
    std::shared_ptr<SqliteConnection> open();

    // The app's library in the per-user data folder, or a library of an older product name
    // when only that exists.
    static std::string defaultPath(const Environment &environment = processEnvironment());

private:
    std::shared_ptr<SqliteConnection> openImmutable() const;
    // Writes the diagnostic and gives the error to throw.
    static ToolError openFailure(const std::string &description);

    std::string m_path;
    std::shared_ptr<SqliteConnection> m_queue;
};

} // namespace Brenwick
