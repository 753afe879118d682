/*
 * Builds the page and an optional entrance around one ordered list of effects. buildContent()
 * gives the icon, the heading and each point an EntranceEffect, and the private constructor brings
 * their progress to 1, either at once or through an animation group that the first show event
 * starts. The order of the list ties the two together: index 0 is the icon, 1 the heading, and 2
 * onwards the points. Adding another effect before the points means changing the index arithmetic
 * too.
 */
#include "HalvernApp/Views/Welcome/HelloStep.h"

#include "HalvernApp/Style/Brand.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/Controls/StandardColors.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"
#include "HalvernApp/Views/Welcome/WelcomeMotion.h"
#include "HalvernApp/Views/Welcome/WelcomeText.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 96;
constexpr qreal iconStartScale = 0.8;
constexpr qreal headingRise = 8;
constexpr qreal pointRise = 10;
constexpr double headingResponse = 0.7;
constexpr double pointResponse = 0.6;
constexpr int firstPointDelay = 250;
constexpr int pointDelayStep = 80;

// The app's icon: the desktop's icon for the app when it has one, else the brand mark.
class AppIcon : public QWidget
{
public:
    AppIcon() { setFixedSize(iconSize, iconSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QIcon icon = QGuiApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&painter, rect());
            return;
        }
        const qreal ratio = devicePixelRatioF();
        // The scale includes the device pixel ratio, so the mark is rendered for the screen's real
        // pixels: 96 / 18 is about 5.33 at ratio 1 and about 10.67 at ratio 2. drawImage() then
        // fits the result into the widget's logical rect.
        const QImage mark = Brand::menuBarImage(Brand::blue(), iconSize / 18.0 * ratio);
        painter.drawImage(QRectF(rect()), mark);
    }
};

// A symbol at 22 in its tint, centred in a column 30 wide.
class PointSymbol : public QWidget
{
public:
    PointSymbol(QString name, QColor tint)
        : m_name(std::move(name))
        , m_tint(std::move(tint))
    {
        setFixedSize(30, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int size = 22;
        // With 22 in a widget of 30 by 24, the symbol has 4 free on the left and right and 1 above
        // and below.
        painter.drawPixmap((width() - size) / 2, 1, Symbols::pixmap(m_name, size, m_tint, devicePixelRatioF()));
    }

private:
    QString m_name;
    QColor m_tint;
};

// Installs the effect on the widget, which takes ownership of it; the list only keeps pointers,
// valid as long as the widgets live. Call it in the order icon, heading, points, since the
// constructor tells them apart by position alone.
EntranceEffect *entering(QWidget *widget, qreal rise, qreal startScale, QList<EntranceEffect *> &effects)
{
    auto *effect = new EntranceEffect(rise, startScale, widget);
    widget->setGraphicsEffect(effect);
    effects.append(effect);
    return effect;
}

QWidget *pointRow(const HelloStep::Point &point)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new PointSymbol(point.symbol, point.tint), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(point.title);
    title->setFont(AppFonts::system(WelcomeText::headline, QFont::DemiBold));
    texts->addWidget(title);
    auto *line = new ToneLabel(point.line, ToneLabel::Tone::secondary);
    line->setFont(AppFonts::system(WelcomeText::body));
    line->setWordWrap(true);
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    return row;
}

}

// The number of entries here sets the number of rows, of effects after the first two, and of
// delays; nothing else has to be changed to add a point.
QList<HelloStep::Point> HelloStep::points()
{
    return {
        {QStringLiteral("character.cursor.ibeam"), Brand::blue(), QStringLiteral("Names you can find"),
         QStringLiteral("Scan_0042.pdf becomes HDFC Bank statement.")},
        {QStringLiteral("folder.fill"), standardColor(StandardColor::teal), QStringLiteral("Filed your way"),
         QStringLiteral("It learns the folders you already keep.")},
        {QStringLiteral("sparkles"), standardColor(StandardColor::orange), QStringLiteral("Tidy without trying"),
         QStringLiteral("Copies and old installers, found for you.")},
        {QStringLiteral("lock.fill"), standardColor(StandardColor::green), QStringLiteral("Stays on your computer"),
         QStringLiteral("Every file is read here. Nothing is uploaded.")},
    };
}

HelloStep::Content HelloStep::buildContent()
{
    QList<EntranceEffect *> effects;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(30);

    auto *top = new QVBoxLayout;
    top->setSpacing(14);
    auto *icon = new AppIcon;
    entering(icon, 0, iconStartScale, effects);
    top->addWidget(icon, 0, Qt::AlignHCenter);

    auto *heading = new QWidget;
    auto *headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(8);
    const Brand::Wordmark wordmark = Brand::wordmark(30);
    // The greeting and both halves of the wordmark are spans of one rich text label, so different
    // fonts share a line and wrap together.
    auto *welcome = new QLabel(WelcomeText::span(QStringLiteral("Welcome to "), AppFonts::system(30, QFont::Bold))
                               + WelcomeText::span(wordmark.first, wordmark.firstFont)
                               + WelcomeText::span(wordmark.second, wordmark.secondFont));
    welcome->setTextFormat(Qt::RichText);
    welcome->setAlignment(Qt::AlignHCenter);
    welcome->setWordWrap(true);
    headingLayout->addWidget(welcome);
    auto *line = new ToneLabel(HelloStep::line, ToneLabel::Tone::secondary);
    line->setFont(AppFonts::system(WelcomeText::title3));
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    headingLayout->addWidget(line);
    // The heading and the line below it share one effect and so move as a block. A start scale of
    // 1 leaves only the rise, where the icon has a scale and no rise.
    entering(heading, headingRise, 1, effects);
    top->addWidget(heading);
    layout->addLayout(top);

    auto *pointList = new QWidget;
    pointList->setFixedWidth(360);
    auto *pointLayout = new QVBoxLayout(pointList);
    pointLayout->setContentsMargins(0, 0, 0, 0);
    pointLayout->setSpacing(16);
    for (const Point &point : points()) {
        QWidget *row = pointRow(point);
        entering(row, pointRise, 1, effects);
        pointLayout->addWidget(row);
    }
    layout->addWidget(pointList, 0, Qt::AlignHCenter);
    return {content, effects};
}

// Delegates because the widget and the effects come from one build: the widget has to reach the
// StepFrame base, the effects m_effects.
HelloStep::HelloStep(std::function<void()> next, bool animated, QWidget *parent)
    : HelloStep(buildContent(), std::move(next), animated, parent)
{
}

HelloStep::HelloStep(Content content, std::function<void()> next, bool animated, QWidget *parent)
    : StepFrame({}, QStringLiteral("Continue"), std::move(next), content.widget, parent)
    , m_effects(std::move(content.effects))
    , m_animated(animated)
{
    // Skips the icon and the heading. Six effects give four delays: 250, 330, 410 and 490
    // milliseconds. They are filled in even without animation, so pointDelays() gives the same
    // answer either way.
    for (qsizetype index = 0; index + 2 < m_effects.size(); ++index)
        m_pointDelays.append(firstPointDelay + pointDelayStep * int(index));
    // Returning here leaves m_entrance null, which showEvent() and entranceRunning() take to mean
    // that there is nothing to play.
    if (!m_animated) {
        for (EntranceEffect *effect : std::as_const(m_effects))
            effect->setProgress(1);
        return;
    }
    m_entrance = new QParallelAnimationGroup(this);
    for (qsizetype index = 0; index < m_effects.size(); ++index) {
        const bool point = index >= 2;
        // The property is looked up by name at run time, so renaming it on EntranceEffect would
        // still compile but stop the entrance from moving.
        auto *animation = new QPropertyAnimation(m_effects[index], "progress");
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(WelcomeMotion::spring());
        animation->setDuration(WelcomeMotion::springDuration(point ? pointResponse : headingResponse));
        // The icon and the heading go straight into the parallel group and start together at time
        // zero.
        if (!point) {
            m_entrance->addAnimation(animation);
            continue;
        }
        // A point waits in a sequence of its own, a pause and then the movement, so that its delay
        // holds up no other part. The last of four points, at index 5, takes m_pointDelays[3] and
        // starts after 490 milliseconds. Each group takes ownership of what is added to it.
        auto *delayed = new QSequentialAnimationGroup;
        delayed->addPause(m_pointDelays[index - 2]);
        delayed->addAnimation(animation);
        m_entrance->addAnimation(delayed);
    }
}

void HelloStep::showEvent(QShowEvent *event)
{
    StepFrame::showEvent(event);
    // The entrance plays once per step object: coming back to the step shows it as the effects
    // were left.
    if (m_entered || !m_entrance)
        return;
    m_entered = true;
    m_entrance->start();
}

QList<qreal> HelloStep::entranceProgress() const
{
    QList<qreal> progress;
    for (const EntranceEffect *effect : m_effects)
        progress.append(effect->progress());
    return progress;
}

// False before the first show as well as after the end, and also when the step was built without
// animation.
bool HelloStep::entranceRunning() const
{
    return m_entrance && m_entrance->state() == QAbstractAnimation::Running;
}

QList<int> HelloStep::pointDelays() const
{
    return m_pointDelays;
}
