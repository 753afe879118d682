#pragma once

// The on-device language model: a question made of fixed instructions, a prompt and the
// fields of a structured answer, answered with one text per field. On Linux the model is a
// local model server on this computer (OllamaLanguageModel); where none runs, the model
// reports itself unavailable and every request fails. Document reading and screenshot
// labelling reach the model only through this interface; tests set a fake.

#include "HalvernCore/Support/Errors.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>

class QObject;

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

    // What a request does when the model is already answering another.
    enum class WhenBusy {
        wait, // waits its turn
        skip, // fails at once: the caller goes on without an answer
    };

    struct Request
    {
        QString instructions;
        QString prompt;
        QList<AnswerField> fields;
        Sampling sampling = Sampling::standard;
        WhenBusy whenBusy = WhenBusy::wait;
    };

    // The answered text of every field, by field name.
    using Answer = QHash<QString, QString>;

    virtual ~LanguageModel() = default;

    // Never waits: a model that must ask a server answers from what it last found.
    virtual bool isAvailable() const = 0;
    // One request in a fresh session: nothing carries over between requests. Throws
    // LanguageModelError when the model cannot answer.
    virtual QCoro::Task<Answer> respond(Request request) = 0;

    // Calls handler on context's thread, queued, each time isAvailable() changes its answer;
    // the observation ends with context.
    void observeAvailability(QObject *context, std::function<void(bool available)> handler);

    // The model the app uses: the platform's, unless another was set.
    static std::shared_ptr<LanguageModel> shared();
    // Replaces the shared model (tests set a fake); none restores the platform's.
    static void setShared(std::shared_ptr<LanguageModel> model);

protected:
    // Tells the observers; any thread.
    void availabilityChanged(bool available);

private:
    struct Observer
    {
        QPointer<QObject> context;
        std::function<void(bool)> handler;
    };
    std::mutex m_observersLock;
    QList<Observer> m_observers;
};

// A request the model could not answer: refused, too long, cancelled, or no model at all.
class LanguageModelError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};
