#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>

class QObject;
class QThread;
class QTcpServer;

// A small HTTP/1.1 server on 127.0.0.1 for the exporters' tests, on a thread of its own so
// that a client blocking on any thread still gets its answer. It records every request as
// it came (method, path, headers in order, raw body) and answers from a script: replies in
// the order queued, then the default one. In https mode it shows a certificate that only
// testAuthority() vouches for.
class FakeHttpServer
{
public:
    enum class Mode { http, https };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
        QByteArray body;

        // The value of the first header of that name, compared without case.
        QByteArray header(const QByteArray &name) const;
        // The names of the headers, in the order they came.
        QList<QByteArray> headerNames() const;
        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    };

    struct Reply
    {
        enum class Action {
            answer, // the status, headers and body below
            stall,  // reads the request and never answers
            close,  // reads the request and closes the connection without a word
        };

        Action action = Action::answer;
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        bool announceLength = true; // false: no Content-Length, the body ends with the connection
        int afterRequests = 0;      // answered only once the server has had this many requests

        static Reply json(int status, const QByteArray &body);
        static Reply redirect(int status, const QUrl &location);
        static Reply stalled();
        static Reply closed();
    };

    explicit FakeHttpServer(Mode mode = Mode::http);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // "http://127.0.0.1:<port>" (or https).
    QUrl url() const;
    QUrl url(const QString &path) const;

    void enqueue(const Reply &reply);
    void setDefaultReply(const Reply &reply);
    // Answers each request the script does not, in place of the default reply.
    void setResponder(std::function<Reply(const Request &)> responder);
    QList<Request> requests() const;

    // The authority that signed the https mode's certificate.
    static QList<QSslCertificate> testAuthority();

private:
    struct Connection;

    void start(Mode mode);
    void accept(QTcpServer *server);
    void serve(Connection &connection);
    Reply nextReply(const Request &request);
    void sendHeldReplies();

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives in m_thread
    QTcpServer *m_server = nullptr;
    QUrl m_url;

    mutable QMutex m_mutex;
    std::deque<Reply> m_script;
    Reply m_defaultReply = Reply::json(200, "{}");
    std::function<Reply(const Request &)> m_responder;
    QList<Request> m_requests;

    struct HeldReply
    {
        int afterRequests;
        std::function<void()> send;
    };
    QList<HeldReply> m_held; // touched only on m_thread
};
