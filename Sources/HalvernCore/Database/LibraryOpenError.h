#pragma once

#include "Support/Errors.h"

// The library could not be opened: its folder could not be made or a migration failed.
// No database object exists then; the engine's start reports it.
class LibraryOpenError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};
