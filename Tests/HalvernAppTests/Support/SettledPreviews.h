#pragma once

// Waits, once every test of the program has run, for the thumbnails still being decoded on
// the preview pool: a request that outlives the application crashes the process on its
// way out. Include it in a test file whose views load thumbnails.

#include "HalvernApp/Previews/PictureDecoding.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace SettledPreviews {

class Environment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        for (int round = 0; round < 3; ++round) {
            PictureDecoding::pool().waitForDone();
            QCoreApplication::processEvents();
        }
    }
};

inline const auto *const registered = ::testing::AddGlobalTestEnvironment(new Environment);

}
