#include "HalvernCore/Platform/HttpClient.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cstring>
#include <memory>

namespace {

constexpr int maximumRedirects = 10;

// A request body that can be read only once. Qt sends a request again, unasked, when its
// connection closes before any reply came; for a POST that could make a second page or
// issue at the service. A body that cannot be rewound turns that into a failure instead.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_position; }
    bool atEnd() const override { return m_position >= m_bytes.size(); }
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, bytesAvailable());
        std::memcpy(data, m_bytes.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
};

enum class Method { post, get };

struct Exchange
{
    int status = 0;
    QByteArray body;
    QByteArray location;
};

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isSameOrigin(const QUrl &first, const QUrl &second)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; };
    return first.scheme() == second.scheme() && first.host() == second.host()
        && first.port(defaultPort(first)) == second.port(defaultPort(second));
}

// Errors Qt reports for a reply that never arrived whole: the network and proxy layers,
// and the protocol failures. The others only restate the reply's own status. Qt also
// reports a redirect or an authentication challenge as "cannot re-send" when the body may
// not be sent twice; that reply did arrive.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    const int code = error;
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure;
}

QNetworkRequest makeRequest(const QUrl &url, const HttpRequest &request, Method method,
                            const HttpClient::Options &options)
{
    QNetworkRequest made(url);
    for (const auto &[name, value] : request.headers) {
        if (method == Method::get && name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        made.setRawHeader(name, value);
    }
    if (method == Method::post) {
        made.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        made.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }
    made.setTransferTimeout(int(options.transferTimeout.count()));
    // Redirects are followed here, where their origin is checked, not by Qt.
    made.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Nothing of one call may reach another: no cookies, no remembered credentials.
    made.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    made.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    made.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!options.additionalAuthorities.isEmpty())
        tls.addCaCertificates(options.additionalAuthorities);
    made.setSslConfiguration(tls);
    return made;
}

Exchange exchange(QNetworkAccessManager &manager, const QUrl &url, const HttpRequest &request, Method method,
                  const HttpClient::Options &options)
{
    // Declared before the reply, which the handlers below touch until it is gone.
    QByteArray body;
    bool tooLarge = false;
    OneShotBody upload(method == Method::post ? request.body : QByteArray());
    const QNetworkRequest made = makeRequest(url, request, method, options);
    std::unique_ptr<QNetworkReply> reply(method == Method::post ? manager.post(made, &upload) : manager.get(made));

    const auto refuseLargeReply = [&] {
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > HttpClient::maximumReplySize)
            refuseLargeReply();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        if (tooLarge)
            return;
        body += reply->readAll();
        if (body.size() > HttpClient::maximumReplySize)
            refuseLargeReply();
    });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    if (tooLarge)
        throw IntegrationTransportError(QNetworkReply::UnknownContentError,
                                        QStringLiteral("The reply is larger than 8 MiB"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(reply->error()) || !status.isValid())
        throw IntegrationTransportError(reply->error(), reply->errorString());
    body += reply->readAll();
    return Exchange{status.toInt(), body, reply->rawHeader("Location")};
}

}

HttpClient::HttpClient()
    : HttpClient(Options{})
{
}

HttpClient::HttpClient(Options options)
    : m_options(std::move(options))
{
}

HttpClient::~HttpClient() = default;

HttpReply HttpClient::post(const HttpRequest &request) const
{
    // A manager of its own per call: the calling pool thread runs its event loop only here.
    QNetworkAccessManager manager;
    QUrl url = request.url;
    Method method = Method::post;
    for (int redirects = 0;; ++redirects) {
        const Exchange reply = exchange(manager, url, request, method, m_options);
        const bool isRedirection = reply.status >= 300 && reply.status < 400;
        if (!isRedirection)
            return HttpReply{reply.status, reply.body};
        // A redirection we do not follow (a choice of pages, "not modified", a proxy, or no
        // Location) delivered nothing the caller asked for: it is no success below 400.
        if (!isRedirectStatus(reply.status) || reply.location.isEmpty())
            throw IntegrationTransportError(QNetworkReply::ProtocolFailure,
                                            QStringLiteral("HTTP %1 redirection not followed").arg(reply.status));

        const QUrl target = url.resolved(QUrl::fromEncoded(reply.location));
        // A redirect elsewhere would carry the credentials to a server the person never named.
        if (!target.isValid() || !isSameOrigin(target, request.url))
            throw IntegrationTransportError(QNetworkReply::InsecureRedirectError,
                                            QStringLiteral("Redirect to another origin not followed"));
        if (redirects == maximumRedirects)
            throw IntegrationTransportError(QNetworkReply::TooManyRedirectsError,
                                            QStringLiteral("Too many redirects"));
        url = target;
        // 307 and 308 repeat the request as it was; the older ones ask for the page instead.
        if (reply.status != 307 && reply.status != 308)
            method = Method::get;
    }
}
