#include "HalvernApp/Settings/WatchRestart.h"

#include "HalvernCore/Services/HalvernCoreEngine.h"

void restartWatching()
{
    HalvernCoreEngine::shared().restartWatching();
}
