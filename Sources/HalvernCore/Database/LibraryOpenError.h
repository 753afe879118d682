#pragma once

#include "HalvernCore/Support/Errors.h"

// The library could not be opened: its folder could not be made, the file is damaged, is
// another program's or was written by a newer version, or a migration failed. No database
// object exists then; the engine's start reports it, and the reason says which way forward
// the person has.
class LibraryOpenError : public HalvernError
{
public:
    enum class Reason {
        other, // the folder or the file could not be made or written, a migration failed
        damaged, // the file does not read as a library file: cut short, zeroed, overwritten
        notALibrary, // a database file of another program
        newerVersion, // written by a newer version, with changes this one does not know
    };

    explicit LibraryOpenError(const QString &description, Reason reason = Reason::other)
        : HalvernError(description)
        , m_reason(reason)
    {
    }

    Reason reason() const noexcept { return m_reason; }

private:
    Reason m_reason;
};
