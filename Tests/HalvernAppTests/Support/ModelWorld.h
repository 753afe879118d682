#pragma once

// A documents model over fake core services and a fake clock, with the waits its tests need.

#include "FakeDocumentsServices.h"
#include "HalvernCore/Support/Background.h"
#include "FakeWindowTimers.h"
#include "HalvernApp/Documents/DocumentsModel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

struct ModelWorld
{
    ModelWorld()
    {
        DocumentsServices services;
        services.library = library;
        services.actions = actions;
        services.labels = labels;
        services.chooseSaveLocation = [this](const QString &proposedName, const QString &filter) {
            saveAsked.append({proposedName, filter});
            return saveLocation;
        };
        model = std::make_unique<DocumentsModel>(services, timers);
    }

    // Starts a load now and waits until it is applied.
    bool load()
    {
        QSignalSpy applied(model.get(), &DocumentsModel::loadApplied);
        model->reload(false);
        // A quick load can be applied before the wait begins.
        return !applied.isEmpty() || applied.wait(5000);
    }

    // Waits until the background work but what is held has finished and its results have
    // reached the main thread.
    void settle(int held = 0)
    {
        (void)QTest::qWaitFor([&] { return workPool()->activeThreadCount() <= held; }, 5000);
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
    }

    // Waits for a signal a call made before the wait may already have given.
    static bool waitFor(QSignalSpy &spy) { return !spy.isEmpty() || spy.wait(5000); }

    std::shared_ptr<FakeDocumentsLibrary> library = std::make_shared<FakeDocumentsLibrary>();
    std::shared_ptr<FakeDocumentActions> actions = std::make_shared<FakeDocumentActions>();
    std::shared_ptr<FakeShotLabels> labels = std::make_shared<FakeShotLabels>();
    FakeWindowTimers timers;
    std::optional<QString> saveLocation;
    QList<std::pair<QString, QString>> saveAsked;
    std::unique_ptr<DocumentsModel> model;
};
