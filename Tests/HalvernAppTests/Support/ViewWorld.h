/*
 * Puts a DocumentsView around a second DocumentsModel that shares the base world's fakes and
 * timers. The inherited load() drives the base's own model, whereas reload() and show() here wait
 * on the window's. The window's model gets no save chooser, so saveAsked records nothing from it.
 */
#pragma once

// The documents window over fake core services, with checks that count their calls and
// screenshot records whose files exist.

#include "ModelWorld.h"
#include "HalvernApp/Views/Documents/DocumentsView.h"

#include <QFile>
#include <QTemporaryDir>

struct ViewWorld : ModelWorld
{
    ViewWorld()
    {
        auto made = std::make_unique<DocumentsModel>(DocumentsServices{library, actions, labels, {}}, timers);
        // The checks reach the model through window, which is set only after the constructor
        // returns, so neither may run during construction.
        window = std::make_unique<DocumentsView>(std::move(made),
                                                 DocumentsView::Checks{[this] { ++relearns; checkedUnloaded |= !window->model().loaded(); },
                                                                       [this] { ++rereads; checkedUnloaded |= !window->model().loaded(); }});
    }

    DocumentsModel &windowModel() { return window->model(); }

    bool reload()
    {
        QSignalSpy applied(&window->model(), &DocumentsModel::loadApplied);
        window->model().reload(false);
        return ModelWorld::waitFor(applied);
    }

    bool show()
    {
        // The spy comes before show(), so a load applied while the window is being shown still
        // counts.
        QSignalSpy applied(&window->model(), &DocumentsModel::loadApplied);
        window->resize(1080, 680);
        window->show();
        return ModelWorld::waitFor(applied);
    }

    Screenshot shot(const QString &name)
    {
        Screenshot record;
        record.fileName = name;
        record.filePath = folder.filePath(name);
        QFile file(record.filePath);
        // Opening for writing creates an empty file: the path exists but holds no picture.
        file.open(QIODevice::WriteOnly);
        return record;
    }

    QTemporaryDir folder;
    int relearns = 0;
    int rereads = 0;
    // A check ran before the window's first rows were in.
    bool checkedUnloaded = false;
    // Declared last so that it is destroyed first, while the counters its checks write to still
    // exist.
    std::unique_ptr<DocumentsView> window;
};
