#pragma once

// brenwick's only handle on the library database that the app writes. It opens the file
// read-only on the first tool call and keeps that connection; when the normal open fails and
// the app's write-ahead log is empty or absent, it tries once more as an immutable file, for
// that one call only. Used on the server's one thread.

#include "Database/SqliteConnection.h"
#include "Support/Environment.h"

#include <memory>
#include <string>

namespace Brenwick {

class Library
{
public:
    explicit Library(std::string path);

    const std::string &path() const { return m_path; }

    // The connection to serve one tool call. Throws ToolError with the person's message.
    std::shared_ptr<SqliteConnection> open();

    // The app's library in the per-user data folder, or a library of an older product name
    // when only that exists.
    static std::string defaultPath(const Environment &environment = processEnvironment());

private:
    std::shared_ptr<SqliteConnection> openImmutable() const;

    std::string m_path;
    std::shared_ptr<SqliteConnection> m_queue;
};

} // namespace Brenwick
