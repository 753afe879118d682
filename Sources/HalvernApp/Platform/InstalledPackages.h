#pragma once

// What the package managers say is installed, so that Clean Up can tell an installer of
// something already installed: Debian packages (dpkg-query), RPM packages (rpm), Flatpak
// applications (flatpak) and snaps (snap). An installer names its package by the form of its
// file name (name_version_arch.deb, name-version-release.arch.rpm, name_revision.snap) or, for
// a .flatpakref, by its Name= line. A lookup asks each manager once, the first time an
// installer of its own needs it, for a few seconds at most; a manager that is missing or
// fails knows nothing installed. One lookup per load, used on one thread.

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace InstalledPackages {

enum class Manager { dpkg, rpm, flatpak, snap };

struct Package
{
    Manager manager;
    QString name;
    bool operator==(const Package &) const = default;
};

// The package managers' programs; an empty path is a manager that is not there. Tests
// give programs of their own.
struct Programs
{
    QString dpkgQuery;
    QString rpm;
    QString flatpak;
    QString snap;
    // Those found on PATH.
    static Programs found();
};

// The package the installer file installs; none for a file of another form (an AppImage
// or a .run names no package: Clean Up matches those by the installed applications).
std::optional<Package> packageOf(const QString &filePath);

class Lookup
{
public:
    explicit Lookup(Programs programs);

    bool isInstalled(const Package &package);

    // The names a manager lists as installed, one line each of what its program printed.
    static QSet<QString> installedNames(Manager manager, const QByteArray &printed);

private:
    Programs m_programs;
    QHash<Manager, QSet<QString>> m_installed;
};

}
