/*
 * Answers whether the interface should move and shapes its animations as damped springs. run ties
 * the parts together: curve supplies an easing function that samples position over the time given
 * by duration, and reduced decides whether that time is zero instead. The answer is the fixed
 * value if one is set, else it is asked of the desktop.
 */
#include "HalvernApp/Style/Motion.h"

#include "HalvernApp/Platform/DesktopSettings.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QVariantAnimation>

#include <cmath>

namespace Motion {

namespace {

std::optional<bool> &fixed()
{
    static std::optional<bool> value;
    return value;
}

std::optional<qreal> kdeDurationFactor()
{
    const QString path = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (path.isEmpty())
        return std::nullopt;
    const QSettings globals(path, QSettings::IniFormat);
    bool ok = false;
    const qreal factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    return ok ? std::optional(factor) : std::nullopt;
}

bool readDesktop()
{
    if (QApplication::style()
        && QApplication::style()->styleHint(QStyle::SH_Widget_Animation_Duration) == 0)
        return true;
    // Asked of the desktop without waiting: until it answers, the interface animates.
    if (const std::optional<bool> animations = DesktopSettings::shared().animationsEnabled())
        return !*animations;
    // Read once per process, unlike the two sources above. The factor only switches motion off, at
    // 0 or below; 0.5 does not shorten a spring.
    static const std::optional<qreal> factor = kdeDurationFactor();
    if (factor)
        return *factor <= 0;
    return false;
}

struct Parameters
{
    int responseMs;
    int dampingPercent;
};

constexpr Parameters parametersOf(Spring spring)
{
    switch (spring) {
    case Spring::inspector: return {200, 85};
    case Spring::reading: return {400, 100};
    case Spring::list: return {500, 100};
    }
    return {200, 100};
}

int durationOf(int responseMs)
{
    // At rest, within a thousandth, after about one and a half periods for these dampings.
    return responseMs * 3 / 2;
}

// An easing curve takes a plain function: one per spring.
template<Spring which>
qreal easing(qreal progress)
{
    constexpr Parameters parameters = parametersOf(which);
    // At the end of its duration a spring is still slightly short, about 0.9992 for the reading
    // one, so the last step is made exactly 1.
    if (progress >= 1)
        return 1;
    const qreal seconds = progress * durationOf(parameters.responseMs) / 1000.0;
    return position(seconds, parameters.responseMs / 1000.0, parameters.dampingPercent / 100.0);
}

}

bool reduced()
{
    if (fixed())
        return *fixed();
    return readDesktop();
}

void setReduced(std::optional<bool> reduced)
{
    // An empty value hands the question back to the desktop.
    fixed() = reduced;
}

qreal position(qreal seconds, qreal response, qreal damping)
{
    const qreal omega = 2 * M_PI / response;
    // At a damping of 1 the damped frequency below would be 0 and used as a divisor, so this limit
    // has its own formula.
    if (damping >= 1)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const qreal decay = damping * omega;
    const qreal damped = omega * std::sqrt(1 - damping * damping);
    // Here the value can pass 1 before it settles: at 0.85 the inspector overshoots by about 0.6
    // percent near 0.19 s.
    return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

int duration(Spring spring)
{
    return durationOf(parametersOf(spring).responseMs);
}

QEasingCurve curve(Spring spring)
{
    QEasingCurve result;
    switch (spring) {
    case Spring::inspector: result.setCustomType(easing<Spring::inspector>); break;
    case Spring::reading: result.setCustomType(easing<Spring::reading>); break;
    case Spring::list: result.setCustomType(easing<Spring::list>); break;
    }
    return result;
}

void run(QVariantAnimation &animation, Spring spring)
{
    // start does nothing on a running animation, so without the stop a second run would not begin
    // again from the start value.
    animation.stop();
    animation.setEasingCurve(curve(spring));
    animation.setDuration(reduced() ? 0 : duration(spring));
    animation.start();
}

}
