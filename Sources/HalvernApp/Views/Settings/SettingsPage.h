#pragma once

// The five pages of the settings window, in sidebar order, with their titles, symbols,
// tints and subtitles. The raw values are the names a page request carries.

#include "HalvernCore/Support/StoredEnum.h"
#include "HalvernApp/Views/Controls/StandardColors.h"

#include <QString>

enum class SettingsPage { general, capture, sorting, files, library };

template <> struct StoredEnumNames<SettingsPage>
{
    static constexpr std::array names{"general", "capture", "sorting", "files", "library"};
};

QString title(SettingsPage page);
QString symbol(SettingsPage page);
StandardColor tint(SettingsPage page);
QString subtitle(SettingsPage page);
