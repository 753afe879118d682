#pragma once

// What the Clean Up place lists: the extra copies of a file the library holds more than
// once, and installers of applications already installed, each with a one-line reason.
// Pure functions of their arguments, run in the window's background load.

#include "HalvernApp/Platform/InstalledApps.h"
#include "HalvernApp/Platform/InstalledPackages.h"
#include "HalvernApp/Documents/DocumentRow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace CleanUp {

struct Entries
{
    DocumentRows rows; // largest file first
    QHash<QString, QString> reasons; // by document identifier
};

// The copies of each group of equal content hashes but its keeper (one that did not arrive
// as a copy, else a filed one, else a meaningfully named one, else the earliest), then the
// installers of what is installed: a package the package manager has (asked through
// packages, when given), else an application appMatching recognises. A document that is
// both is listed once, with the installer's reason.
Entries find(const DocumentRows &rows, const InstalledApps::Map &installedApps,
             InstalledPackages::Lookup *packages = nullptr);

// The installed application an installer file installs, by the words of its name.
std::optional<QString> appMatching(const QString &fileName, const InstalledApps::Map &installedApps);

}
