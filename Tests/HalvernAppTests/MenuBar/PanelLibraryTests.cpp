/*
 * Checks that the number of files the panel reports as ready leaves out installers whose program
 * is already installed. A throwaway world supplies a database, a scripted package query and a
 * desktop entry, so what counts as installed is fixed by the test. The same documents are counted
 * directly through a PanelLibrary and through a MenuBarPanelModel built on one. Changes are then
 * applied in sequence, and after each the model's figure must match both the expected number and a
 * new direct count.
 */
#include "HalvernApp/MenuBar/PanelServices.h"

#include "FakePanelServices.h"
#include "HalvernApp/MenuBar/MenuBarPanelModel.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using Summary = HalvernDatabase::DocumentSummary;

namespace {

// A real library beside a fake dpkg-query that knows photomixer and an applications folder
// that holds Sketcher; its documents lie in Downloads, proposed.
struct InstallersWorld
{
    // Declared first because the members below build their paths from it while they are being
    // initialised.
    TestFolder folder;
    HalvernDatabase library{folder.filePath("data")};
    // The script ignores its arguments, so every query gets the same one-package answer.
    QString dpkgQuery = folder.write("dpkg-query", "#!/bin/sh\nprintf 'ii \\tphotomixer\\n'\n");
    QString applications = folder.write("applications/sketcher.desktop", "[Desktop Entry]\nName=Sketcher\n");

    // The script has to carry the owner's execute bit to be run as a program.
    InstallersWorld() { QFile::setPermissions(dpkgQuery, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

    // The lambda captures this, so the world must outlive every library returned here.
    std::shared_ptr<PanelLibrary> reads()
    {
        return PanelLibrary::over([this]() -> HalvernDatabase & { return library; },
                                  {{QFileInfo(applications).path()}, {dpkgQuery, {}, {}, {}}});
    }

    // Puts a file on disk and its record and facts in the database, then returns the id that
    // setStatus needs for later changes.
    QUuid add(const QString &name, DocKind kind, FileFacts::Status status = FileFacts::Status::proposed)
    {
        Screenshot record;
        record.filePath = folder.write("Downloads/" + name, name.toUtf8());
        record.fileName = name;
        record.createdAt = QDateTime::currentDateTimeUtc();
        record.modifiedAt = record.createdAt;
        DocumentFacts understood;
        understood.kind = kind;
        FileFacts facts(record.uuid, kind == DocKind::installer ? FileKind::installer : FileKind::pdf, understood,
                        folder.filePath("Documents/Filed/" + name), record.filePath, status);
        library.writeDocument({.record = &record, .facts = &facts});
        return record.uuid;
    }

    // The id must come from add, since the stored facts are dereferenced without a check.
    void setStatus(const QUuid &uuid, FileFacts::Status status)
    {
        FileFacts facts = *library.facts(uuid);
        facts.status = status;
        library.saveFacts(facts);
    }
};

// Events are processed before isLoading is asked, because a load still waiting in the queue would
// otherwise look like one that had finished. Repeating this covers a load that sets off another.
void waitForLoads(MenuBarPanelModel &model)
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }
}

} // namespace

// The tray says as many are ready to file as Ready to File lists: an installer of something
// installed waits in Clean Up, counted at a fresh count and as the library changes.
TEST(PanelLibrary, countsAsReadyWhatReadyToFileListsAndNotTheInstallersCleanUpHolds)
{
    InstallersWorld world;
    world.add("bill.pdf", DocKind::bill);
    const QUuid installedPackage = world.add("photomixer_2.4_amd64.deb", DocKind::installer);
    world.add("Sketcher-1.0-x86_64.AppImage", DocKind::installer);
    const QUuid notInstalled = world.add("birdwatch_1.0_amd64.deb", DocKind::installer);

    // Four documents are proposed; photomixer matches the package query and Sketcher the desktop
    // entry, leaving 4 - 2 = 2.
    EXPECT_EQ(world.reads()->countedSummary().summary.ready, 2) << "the bill and birdwatch";
    EXPECT_EQ(world.reads()->documentSummary().ready, 2);

    PanelWorld panel;
    world.library.setChangeCenter(&panel.center);
    MenuBarPanelModel::Services services = panel.services();
    services.library = world.reads();
    MenuBarPanelModel model(services);
    model.loadData();
    waitForLoads(model);
    ASSERT_TRUE(model.files());
    EXPECT_EQ(model.files()->ready, 2);
    EXPECT_EQ(model.readyText(), QStringLiteral("2 files ready to file"));

    // The rows build on one another, so their order matters: from 2, the count goes 2, 3 with the
    // letter, 2 once birdwatch is left, then stays at 2.
    const struct
    {
        const char *change;
        std::function<void()> act;
        qint64 ready;
    } changes[] = {
        {"another installer of something installed arrives",
         [&] { world.add("photomixer_2.5_amd64.deb", DocKind::installer); }, 2},
        {"a letter arrives", [&] { world.add("letter.pdf", DocKind::letter); }, 3},
        {"the installer of what is not installed is left where it is",
         [&] { world.setStatus(notInstalled, FileFacts::Status::left); }, 2},
        {"an installer Clean Up held is left where it is",
         [&] { world.setStatus(installedPackage, FileFacts::Status::left); }, 2},
        {"it is proposed again", [&] { world.setStatus(installedPackage, FileFacts::Status::proposed); }, 2},
    };
    for (const auto &change : changes) {
        change.act();
        waitForLoads(model);
        ASSERT_TRUE(model.files()) << change.change;
        EXPECT_EQ(model.files()->ready, change.ready) << change.change;
        EXPECT_EQ(model.files()->ready, world.reads()->countedSummary().summary.ready) << change.change;
    }
    // The panel is declared after the world and so destroyed first; detaching keeps the library
    // from holding a pointer to a center that is gone.
    world.library.setChangeCenter(nullptr);
}
