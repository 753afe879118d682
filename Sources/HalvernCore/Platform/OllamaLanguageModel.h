#pragma once

// The language model on Linux: a local Ollama server on this computer, reached over its HTTP
// API on the loopback interface. Where no server runs, or none of its models can chat, the
// model is unavailable and says so once in the log; nothing is downloaded and nothing leaves
// the computer. All talk with the server happens on one thread of the model's own
// ("com.halvern.model"), one answer at a time; isAvailable() answers at once from what the
// last look at the server found (looked at again every minute and after a failed request).

#include "HalvernCore/Platform/LanguageModel.h"
#include "HalvernCore/Platform/OllamaAddress.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class QObject;
class QThread;

class OllamaLanguageModel : public LanguageModel
{
public:
    struct Options
    {
        QString host;  // OLLAMA_HOST: "host", "host:port" or a URL; empty for 127.0.0.1:11434
        QString model; // TALLOWIN_MODEL: the installed model to use; empty for the first that can chat
        // A CPU model loads for seconds and reads a prompt of 2,000 characters in tens more;
        // two minutes lets a slow computer answer while a server that hangs frees the queue.
        std::chrono::milliseconds answerTimeout{120'000};
        // A server on this computer lists its models in milliseconds.
        std::chrono::milliseconds lookTimeout{1'000};
        // How long what was found about the server is taken as true.
        std::chrono::milliseconds lookLifetime{60'000};

        static Options fromEnvironment();
    };

    // What the model last found out about its server.
    struct State
    {
        std::optional<QUrl> server; // none: OLLAMA_HOST was refused, nothing is ever contacted
        bool looked = false;        // whether the server has been looked at yet
        bool available = false;
        QString model;  // the model asked, when available
        QString reason; // why there is no model, when not
    };

    explicit OllamaLanguageModel(Options options);
    ~OllamaLanguageModel() override;
    OllamaLanguageModel(const OllamaLanguageModel &) = delete;
    OllamaLanguageModel &operator=(const OllamaLanguageModel &) = delete;

    bool isAvailable() const override;
    QCoro::Task<Answer> respond(Request request) override;

    State state() const;
    // Fails the request under way and every waiting one, and stops the model's thread;
    // later requests fail at once. Called when the app quits; returns within a second.
    void shutdown();

private:
    class Worker;
    friend class Worker;

    void lookSoon() const;
    void found(bool available, const QString &model, const QString &reason);
    void requestFailed(bool serverGone);

    const Options m_options;
    const OllamaAddress m_address;

    mutable std::mutex m_lock;
    State m_state;
    std::chrono::steady_clock::time_point m_lookedAt;
    mutable bool m_lookAsked = false;
    std::atomic<int> m_requests{0}; // waiting or under way
    std::atomic<bool> m_stopped{false};

    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr; // lives on m_thread
    std::unique_ptr<QObject> m_quitWatch;
};
