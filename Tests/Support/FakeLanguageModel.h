#pragma once

// A language model scripted by the test: available or not, answering with the texts set
// or failing with an error. It keeps every request it was given.

#include "HalvernCore/Platform/LanguageModel.h"

#include <exception>
#include <optional>

class FakeLanguageModel : public LanguageModel
{
public:
    bool available = true;
    // The answer to every request; none makes each request fail with the failure text.
    std::optional<Answer> answer;
    QString failure = QStringLiteral("The model declined to answer.");
    // When set, what every request throws instead, whatever the answer.
    std::exception_ptr thrown;
    QList<Request> requests;

    bool isAvailable() const override { return available; }

    // As a model whose server came or went: tells the observers.
    void becomeAvailable(bool value)
    {
        available = value;
        availabilityChanged(value);
    }

    QCoro::Task<Answer> respond(Request request) override
    {
        requests.append(request);
        if (thrown)
            std::rethrow_exception(thrown);
        if (!answer)
            throw LanguageModelError(failure);
        // QCoro 0.8's co_return moves from a non-const lvalue: hand it a copy, or the
        // scripted answer is empty from the second request on.
        Answer copy = *answer;
        co_return copy;
    }
};
