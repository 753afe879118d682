#pragma once

// The on-device language model: a question made of fixed instructions, a prompt and the
// fields of a structured answer, answered with one text per field. The platform's model is
// FoundationModels' system model on macOS; Linux offers no such service, so there the
// model reports itself unavailable and every request fails. Document reading and
// screenshot labelling reach the model only through this interface; tests set a fake.

#include "Support/Errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class LanguageModel
{
public:
    // One field of the structured answer (a generated property of the answer type).
    struct AnswerField
    {
        QString name;
        QString description; // shown to the model; empty for none
        QStringList choices; // the values the answer is held to, in order; empty for free text
    };

    enum class Sampling {
        standard, // the model's default sampling
        greedy,   // always the likeliest next token
    };

    struct Request
    {
        QString instructions;
        QString prompt;
        QList<AnswerField> fields;
        Sampling sampling = Sampling::standard;
    };

    // The answered text of every field, by field name.
    using Answer = QHash<QString, QString>;

    virtual ~LanguageModel() = default;

    virtual bool isAvailable() const = 0;
    // One request in a fresh session: nothing carries over between requests. Throws
    // LanguageModelError when the model cannot answer.
    virtual QCoro::Task<Answer> respond(Request request) = 0;

    // The model the app uses: the platform's, unless another was set.
    static std::shared_ptr<LanguageModel> shared();
    // Replaces the shared model (tests set a fake); none restores the platform's.
    static void setShared(std::shared_ptr<LanguageModel> model);
};

// A request the model could not answer: refused, too long, cancelled, or no model at all.
class LanguageModelError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

// The platform's model. Linux has no on-device language model service.
class SystemLanguageModel : public LanguageModel
{
public:
    bool isAvailable() const override;
    QCoro::Task<Answer> respond(Request request) override;
};
