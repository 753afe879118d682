#pragma once

// The shots the renderer draws. Each interface area registers its own from a file in
// Shots/, at static initialisation:
//
//     const bool registered = ShotRegistry::add({"presentation", "sheet", {900, 700}, makeSheet});

#include "DemoLibrary.h"
#include "HalvernApp/Style/AppPalette.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

struct ShotContext
{
    DemoLibrary &library;
    QDateTime now;
    AppPalette::Appearance appearance;
};

struct Shot
{
    QString area; // the folder of its pictures
    QString name;
    QSize size; // the widget's size; an empty size keeps the widget's own
    std::function<QWidget *(const ShotContext &context)> make; // the renderer owns the widget
    // Shown this long after it is ready before it is grabbed, for fades.
    int settleMilliseconds = 60;
    // Polled first, up to five seconds, for pictures that load.
    std::function<bool(QWidget *widget)> ready;
};

namespace ShotRegistry {

bool add(Shot shot);
const QList<Shot> &all();

}
