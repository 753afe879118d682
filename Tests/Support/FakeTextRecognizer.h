#pragma once

#include "HalvernCore/Platform/TextRecognizer.h"

#include <atomic>
#include <functional>

// Reports the lines it was given whatever the picture, or fails when told to; counts the
// pictures it was shown. Set it up before recognition starts.
class FakeTextRecognizer : public TextRecognizer
{
public:
    QList<Line> lines;
    bool fails = false;
    std::atomic<int> calls = 0;
    std::function<void()> whileRecognising; // runs inside each call, before it answers

    std::optional<QList<Line>> recognizeText(QImage, const Request &) override
    {
        ++calls;
        if (whileRecognising)
            whileRecognising();
        if (fails)
            throw TextRecognizerError(QStringLiteral("The recogniser could not start."));
        return lines;
    }
};
