#pragma once

// The one way the exporters reach a web service: a single POST, sent and read to its end
// on the calling thread, which may be any thread. It follows redirects only within the
// same origin, keeps no cookies, always verifies the server's certificate and refuses a
// reply body larger than 8 MiB. The exporters take it as a seam, so tests can hand in a
// client that trusts a test certificate or one that gives replies no server could.

#include "HalvernCore/Support/Errors.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <optional>

struct HttpRequest
{
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // sent in this order
    QByteArray body;
};

struct HttpReply
{
    std::optional<int> statusCode; // absent: what came back was not an HTTP reply
    QByteArray body;
};

// The request did not reach the service or its reply did not come back whole: no
// connection, a time-out, a refused certificate, a redirect not followed, a reply too large.
// Carries Qt's error code and text.
class IntegrationTransportError : public HalvernError
{
public:
    IntegrationTransportError(int code, QString text)
        : HalvernError(std::move(text))
        , m_code(code)
    {
    }

    int code() const { return m_code; } // a QNetworkReply::NetworkError
    QString text() const { return description(); }

private:
    int m_code;
};

class HttpClient
{
public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{60'000};
    static constexpr qint64 maximumReplySize = 8 * 1024 * 1024;

    struct Options
    {
        // How long the transfer may stand still before it is given up.
        std::chrono::milliseconds transferTimeout = defaultTransferTimeout;
        // Trusted beside the system's authorities; only tests name any.
        QList<QSslCertificate> additionalAuthorities;
    };

    HttpClient();
    explicit HttpClient(Options options);
    virtual ~HttpClient();

    // Sends the request and waits for the whole reply. Any status outside 300-399 is a
    // reply; throws IntegrationTransportError when none came back, and for a redirection
    // it does not follow (its message names the status).
    virtual HttpReply post(const HttpRequest &request) const;

private:
    Options m_options;
};
