/*
 * Passes the request on to the one shared engine.
 */
#include "HalvernApp/Settings/WatchRestart.h"

#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"

void restartWatching()
{
    HalvernCoreEngine::shared().restartWatching();
}
