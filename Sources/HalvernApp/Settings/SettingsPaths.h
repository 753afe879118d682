#pragma once

// Paths as the settings show and store them: the home folder written as "~" only for the
// home folder itself or a path below home + "/" (home "/home/al" never shortens
// "/home/alice"), and a leading "~" expanded back. Pure functions.

#include <QString>

namespace SettingsPaths {

// The home folder as "~"; every other path as it is.
QString abbreviatingHome(const QString &path);
QString abbreviatingHome(const QString &path, const QString &home);
// A leading "~" alone or before "/" as the home folder (AppSettings::expandingTilde).
QString expandingHome(const QString &path);

}
