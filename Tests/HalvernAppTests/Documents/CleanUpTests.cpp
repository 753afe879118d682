#include "HalvernApp/Documents/CleanUp.h"

#include "FactsRowBuilder.h"

#include "QtPrinters.h"

#include <QFileInfo>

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
    return CleanUp::find(documentRows(rows), installed);
}

InstalledApps::Map apps(const QStringList &names)
{
    InstalledApps::Map installed;
    for (const QString &name : names)
        installed.insert(InstalledApps::key(name), name);
    return installed;
}

TEST(CleanUp, keepsTheFiledCopy)
{
    const FactsRow waiting = FactsRowBuilder("Invoice March.pdf").created(utcAt(2025, 1, 1)).hash("h").size(10);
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
    const CleanUp::Entries scanned = find(
        {FactsRowBuilder("scan0003.pdf").created(utcAt(2025, 3, 1, 10)).hash("h"),
         FactsRowBuilder("scan0001.pdf").created(utcAt(2025, 3, 1, 9)).hash("h"),
         FactsRowBuilder("scan0002.pdf").created(utcAt(2025, 3, 1, 11)).hash("h")},
        {});
    EXPECT_EQ(names(scanned.rows), (QStringList{"scan0003.pdf", "scan0002.pdf"}));
    EXPECT_EQ(scanned.reasons.values(), (QStringList{"Copy of scan0001", "Copy of scan0001"}));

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
    const FactsRow unnamedKind = FactsRowBuilder("PhotoMixer.dmg").docKindText("installerish").size(70);

    const CleanUp::Entries entries =
        find({installer, notInstalled, bigCopy, copyKeeper, copyA, unnamedKind}, apps({"Photo Mixer"}));

    EXPECT_EQ(names(entries.rows), (QStringList{"scan0002.pdf", "scan0003.pdf", "PhotoMixer.pkg"}));
    EXPECT_EQ(entries.reasons.value(installer.id()), QStringLiteral("Photo Mixer is already installed"));
}

TEST(CleanUp, listsACopyThatIsAlsoAnInstallerOnce)
{
    const FactsRow original = FactsRowBuilder("PhotoMixer.pkg").kind(DocKind::installer).status(Status::filed).hash("h");
    const FactsRow copy = FactsRowBuilder("PhotoMixer (1).pkg").kind(DocKind::installer).hash("h");

    const CleanUp::Entries entries = find({original, copy}, apps({"Photo Mixer"}));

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
        const FactsRow copy = FactsRowBuilder("x").at(testCase.copyPath).status(testCase.copyStatus)
                                  .created(testCase.copyCreated).hash("h").size(10).tags({"invoice", "duplicate"});

        for (const QList<FactsRow> &rows : {QList<FactsRow>{original, copy}, QList<FactsRow>{copy, original}}) {
            const CleanUp::Entries entries = find(rows);
            ASSERT_EQ(entries.rows.size(), 1) << testCase.what;
            EXPECT_EQ(entries.rows.front()->item.filePath, testCase.copyPath) << testCase.what;
            const QString originalName = QFileInfo(testCase.originalPath).completeBaseName();
            EXPECT_EQ(entries.reasons.value(copy.id()), QStringLiteral("Copy of ") + originalName) << testCase.what;
        }
    }
}

}
