#include "Brenwick/Support/Diagnostics.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace Brenwick {

void diagnostic(std::string_view message)
{
    // One write per line, so lines of a diagnostic never interleave with another writer's.
    std::string line = "[brenwick] ";
    line.append(message);
    line.push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace Brenwick
