#pragma once

// A language model scripted by the test: available or not, answering with the texts set
// or failing with an error. It keeps every request it was given.

#include "Platform/LanguageModel.h"

#include <optional>

class FakeLanguageModel : public LanguageModel
{
public:
    bool available = true;
    // The answer to every request; none makes each request fail with the failure text.
    std::optional<Answer> answer;
    QString failure = QStringLiteral("The model declined to answer.");
    QList<Request> requests;

    bool isAvailable() const override { return available; }

    QCoro::Task<Answer> respond(Request request) override
    {
        requests.append(request);
        if (!answer)
            throw LanguageModelError(failure);
        co_return *answer;
    }
};
