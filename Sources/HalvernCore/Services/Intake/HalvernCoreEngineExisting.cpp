// The engine's pass over the images that already lie in the watched folders.

#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"

QCoro::Task<qint64> HalvernCoreEngine::processExistingScreenshots()
{
    auto passing = ProcessingPipeline::shared().processExisting();
    co_return co_await std::move(passing);
}
