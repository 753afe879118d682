#include "WatchRestart.h"

#include "Services/HalvernCoreEngine.h"

void restartWatching()
{
    HalvernCoreEngine::shared().restartWatching();
}
