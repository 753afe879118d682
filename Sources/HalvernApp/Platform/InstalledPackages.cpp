/*
 * Tells whether the package inside an installer file is already installed. packageOf() derives the
 * manager and package name from the file, and Lookup::isInstalled() looks that name up in the set
 * its manager reported. The first question for a manager runs its program through run(), parses
 * the output with installedNames() and caches the set. That first call blocks its thread until the
 * program ends or a wait runs out. Failures along the way become an empty answer, so they read as
 * "not installed".
 */
#include "HalvernApp/Platform/InstalledPackages.h"

#include "HalvernCore/Platform/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace InstalledPackages {

namespace {

// In milliseconds, and applied to each wait in run() separately.
constexpr int answerLimit = 5000;
constexpr qint64 largestReference = 64 * 1024;

// A package name as the managers allow it: letters, digits and + - . _ (never a path).
bool plausibleName(const QString &name)
{
    // The first character must be a letter or digit, so a name starting with a dash or a dot is
    // refused.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9+._-]*$"));
    return name.size() <= 200 && form.match(name).hasMatch();
}

// "name-version-release.arch": the name is what stands before the version, the first part
// after a dash that begins with a digit.
std::optional<QString> rpmName(const QString &stem)
{
    const QStringList parts = stem.split(u'-');
    QStringList name;
    for (const QString &part : parts) {
        // The first part is taken even if it starts with a digit: "7zip-23.01-1" gives "7zip". A
        // stem without any version part gives none.
        if (!name.isEmpty() && !part.isEmpty() && part.front().isDigit())
            return name.join(u'-');
        name.append(part);
    }
    return std::nullopt;
}

std::optional<QString> flatpakReferenceName(const QString &filePath)
{
    QFile file(filePath);
    if (file.size() > largestReference || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inGroup = false;
    for (const QByteArray &raw : file.read(largestReference).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            // Each header sets this anew, so a Name= in another group is ignored.
            inGroup = line == u"[Flatpak Ref]";
            continue;
        }
        if (inGroup && line.startsWith(QStringLiteral("Name=")))
            return line.mid(5).trimmed();
    }
    return std::nullopt;
}

// Runs a program to its end and returns what it printed. An empty path, a failed start, a timeout,
// a crash or a non-zero exit code all give an empty array, so partial output from a failed run is
// not parsed.
QByteArray run(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return {};
    QProcess process;
    // With no input to read, a program that asks a question gets end of file instead of waiting
    // for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    ChildProcess::endWithParent(process);
    process.start(program, arguments);
    if (!process.waitForStarted(answerLimit))
        return {};
    if (!process.waitForFinished(answerLimit)) {
        process.kill();
        // Waits again after the kill so the process is collected before its QProcess is destroyed.
        process.waitForFinished(answerLimit);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

}

Programs Programs::found()
{
    // The order must follow the fields of Programs, as they are filled by position.
    // findExecutable() gives an empty string for a missing program, which run() answers with
    // nothing.
    return {QStandardPaths::findExecutable(QStringLiteral("dpkg-query")),
            QStandardPaths::findExecutable(QStringLiteral("rpm")),
            QStandardPaths::findExecutable(QStringLiteral("flatpak")),
            QStandardPaths::findExecutable(QStringLiteral("snap"))};
}

std::optional<Package> packageOf(const QString &filePath)
{
    const QFileInfo file(filePath);
    const QString extension = file.suffix().toLower();
    const QString stem = file.completeBaseName();
    std::optional<Package> package;
    // "tool_1.2_amd64.deb" has the stem "tool_1.2_amd64", whose part before the first underscore
    // is "tool". Snap files are handled alike.
    if (extension == u"deb") {
        package = Package{Manager::dpkg, stem.section(u'_', 0, 0).toLower()};
    } else if (extension == u"snap") {
        package = Package{Manager::snap, stem.section(u'_', 0, 0).toLower()};
    } else if (extension == u"rpm") {
        // The architecture is the last dotted part: "x86_64", "noarch".
        const qsizetype dot = stem.lastIndexOf(u'.');
        // "python3-foo-1.2-3.noarch.rpm" loses ".noarch" first, then rpmName() stops at "1.2" and
        // gives "python3-foo". The case is kept, since the later comparison is case-sensitive.
        if (const std::optional<QString> name = rpmName(dot > 0 ? stem.left(dot) : stem))
            package = Package{Manager::rpm, *name};
    } else if (extension == u"flatpakref") {
        if (const std::optional<QString> name = flatpakReferenceName(filePath))
            package = Package{Manager::flatpak, *name};
    }
    // Covers the names of all four managers, including one read from inside a .flatpakref and an
    // empty one from a file such as "_1.0.deb".
    if (!package || !plausibleName(package->name))
        return std::nullopt;
    return package;
}

Lookup::Lookup(Programs programs)
    : m_programs(std::move(programs))
{
}

QSet<QString> Lookup::installedNames(Manager manager, const QByteArray &printed)
{
    QSet<QString> names;
    const QList<QByteArray> lines = printed.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = QString::fromUtf8(lines[index]).trimmed();
        if (line.isEmpty())
            continue;
        switch (manager) {
        case Manager::dpkg: {
            // "ii <tab>name", from ${db:Status-Abbrev}: only what is installed, not what was removed.
            const qsizetype tab = line.indexOf(u'\t');
            // A removed package whose configuration remains is listed as "rc" and is skipped.
            // Anything after a colon is cut, so "libfoo:amd64" would count as "libfoo".
            if (tab > 0 && line.startsWith(QStringLiteral("ii")))
                names.insert(line.mid(tab + 1).trimmed().section(u':', 0, 0));
            break;
        }
        case Manager::snap:
            // A table with a header row, the name first.
            if (index > 0)
                names.insert(line.section(u' ', 0, 0));
            break;
        // These queries print a single column, so the whole trimmed line is the name; a package
        // installed in several versions collapses to one entry in the set.
        case Manager::rpm:
        case Manager::flatpak:
            names.insert(line);
            break;
        }
    }
    return names;
}

bool Lookup::isInstalled(const Package &package)
{
    // A manager is asked only while it has no entry here. An empty set is stored too, so a missing
    // or failing program is not run again by this Lookup.
    auto known = m_installed.find(package.manager);
    if (known == m_installed.end()) {
        QByteArray printed;
        switch (package.manager) {
        case Manager::dpkg:
            // No shell is involved, so "${...}" arrives as written. The doubled backslashes pass
            // \t and \n on as two characters each for dpkg-query to expand; installedNames()
            // relies on that tab.
            printed = run(m_programs.dpkgQuery, {QStringLiteral("-W"), QStringLiteral("-f"),
                                                 QStringLiteral("${db:Status-Abbrev}\\t${Package}\\n")});
            break;
        case Manager::rpm:
            printed = run(m_programs.rpm, {QStringLiteral("-qa"), QStringLiteral("--qf"), QStringLiteral("%{NAME}\\n")});
            break;
        case Manager::flatpak:
            printed = run(m_programs.flatpak, {QStringLiteral("list"), QStringLiteral("--app"),
                                               QStringLiteral("--columns=application")});
            break;
        case Manager::snap:
            printed = run(m_programs.snap, {QStringLiteral("list")});
            break;
        }
        known = m_installed.insert(package.manager, installedNames(package.manager, printed));
    }
    return known->contains(package.name);
}

}
