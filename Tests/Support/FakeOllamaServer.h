#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <optional>

class QObject;
class QTcpServer;
class QTcpSocket;
class QThread;

// A local stand-in for an Ollama server on 127.0.0.1, on a thread of its own. It lists the
// models it is given at GET /api/tags, reports their capabilities at POST /api/show, answers
// POST /api/chat from a script, and records every request as it came.
class FakeOllamaServer
{
public:
    struct Model
    {
        QString name;
        // None: the server reports no capabilities, as servers did before they had them.
        std::optional<QStringList> capabilities = QStringList{QStringLiteral("completion")};
    };

    struct Reply
    {
        enum class Action {
            answer,  // the status and body below
            stall,   // reads the request and never answers
            trickle, // starts a reply and sends a byte every few milliseconds, for ever
        };

        Action action = Action::answer;
        int status = 200;
        QByteArray body;
        bool announceLength = true; // false: no Content-Length, the body ends with the connection
        std::chrono::milliseconds delay{0};

        static Reply json(int status, const QByteArray &body);
        // A chat reply whose message content is the text given.
        static Reply chat(const QString &content);
        // A chat reply whose content is the JSON text of the fields.
        static Reply answer(const QJsonObject &fields);
        static Reply stalled();
        static Reply trickling();
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;

        QJsonObject json() const;
    };

    FakeOllamaServer();
    ~FakeOllamaServer();
    FakeOllamaServer(const FakeOllamaServer &) = delete;
    FakeOllamaServer &operator=(const FakeOllamaServer &) = delete;

    // "127.0.0.1:<port>", as OLLAMA_HOST names it.
    QString host() const;

    void setModels(const QList<Model> &models);
    // What every chat request gets once the queued replies are used up.
    void setChatReply(const Reply &reply);
    void enqueueChatReply(const Reply &reply);
    // Replaces the model list's reply.
    void setTagsReply(const Reply &reply);
    QList<Request> requests() const;
    QList<Request> requests(const QByteArray &path) const;
    // Stops listening and drops every connection: the server is gone.
    void stop();

private:
    void start();
    void accept();
    void serve(QTcpSocket *socket, QByteArray &buffer);
    Reply replyTo(const Request &request);
    static void send(QTcpSocket *socket, const Reply &reply);

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives in m_thread
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;

    mutable QMutex m_mutex;
    QList<Model> m_models;
    std::deque<Reply> m_chatScript;
    Reply m_chatReply = Reply::json(500, R"({"error":"no answer scripted"})");
    std::optional<Reply> m_tagsReply;
    QList<Request> m_requests;
};
