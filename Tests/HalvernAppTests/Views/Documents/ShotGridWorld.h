#pragma once

// A screenshot grid over a model of the test's own: screenshots whose pictures exist in a
// temporary folder, a desktop that records what it is asked to open, and the clicks and keys
// a person gives the tiles.

#include "ModelWorld.h"
#include "SettledPreviews.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernApp/Views/Documents/ShotGrid.h"
#include "HalvernApp/Views/Documents/ShotTileArea.h"

#include <QDBusConnection>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

struct ShotGridWorld : ModelWorld
{
    ShotGridWorld()
        : files([this](const QUrl &url) {
            opened.append(url.toLocalFile());
            return true;
        },
                QDBusConnection(QStringLiteral("no-bus")))
    {
        model->setPlace(FilesPlace::shots());
        // The place change clears the selection on the next turn of the event loop; let it
        // happen before the test selects anything.
        QCoreApplication::processEvents();
    }

    // A screenshot with a small picture, taken minutesAgo before the fake clock's now.
    Screenshot shot(const QString &name, Screenshot::Category label = Screenshot::Category::unknown,
                    int minutesAgo = 0)
    {
        Screenshot record;
        record.fileName = name;
        record.filePath = folder.filePath(name);
        record.category = label;
        record.createdAt = timers.now().addSecs(-60 * minutesAgo);
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(int(qHash(name) % 360), 120, 200));
        picture.save(record.filePath);
        return record;
    }

    // Loads these screenshots, newest first as the library gives them.
    bool loadShots(const QList<Screenshot> &records)
    {
        library->setScreenshots(records);
        return load();
    }

    ShotGrid &show(QSize size = QSize(900, 640))
    {
        grid = std::make_unique<ShotGrid>(*model, nullptr, files);
        grid->resize(size);
        grid->show();
        (void)QTest::qWaitForWindowExposed(grid.get());
        return *grid;
    }

    ShotTileArea &tiles() const { return *grid->tiles(); }
    QPoint centreOf(int index) const { return tiles().tileRect(index).center(); }
    void click(int index, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(tiles().viewport(), Qt::LeftButton, modifiers, centreOf(index));
    }
    void clickAt(QPoint point) { QTest::mouseClick(tiles().viewport(), Qt::LeftButton, {}, point); }

    QSet<QString> selectionOf(const QList<Screenshot> &records) const
    {
        QSet<QString> identifiers;
        for (const Screenshot &record : records)
            identifiers.insert(StoredForms::uuidText(record.uuid));
        return identifiers;
    }

    QTemporaryDir folder;
    QStringList opened;
    FileActions files;
    std::unique_ptr<ShotGrid> grid;
};
