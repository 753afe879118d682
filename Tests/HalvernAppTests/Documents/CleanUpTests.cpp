/*
 * Checks which documents the clean-up list offers for removal and the reason it shows for each.
 * Rows come from FactsRowBuilder and go through CleanUp::find, which lists copies, meaning files
 * with the same hash as one that stays, and installers of software that is already there.
 * Installed software is given either as a map of application names or through a lookup that runs
 * package managers, which small shell scripts stand in for. Reasons are keyed by row id, so a row
 * without a reason was not listed.
 */
#include "HalvernApp/Documents/CleanUp.h"

#include "FactsRowBuilder.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using Status = FileFacts::Status;

QStringList names(const DocumentRows &rows)
{
    QStringList names;
    for (const DocumentRow &row : rows)
        names.append(row->item.fileName);
    return names;
}

CleanUp::Entries find(const QList<FactsRow> &rows, const InstalledApps::Map &installed = {})
{
    // No package lookup is passed, so installers are judged by the installed application names
    // alone.
    return CleanUp::find(documentRows(rows), installed);
}

InstalledApps::Map apps(const QStringList &names)
{
    InstalledApps::Map installed;
    // Looked up by a key made from the name, while the value keeps the name as written, which is
    // what the reasons quote.
    for (const QString &name : names)
        installed.insert(InstalledApps::key(name), name);
    return installed;
}

TEST(CleanUp, keepsTheFiledCopy)
{
    const FactsRow waiting = FactsRowBuilder("Invoice March.pdf").created(utcAt(2025, 1, 1)).hash("h").size(10);
    // Filed in March against January for the waiting file: being filed outweighs being older. The
    // reason drops only the last extension, so "Invoice.final.pdf" becomes "Invoice.final".
    const FactsRow filed = FactsRowBuilder("Invoice.final.pdf").status(Status::filed).created(utcAt(2025, 3, 1)).hash("h").size(10);

    const CleanUp::Entries entries = find({waiting, filed}, {});

    EXPECT_EQ(names(entries.rows), QStringList{"Invoice March.pdf"});
    EXPECT_EQ(entries.reasons.value(waiting.id()), QStringLiteral("Copy of Invoice.final"));

    const FactsRow keeper = FactsRowBuilder("Invoice March.pdf").status(Status::filed).hash("m");
    const FactsRow copy = FactsRowBuilder("Invoice March (1).pdf").hash("m");
    EXPECT_EQ(find({copy, keeper}, {}).reasons.value(copy.id()), QStringLiteral("Copy of Invoice March"));
}

TEST(CleanUp, choosesTheKeeperByNameThenByAge)
{
    // Three equally poor names, so age decides: scan0001 from 9 o'clock stays, and those from 10
    // and 11 are listed as its copies.
    const CleanUp::Entries scanned = find(
        {FactsRowBuilder("scan0003.pdf").created(utcAt(2025, 3, 1, 10)).hash("h"),
         FactsRowBuilder("scan0001.pdf").created(utcAt(2025, 3, 1, 9)).hash("h"),
         FactsRowBuilder("scan0002.pdf").created(utcAt(2025, 3, 1, 11)).hash("h")},
        {});
    EXPECT_EQ(names(scanned.rows), (QStringList{"scan0003.pdf", "scan0002.pdf"}));
    EXPECT_EQ(scanned.reasons.values(), (QStringList{"Copy of scan0001", "Copy of scan0001"}));

    // The telling name wins although its file came eight days later, so the name is weighed before
    // the age.
    const CleanUp::Entries named = find(
        {FactsRowBuilder("IMG_2041.pdf").created(utcAt(2025, 3, 1)).hash("h"),
         FactsRowBuilder("Harbour Gym membership.pdf").created(utcAt(2025, 3, 9)).hash("h")},
        {});
    EXPECT_EQ(names(named.rows), QStringList{"IMG_2041.pdf"});
    EXPECT_EQ(named.reasons.values(), QStringList{"Copy of Harbour Gym membership"});

    const CleanUp::Entries tied = find(
        {FactsRowBuilder("scan0010.pdf").hash("h"), FactsRowBuilder("scan0011.pdf").hash("h")}, {});
    EXPECT_EQ(names(tied.rows), QStringList{"scan0011.pdf"});
}

TEST(CleanUp, neverCallsFilesWithoutAHashCopies)
{
    // Two missing hashes are equal to each other, but they must not form a group of copies.
    EXPECT_TRUE(find({FactsRowBuilder("a.pdf"), FactsRowBuilder("b.pdf")}, {}).rows.isEmpty());
}

struct MatchCase
{
    const char *fileName;
    QStringList installed;
    const char *app; // nullptr: no match
};

TEST(CleanUp, matchesInstallersToInstalledApps)
{
    // Separators, case, versions, architectures and words such as "Setup" don't hinder a match,
    // but part of a name is not enough: "Mixer" doesn't stand for Photo Mixer. Where two
    // applications fit, the longer name wins, as with Photo Mixer Pro. Accented names match in
    // composed and in decomposed form.
    const MatchCase cases[] = {
        {"Photo-Mixer-Setup-2.4.dmg", {"Photo Mixer"}, "Photo Mixer"},
        {"PhotoMixer.pkg", {"Photo Mixer"}, "Photo Mixer"},
        {"photomixer_2.4_amd64.deb", {"Photo Mixer"}, "Photo Mixer"},
        {"Mixer.dmg", {"Photo Mixer"}, nullptr},
        {"app.dmg", {"App", "Photo Mixer"}, nullptr},
        {"Tool2Go.dmg", {"Tool2Go"}, nullptr},
        {"PhotoMixerProInstaller.dmg", {"Photo Mixer", "Photo Mixer Pro"}, "Photo Mixer Pro"},
        {"Firefox Setup 120.exe", {"Firefox"}, "Firefox"},
        {"Inkscape-1.3-x86_64.AppImage", {"Inkscape"}, "Inkscape"},
        {"Blender.dmg", {}, nullptr},
        {"Café-Studio-Setup.dmg", {"Café Studio"}, "Café Studio"},
        {"Cafe\u0301Studio.dmg", {"Cafe\u0301 Studio"}, "Cafe\u0301 Studio"},
    };
    for (const MatchCase &entry : cases) {
        const std::optional<QString> app = CleanUp::appMatching(QString::fromUtf8(entry.fileName), apps(entry.installed));
        if (entry.app)
            EXPECT_EQ(app, QString::fromUtf8(entry.app)) << entry.fileName;
        else
            EXPECT_FALSE(app) << entry.fileName << " matched " << app.value_or(QString()).toStdString();
    }
}

TEST(CleanUp, listsInstallersOfInstalledAppsLargestFirst)
{
    const FactsRow installer = FactsRowBuilder("PhotoMixer.pkg").kind(DocKind::installer).size(50).status(Status::left);
    const FactsRow notInstalled = FactsRowBuilder("Blender.dmg").kind(DocKind::installer).size(900);
    const FactsRow bigCopy = FactsRowBuilder("scan0002.pdf").hash("h").size(80);
    const FactsRow copyKeeper = FactsRowBuilder("scan0001.pdf").status(Status::filed).hash("h").size(80);
    const FactsRow copyA = FactsRowBuilder("scan0003.pdf").hash("h").size(80);
    // An unknown kind text doesn't make an installer, even with a fitting name. Had it counted,
    // its 70 bytes would place it between the copies of 80 and the installer of 50.
    const FactsRow unnamedKind = FactsRowBuilder("PhotoMixer.dmg").docKindText("installerish").size(70);

    const CleanUp::Entries entries =
        find({installer, notInstalled, bigCopy, copyKeeper, copyA, unnamedKind}, apps({"Photo Mixer"}));

    // The 900-byte installer is absent because its application isn't installed. PhotoMixer.pkg is
    // listed although its status is left.
    EXPECT_EQ(names(entries.rows), (QStringList{"scan0002.pdf", "scan0003.pdf", "PhotoMixer.pkg"}));
    EXPECT_EQ(entries.reasons.value(installer.id()), QStringLiteral("Photo Mixer is already installed"));
}

TEST(CleanUp, listsACopyThatIsAlsoAnInstallerOnce)
{
    const FactsRow original = FactsRowBuilder("PhotoMixer.pkg").kind(DocKind::installer).status(Status::filed).hash("h");
    const FactsRow copy = FactsRowBuilder("PhotoMixer (1).pkg").kind(DocKind::installer).hash("h");

    const CleanUp::Entries entries = find({original, copy}, apps({"Photo Mixer"}));

    // The filed original is kept as far as copies go, yet it is listed as an installer of
    // something installed. The copy qualifies on both counts, appears once and carries the
    // installer's reason.
    EXPECT_EQ(names(entries.rows), (QStringList{"PhotoMixer (1).pkg", "PhotoMixer.pkg"}));
    EXPECT_EQ(entries.reasons.value(copy.id()), QStringLiteral("Photo Mixer is already installed"));
    EXPECT_EQ(entries.reasons.size(), 2);
}

}

namespace {

// A copy filed into Duplicates is filed as well, may be older and may be as well named: it
// is still the copy, never the one that stays.
TEST(CleanUp, neverKeepsTheCopyThatArrivedAsOneOverTheOriginal)
{
    struct Case
    {
        const char *what;
        Status originalStatus;
        QString originalPath;
        QDateTime originalCreated;
        QString copyPath;
        Status copyStatus;
        QDateTime copyCreated;
    };
    // Each case gives the copy one advantage that would normally make it the keeper: a day more of
    // age, a better name, or being filed while the original is only proposed.
    const Case cases[] = {
        {"both filed, the copy older", Status::filed, "/home/ana/Documents/Filed/Invoices/2026/Acme invoice March.pdf",
         utcAt(2026, 3, 2), "/home/ana/Documents/Filed/Duplicates/Acme invoice March (1).pdf", Status::filed,
         utcAt(2026, 3, 1)},
        {"both filed, the original badly named", Status::filed, "/home/ana/Documents/Filed/Invoices/2026/scan0001.pdf",
         utcAt(2026, 3, 1), "/home/ana/Documents/Filed/Duplicates/Acme invoice (1).pdf", Status::filed,
         utcAt(2026, 3, 2)},
        {"the copy filed, the original waiting", Status::proposed, "/home/ana/Downloads/Acme invoice.pdf",
         utcAt(2026, 3, 1), "/home/ana/Documents/Filed/Duplicates/Acme invoice (1).pdf", Status::filed,
         utcAt(2026, 3, 2)},
    };
    for (const Case &testCase : cases) {
        const FactsRow original = FactsRowBuilder("x").at(testCase.originalPath).status(testCase.originalStatus)
                                      .created(testCase.originalCreated).hash("h").size(10);
        // The copy has both the Duplicates folder in its path and the "duplicate" tag, so these
        // cases don't show which of the two marks it.
        const FactsRow copy = FactsRowBuilder("x").at(testCase.copyPath).status(testCase.copyStatus)
                                  .created(testCase.copyCreated).hash("h").size(10).tags({"invoice", "duplicate"});

        // Run in both orders, so the result can't hang on which row comes first.
        for (const QList<FactsRow> &rows : {QList<FactsRow>{original, copy}, QList<FactsRow>{copy, original}}) {
            const CleanUp::Entries entries = find(rows);
            ASSERT_EQ(entries.rows.size(), 1) << testCase.what;
            EXPECT_EQ(entries.rows.front()->item.filePath, testCase.copyPath) << testCase.what;
            const QString originalName = QFileInfo(testCase.originalPath).completeBaseName();
            EXPECT_EQ(entries.reasons.value(copy.id()), QStringLiteral("Copy of ") + originalName) << testCase.what;
        }
    }
}

// A test's package manager: prints the given lines for the listing it is asked for and
// counts how often it was started.
class FakePackageManager
{
public:
    // The script ignores its arguments. Each start adds a line to a .runs file beside it, found
    // through $0, and then prints the .out file.
    FakePackageManager(const QString &name, const QByteArray &printed)
        : m_program(m_folder.write(name, "#!/bin/sh\necho run >> \"$0.runs\"\ncat \"$0.out\"\n"))
    {
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_folder.write(name + ".out", printed);
    }
    QString program() const { return m_program; }
    int runs() const
    {
        // No .runs file means the script was never started, which counts as 0.
        QFile file(m_program + ".runs");
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

private:
    // Has to be declared before m_program: members are initialised in this order, and m_program is
    // made by writing into the folder.
    TestFolder m_folder;
    QString m_program;
};

struct PackageCase
{
    const char *path;
    const char *reason; // nullptr: not listed
};

TEST(CleanUp, asksThePackageManagersWhetherALinuxInstallerIsInstalled)
{
    // "ii" marks an installed package and "rc" one whose settings alone remain. The ":amd64" after
    // libtool2 has to be dropped before the name can match the file's.
    FakePackageManager dpkg("dpkg-query", "ii \tphotomixer\nrc \tgone-app\nii \tlibtool2:amd64\n");
    FakePackageManager rpm("rpm", "tidy-notes\n");
    FakePackageManager flatpak("flatpak", "org.example.Sketcher\n");
    FakePackageManager snap("snap", "Name  Version  Rev\nbirdwatch  1.0  12  latest/stable\n");
    TestFolder downloads;
    // These two are real files because the application's id stands inside them, on the Name line;
    // the file name says only "Sketcher".
    const QString reference = downloads.write("Sketcher.flatpakref",
        "[Flatpak Ref]\nTitle=Sketcher\nName=org.example.Sketcher\nBranch=stable\n");
    const QString otherReference = downloads.write("Painter.flatpakref", "[Flatpak Ref]\nName=org.example.Painter\n");

    // The package name is taken from the file name, without version, release or architecture.
    // "tidy-notes-3.1-2.fc39.x86_64.rpm" has to yield "tidy-notes", so the first hyphen doesn't
    // end the name.
    const PackageCase cases[] = {
        {"/home/ana/Downloads/photomixer_2.4-1_amd64.deb", "photomixer is already installed"},
        {"/home/ana/Downloads/gone-app_1.0_amd64.deb", nullptr}, // removed, its settings kept
        {"/home/ana/Downloads/libtool2_2.0_amd64.deb", "libtool2 is already installed"},
        {"/home/ana/Downloads/tidy-notes-3.1-2.fc39.x86_64.rpm", "tidy-notes is already installed"},
        {"/home/ana/Downloads/other-notes-3.1-2.x86_64.rpm", nullptr},
        {"/home/ana/Downloads/birdwatch_12.snap", "birdwatch is already installed"},
        {"/home/ana/Downloads/fishwatch_3.snap", nullptr},
    };
    // The rows follow the order of cases, with the two references at the end; the checks below
    // find each row by that position.
    QList<FactsRow> rows;
    for (const PackageCase &testCase : cases)
        rows.append(FactsRowBuilder("x").at(QString::fromUtf8(testCase.path)).kind(DocKind::installer));
    rows.append(FactsRowBuilder("x").at(reference).kind(DocKind::installer));
    rows.append(FactsRowBuilder("x").at(otherReference).kind(DocKind::installer));

    // The programs are told apart by position: dpkg, rpm, flatpak, snap. With no application names
    // passed to find, a reason can come only from them.
    InstalledPackages::Lookup packages({dpkg.program(), rpm.program(), flatpak.program(), snap.program()});
    const CleanUp::Entries entries = CleanUp::find(documentRows(rows), {}, &packages);

    for (qsizetype index = 0; index < qsizetype(std::size(cases)); ++index) {
        const QString reason = entries.reasons.value(rows[index].id());
        if (cases[index].reason)
            EXPECT_EQ(reason, QString::fromUtf8(cases[index].reason)) << cases[index].path;
        else
            EXPECT_TRUE(reason.isEmpty()) << cases[index].path << " listed: " << reason.toStdString();
    }
    EXPECT_EQ(entries.reasons.value(rows[rows.size() - 2].id()), "org.example.Sketcher is already installed");
    EXPECT_FALSE(entries.reasons.contains(rows.back().id()));
    // Each manager is asked once for the whole list.
    EXPECT_EQ(dpkg.runs(), 1);
    EXPECT_EQ(rpm.runs(), 1);
    EXPECT_EQ(snap.runs(), 1);
    EXPECT_EQ(flatpak.runs(), 1);
}

TEST(CleanUp, asksTheRealDpkgAboutAPackageThisSystemHas)
{
    const QString dpkgQuery = QStandardPaths::findExecutable("dpkg-query");
    if (dpkgQuery.isEmpty())
        GTEST_SKIP() << "needs dpkg-query";
    // The version in the file name need not be the one on this system, since the package name
    // alone decides.
    const FactsRow installed = FactsRowBuilder("x").at("/home/ana/Downloads/coreutils_9.1-1_amd64.deb").kind(DocKind::installer);
    const FactsRow missing = FactsRowBuilder("x").at("/home/ana/Downloads/no-such-package-here_1.0_amd64.deb").kind(DocKind::installer);
    InstalledPackages::Lookup packages({dpkgQuery, {}, {}, {}});

    const CleanUp::Entries entries = CleanUp::find(documentRows({installed, missing}), {}, &packages);

    EXPECT_EQ(entries.reasons.value(installed.id()), "coreutils is already installed");
    EXPECT_FALSE(entries.reasons.contains(missing.id()));
}

TEST(CleanUp, matchesAnAppImageOrRunInstallerByTheInstalledApplications)
{
    const FactsRow appImage = FactsRowBuilder("Photo-Mixer-2.4-x86_64.AppImage").kind(DocKind::installer);
    const FactsRow run = FactsRowBuilder("PhotoMixer-2.4-linux.run").kind(DocKind::installer);
    // No package manager is configured, and these two formats belong to none. A lookup being
    // present must not switch off the match by application name.
    InstalledPackages::Lookup nothingAsked({});

    const CleanUp::Entries entries = CleanUp::find(documentRows({appImage, run}), apps({"Photo Mixer"}), &nothingAsked);

    EXPECT_EQ(entries.reasons.value(appImage.id()), "Photo Mixer is already installed");
    EXPECT_EQ(entries.reasons.value(run.id()), "Photo Mixer is already installed");
}

}
