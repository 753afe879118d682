#pragma once

// How the interface moves: whether the desktop asks for reduced motion, and the spring the
// views move with. Reduced motion is read from, in order: the style's widget animation
// duration (zero on desktops whose platform theme turns animations off), the desktop's
// enable-animations (DesktopSettings: the portal, else gsettings, read without waiting and
// followed while the app runs), and KDE's AnimationDurationFactor in kdeglobals. Main thread.

#include <QEasingCurve>

#include <optional>

class QVariantAnimation;

namespace Motion {

bool reduced();
// Tests fix the answer; none reads the desktop again.
void setReduced(std::optional<bool> reduced);

// The springs the views move with: response (the period, in seconds) and damping fraction.
enum class Spring {
    inspector, // 0.2 s, 0.85: the inspector column
    reading, // 0.4 s, 1.0: the welcome reading's counter
    list, // 0.5 s, 1.0: the welcome reading's list
};
// The spring as an easing curve over its duration.
QEasingCurve curve(Spring spring);
// Milliseconds until the spring has come to rest.
int duration(Spring spring);
// The spring's position (0 at rest before, 1 at rest after) at a time in seconds.
qreal position(qreal seconds, qreal response, qreal damping);

// Sets up the animation with the spring and runs it from its start to its end value, or
// with reduced motion jumps to the end value at once (the animation still finishes, so
// what follows it runs).
void run(QVariantAnimation &animation, Spring spring);


}
