#pragma once

// The address a web browser shows in its front window, as the desktop's accessibility layer
// tells it: the stand-in for asking the browser itself, which Linux browsers do not offer.
// The Linux reader talks AT-SPI (AtspiBrowserAddressReader); tests script one. A read blocks,
// gives up at its deadline, and may run on any thread.

#include "HalvernCore/Platform/FrontWindowReader.h"

#include <QString>

#include <chrono>
#include <optional>

class BrowserAddressReader
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Whether the desktop lets programs read other programs' windows this way.
    enum class Accessibility {
        on,
        off,    // the desktop has it, turned off; browsers then show nothing
        absent, // no accessibility service answers on the session bus
    };

    virtual ~BrowserAddressReader() = default;

    // The address the window shows, as text that reads as one (see absoluteAddress); none when
    // the window's program cannot be found, shows none, or does not answer before the deadline.
    virtual std::optional<QString> read(const FrontWindow &window, Deadline deadline) = 0;
    virtual Accessibility accessibility(Deadline deadline) = 0;

    // Shown text as an absolute address: "scheme://…" as it is, a bare host (with a port or
    // a path) as browsers show an https address once they hide the scheme; none for anything
    // else (search words, "about:" pages, script and data addresses).
    static std::optional<QString> absoluteAddress(const QString &shown);
};
