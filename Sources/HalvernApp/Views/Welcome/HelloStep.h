#pragma once

// The welcome's first step: the app's icon, "Welcome to" and the wordmark, what the app
// does in one line and four short points, and Continue. Its entrance plays when it first
// comes on screen: the icon grows and fades in with the heading, the points follow one by
// one. UI thread.

#include "HalvernApp/Views/Welcome/StepFrame.h"

#include <QColor>
#include <QList>

#include <functional>

class EntranceEffect;
class QParallelAnimationGroup;

class HelloStep : public StepFrame
{
    Q_OBJECT

public:
    struct Point
    {
        QString symbol;
        QColor tint;
        QString title;
        QString line;
    };
    static QList<Point> points();
    // Only the folders the person chooses are read, and only new files are filed unasked.
    static inline const QString line = QStringLiteral("Your new downloads and screenshots, named and filed.");

    // Without animation the step shows at once in its final state.
    HelloStep(std::function<void()> next, bool animated, QWidget *parent = nullptr);

    // The entrance's progress, 0 to 1: the icon and heading, then each point in order.
    QList<qreal> entranceProgress() const;
    bool entranceRunning() const;
    // When each point's part of the entrance begins, in milliseconds after the start.
    QList<int> pointDelays() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Content
    {
        QWidget *widget;
        QList<EntranceEffect *> effects;
    };
    static Content buildContent();
    HelloStep(Content content, std::function<void()> next, bool animated, QWidget *parent);

    QList<EntranceEffect *> m_effects; // icon, heading block, then the points
    QParallelAnimationGroup *m_entrance = nullptr;
    QList<int> m_pointDelays;
    bool m_animated;
    bool m_entered = false;
};
