/*
 * Answers chat requests through an Ollama server over HTTP and keeps track of whether one of its
 * installed models can chat. respond() wraps a request in a Job, posts it to the Worker on the
 * model's own thread and awaits the job's future, which the worker fulfils with an answer or a
 * failure. A look on that same thread lists the models, asks about them in turn until one can
 * chat, and hands the result to found(), whose state the callers read under m_lock. A failed chat
 * makes that state stale and asks for a new look. shutdown() takes the worker away under the same
 * lock before it stops the thread.
 */
#include "HalvernCore/Platform/OllamaLanguageModel.h"

#include "HalvernCore/Platform/OllamaExchange.h"
#include "HalvernCore/Support/Logging.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <deque>
#include <functional>

namespace {

// The most models whose details are asked for in one look.
constexpr qsizetype modelsLookedAt = 20;

// Failures travel as text rather than as exceptions, since they arise on the worker's thread;
// respond() turns a non-empty failure into a LanguageModelError for its caller.
struct Outcome
{
    LanguageModel::Answer answer;
    QString failure; // empty on success
};

// One chat request waiting or under way. Its caller always gets an outcome: one that is
// dropped unanswered (the app quitting) fails.
class Job
{
public:
    Job(QByteArray body, QList<LanguageModel::AnswerField> fields)
        : body(std::move(body))
        , fields(std::move(fields))
    {
        m_promise.start();
    }
    // Runs before m_promise is destroyed: a QPromise destroyed unfinished cancels its future,
    // which would leave respond() without an outcome to read. After a normal finish() this call
    // does nothing.
    ~Job() { finish(Outcome{{}, QStringLiteral("The request was cancelled as the app quits")}); }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    QFuture<Outcome> future() { return m_promise.future(); }

    void finish(Outcome outcome)
    {
        // Only the first outcome counts. The destructor always calls this again, and a second
        // result must not reach a finished promise.
        if (m_finished)
            return;
        m_finished = true;
        m_promise.addResult(std::move(outcome));
        m_promise.finish();
    }

    const QByteArray body;
    const QList<LanguageModel::AnswerField> fields;

private:
    QPromise<Outcome> m_promise;
    bool m_finished = false;
};

// What came back from one HTTP exchange.
struct Exchange
{
    int status = 0;
    QByteArray body;
    QString failure;        // empty when a whole reply came back
    bool serverGone = false; // nothing listens, or the connection broke
    bool tooLarge = false;
};

// Every model alive, for stopping them while the application still stands: a thread's
// network objects torn down after it are torn down without an event loop.
std::mutex livingLock;
// Guarded by livingLock. Models whose server address was refused have no thread and are not
// listed.
QList<OllamaLanguageModel *> living;

void stopEveryModel()
{
    // Held through the whole loop, so a model being destroyed waits in its destructor and no
    // pointer here dangles. shutdown() takes m_lock inside this lock, so code that holds m_lock
    // must not take livingLock.
    std::lock_guard locker(livingLock);
    for (OllamaLanguageModel *model : std::as_const(living))
        model->shutdown();
}

}

// Talks with the server on the model's thread: one chat at a time from a queue, and the
// looks at the server's models. Every reply it has sent is aborted when it stops.
class OllamaLanguageModel::Worker : public QObject
{
public:
    // Runs on the thread that creates the model. The network manager and the timer are children of
    // the worker, so moveToThread() carries them along; without the parent they would stay behind
    // on the creating thread.
    Worker(OllamaLanguageModel *model)
        : m_model(model)
        , m_network(new QNetworkAccessManager(this))
        , m_lookAgain(new QTimer(this))
    {
        // A proxy would carry the person's text off this computer.
        m_network->setProxy(QNetworkProxy::NoProxy);
        // A redirection could lead the posted text to another address, so a 3xx answer is reported
        // as a failure in send() instead.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // send() deletes each reply itself once its finished handler has run.
        m_network->setAutoDeleteReplies(false);
        m_lookAgain->setInterval(int(model->m_options.lookLifetime.count()));
        connect(m_lookAgain, &QTimer::timeout, this, [this] { look(); });
    }

    // respond() has already counted the job in m_requests when it arrives here, so every way a job
    // leaves the worker has to lower that count once.
    void enqueue(std::shared_ptr<Job> job)
    {
        if (m_stopping) {
            --m_model->m_requests;
            return; // the job fails as it goes
        }
        m_queue.push_back(std::move(job));
        next();
    }

    // One look at a time: a call during a running look is dropped, as the running one will report
    // through found() anyway. Every path through the callbacks must end in lookEnded(), or
    // m_looking stays set and no later look starts.
    void look()
    {
        if (m_looking || m_stopping)
            return;
        m_looking = true;
        send("/api/tags", std::nullopt, m_model->m_options.lookTimeout, [this](const Exchange &tags) {
            if (!tags.failure.isEmpty())
                return lookEnded(false, {}, tags.failure);
            if (tags.status != 200)
                return lookEnded(false, {}, httpFailure(tags));
            QStringList names;
            try {
                names = OllamaExchange::installedModels(tags.body);
            } catch (const LanguageModelError &error) {
                // Logged as the reason there is no model, once.
                return lookEnded(false, {}, error.description());
            }
            if (names.isEmpty())
                return lookEnded(false, {}, QStringLiteral("no model is installed on the model server"));
            checkModels(candidates(names), 0);
        });
    }

    void stop()
    {
        // Set before the aborts, because their callbacks run inside abort() and would otherwise
        // start the next chat or another look.
        m_stopping = true;
        m_lookAgain->stop();
        // A copy is walked because abort() emits finished before it returns, and that handler
        // removes the reply from m_replies.
        const QList<QNetworkReply *> underWay = m_replies;
        for (QNetworkReply *reply : underWay)
            reply->abort();
        // Only waiting jobs are left here; the one under way was failed and uncounted by the
        // callback of its aborted reply.
        while (!m_queue.empty()) {
            m_queue.pop_front(); // fails as it goes
            --m_model->m_requests;
        }
    }

private:
    // The named model first when it is installed; then every installed model in order.
    QStringList candidates(const QStringList &installed)
    {
        const QString wanted = m_model->m_options.model.trimmed();
        QStringList ordered = installed;
        m_named.clear();
        if (!wanted.isEmpty()) {
            // A name without a tag also matches its ":latest" form. With "a", "b" and "c:latest"
            // installed and "c" wanted, the two searches give -1 and 2, the larger is 2, and the
            // order becomes "c:latest", "a", "b". Both give -1 when neither form is installed.
            const QString withTag = wanted.contains(u':') ? wanted : wanted + QStringLiteral(":latest");
            const qsizetype found = std::max(installed.indexOf(wanted), installed.indexOf(withTag));
            if (found >= 0) {
                ordered.move(found, 0);
                m_named = ordered.first();
            } else {
                noteOnce(QStringLiteral("TALLOWIN_MODEL names %1, which is not installed").arg(wanted.left(100)));
            }
        }
        return ordered;
    }

    // Says why the named model is passed over, once until the reason changes.
    void noteOnce(const QString &note)
    {
        if (note == m_note)
            return;
        m_note = note;
        qCInfo(lcModel, "%s; the first installed model that can chat is used", qUtf8Printable(note));
    }

    // Asks about one model; its reply either ends the look or calls this again with the next
    // index. Indexes 0 to 19 are asked about, so with 25 models installed the look gives up at
    // index 20.
    void checkModels(QStringList names, qsizetype index)
    {
        if (index >= names.size() || index >= modelsLookedAt)
            return lookEnded(false, {}, QStringLiteral("no installed model can chat"));
        const QString name = names[index];
        send("/api/show", OllamaExchange::showRequest(name), m_model->m_options.lookTimeout,
             [this, names, index, name](const Exchange &show) {
                 // A failed exchange ends the whole look, since the next model would be asked of
                 // the same server. An HTTP error status only rules out this one model.
                 if (!show.failure.isEmpty())
                     return lookEnded(false, {}, show.failure);
                 // Details that cannot be read leave the model out, as one that cannot chat.
                 std::optional<bool> chats = false;
                 if (show.status == 200) {
                     try {
                         chats = OllamaExchange::canChat(show.body);
                     } catch (const LanguageModelError &) {
                     }
                 }
                 // A server too old to report capabilities is taken at its word that it chats.
                 if (!chats || *chats) {
                     // The named model works, so the note is forgotten and a later problem with it
                     // is logged again, even with the same words.
                     if (name == m_named)
                         m_note.clear();
                     return lookEnded(true, name, {});
                 }
                 if (name == m_named)
                     noteOnce(QStringLiteral("TALLOWIN_MODEL names %1, which cannot chat").arg(name));
                 checkModels(names, index + 1);
             });
    }

    void lookEnded(bool available, const QString &model, QString reason)
    {
        // Cleared before the check on stopping, so each look that began is also closed.
        m_looking = false;
        if (m_stopping)
            return;
        // Read after "No language model: ".
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        m_model->found(available, model, reason);
        // The timer repeats by itself, so the first look to end starts it and later ones, such as
        // those after a failed chat, leave its rhythm alone.
        if (!m_lookAgain->isActive())
            m_lookAgain->start();
    }

    // Starts the oldest waiting job unless one is under way. m_current marks the server as busy,
    // so the callback has to empty it before it calls this again.
    void next()
    {
        if (m_current || m_queue.empty() || m_stopping)
            return;
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        send("/api/chat", m_current->body, m_model->m_options.answerTimeout, [this](const Exchange &chat) {
            std::shared_ptr<Job> job = std::move(m_current);
            m_current.reset();
            Outcome outcome;
            if (!chat.failure.isEmpty()) {
                if (chat.tooLarge)
                    qCWarning(lcModel, "The model's reply was refused: it is larger than 1 MiB");
                outcome.failure = chat.failure;
            } else if (chat.status != 200) {
                outcome.failure = httpFailure(chat);
            } else {
                try {
                    outcome.answer = OllamaExchange::answerOf(chat.body, job->fields);
                } catch (const LanguageModelError &error) {
                    qCWarning(lcModel, "The model's reply was refused: %s", qUtf8Printable(error.description()));
                    outcome.failure = error.description();
                }
            }
            // Lowered before the job finishes, so a caller that wakes and asks again with
            // WhenBusy::skip is not turned away because of its own finished request.
            --m_model->m_requests;
            if (!outcome.failure.isEmpty() && !m_stopping) {
                // The state is brought up to date before the caller hears of the failure, so a
                // caller that checks isAvailable() next sees a server that has gone as gone.
                m_model->requestFailed(chat.serverGone);
                look();
            }
            job->finish(std::move(outcome));
            next();
        });
    }

    static QString httpFailure(const Exchange &exchange)
    {
        const QString said = OllamaExchange::errorOf(exchange.body);
        return said.isEmpty() ? QStringLiteral("The model server answered HTTP %1").arg(exchange.status)
                              : QStringLiteral("The model server answered HTTP %1: %2").arg(exchange.status).arg(said);
    }

    // One request, GET without a body; the reply is read to its end within the time given
    // and the size bound, and handed to done on this thread.
    void send(const char *path, std::optional<QByteArray> body, std::chrono::milliseconds timeout,
              std::function<void(const Exchange &)> done)
    {
        // The worker exists only when the address has a URL, so the dereference holds. The API
        // path is added to the URL's own path and does not replace it.
        QUrl url = *m_model->m_address.url;
        url.setPath(url.path() + QLatin1String(path));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        QNetworkReply *reply = body ? m_network->post(request, *body) : m_network->get(request);
        m_replies.append(reply);

        struct Reading
        {
            QByteArray body;
            bool tooLarge = false;
            bool timedOut = false;
        };
        auto reading = std::make_shared<Reading>();
        const auto refuseLarge = [reply, reading] {
            // Set before abort(), which runs the finished handler at once; that handler reads the
            // flag to tell this abort from a broken connection.
            reading->tooLarge = true;
            reply->abort();
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseLarge] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > OllamaExchange::maximumReplySize)
                refuseLarge();
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, reading, refuseLarge] {
            if (reading->tooLarge)
                return;
            // Reads at most one byte past the bound, which is enough to tell a reply of exactly
            // the allowed size, which passes, from a larger one, while memory stays bounded
            // whatever the server sends.
            reading->body += reply->read(OllamaExchange::maximumReplySize + 1 - reading->body.size());
            if (reading->body.size() > OllamaExchange::maximumReplySize)
                refuseLarge();
        });
        // The bound is on the whole exchange: a server that trickles bytes for ever is cut
        // off as surely as one that says nothing.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, [reply, reading] {
            reading->timedOut = true;
            reply->abort();
        });
        // The timer is a child of the reply and goes with it. By default a chat gets 120,000 ms
        // and each request of a look 1,000 ms.
        deadline->start(int(timeout.count()));

        connect(reply, &QNetworkReply::finished, this, [this, reply, reading, timeout, done = std::move(done)] {
            m_replies.removeOne(reply);
            reply->deleteLater();
            Exchange exchange;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Qt's error codes from 1 to 199 are connection and proxy errors. An HTTP error has a
            // higher one, 203 for a 404 for example, so it falls through to the last branch and is
            // judged by its status.
            const QNetworkReply::NetworkError error = reply->error();
            // Takes up bytes that arrived with the end of the reply. An aborted reply is left
            // alone, as its body is not used.
            if (!reading->tooLarge && !reading->timedOut && reply->isOpen())
                reading->body += reply->read(OllamaExchange::maximumReplySize + 1 - reading->body.size());
            // The causes this class sets itself are tested first. An abort reports
            // OperationCanceledError, code 5, and would otherwise be taken for a server that
            // cannot be reached.
            if (m_stopping) {
                exchange.failure = QStringLiteral("The request was cancelled as the app quits");
            } else if (reading->tooLarge || reading->body.size() > OllamaExchange::maximumReplySize) {
                exchange.tooLarge = true;
                exchange.failure = QStringLiteral("The model server's reply is larger than 1 MiB");
            } else if (reading->timedOut) {
                exchange.failure = QStringLiteral("The model server did not answer within %1 s")
                                       .arg(double(timeout.count()) / 1000.0);
            } else if ((int(error) > 0 && int(error) < 200) || !status.isValid()) {
                exchange.failure = QStringLiteral("The model server at %1 cannot be reached: %2")
                                       .arg(m_model->m_address.shown(), reply->errorString());
                // Set in this branch alone: a timeout, an oversized reply or an HTTP error leaves
                // the model available until the next look decides.
                exchange.serverGone = true;
            } else if (status.toInt() >= 300 && status.toInt() < 400) {
                exchange.failure = QStringLiteral("The model server answered HTTP %1, a redirection, which is not "
                                                  "followed")
                                       .arg(status.toInt());
            } else {
                exchange.status = status.toInt();
                exchange.body = std::move(reading->body);
            }
            // Runs last, after the reply has left m_replies, because it may send the next request
            // from here.
            done(exchange);
        });
    }

    OllamaLanguageModel *m_model;
    QNetworkAccessManager *m_network;
    QTimer *m_lookAgain;
    QList<QNetworkReply *> m_replies;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::shared_ptr<Job> m_current;
    QString m_note;  // the last note on TALLOWIN_MODEL logged
    QString m_named; // the model TALLOWIN_MODEL names, when installed
    bool m_looking = false;
    bool m_stopping = false;
};

OllamaLanguageModel::Options OllamaLanguageModel::Options::fromEnvironment()
{
    Options options;
    options.host = qEnvironmentVariable("OLLAMA_HOST");
    options.model = qEnvironmentVariable("TALLOWIN_MODEL");
    return options;
}

OllamaLanguageModel::OllamaLanguageModel(Options options)
    : m_options(std::move(options))
    , m_address(OllamaAddress::fromHost(m_options.host))
{
    m_state.server = m_address.url;
    if (!m_address.url) {
        // Counts as looked at, so respond() gives the refusal as its reason. With no worker,
        // lookSoon() returns early and nothing is contacted.
        m_state.looked = true;
        m_state.reason = m_address.refusal;
        qCWarning(lcModel, "No language model: %s", qUtf8Printable(m_address.refusal));
        return;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("com.halvern.model"));
    // Built without a parent, as moveToThread() refuses an object that has one. No look starts
    // here: the first comes with the first isAvailable(), and until it ends respond() throws.
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    if (QCoreApplication *application = QCoreApplication::instance()) {
        m_quitWatch = std::make_unique<QObject>();
        // The direct connection stops the model while the signal is still being emitted;
        // m_quitWatch is the context object, so destroying it ends the connection.
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_quitWatch.get(), [this] { shutdown(); },
                         Qt::DirectConnection);
        static std::once_flag stopping;
        // Registered once for all models. It runs as the application object is destroyed and so
        // also covers an application that ends without emitting aboutToQuit.
        std::call_once(stopping, [] { qAddPostRoutine(stopEveryModel); });
    }
    std::lock_guard locker(livingLock);
    living.append(this);
}

OllamaLanguageModel::~OllamaLanguageModel()
{
    {
        // Off the list first, so stopEveryModel() cannot pick up a model that is being destroyed.
        // The lock is released before shutdown(), which may block.
        std::lock_guard locker(livingLock);
        living.removeOne(this);
    }
    shutdown();
}

void OllamaLanguageModel::shutdown()
{
    Worker *worker = nullptr;
    {
        // Past this point nothing more is posted to the worker.
        std::lock_guard locker(m_lock);
        // The exchange comes first, so m_stopped is set even for a model without a thread. Only
        // the first caller goes on; later ones return at once.
        if (m_stopped.exchange(true) || !m_thread)
            return;
        worker = std::exchange(m_worker, nullptr);
    }
    m_quitWatch.reset();
    // Called with m_lock released: the worker may be inside found() or requestFailed(), which need
    // that lock, and a blocking call made while holding it would deadlock. On the model's own
    // thread a blocking call would wait for itself, so there it runs directly. The worker is
    // deleted on the thread its network objects belong to.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->stop();
            delete worker;
        },
        QThread::currentThread() == m_thread.get() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool OllamaLanguageModel::isAvailable() const
{
    // Before the lock is taken, since lookSoon() takes the same non-recursive mutex. The look only
    // gets posted, so this call returns what the previous one found.
    lookSoon();
    std::lock_guard locker(m_lock);
    return m_state.available;
}

OllamaLanguageModel::State OllamaLanguageModel::state() const
{
    std::lock_guard locker(m_lock);
    return m_state;
}

void OllamaLanguageModel::lookSoon() const
{
    // Held until the look is posted, so shutdown() cannot take the worker away between the check
    // and the call.
    std::lock_guard locker(m_lock);
    if (!m_worker || m_lookAsked)
        return;
    // With the default lifetime of 60 s, a look that ended 59 s ago still serves and one that
    // ended 61 s ago is repeated.
    if (m_state.looked && std::chrono::steady_clock::now() - m_lookedAt < m_options.lookLifetime)
        return;
    // Keeps many calls in a row from posting a look each; found() clears it when a look ends.
    m_lookAsked = true;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->look(); }, Qt::QueuedConnection);
}

void OllamaLanguageModel::found(bool available, const QString &model, const QString &reason)
{
    bool changed = false;
    {
        std::lock_guard locker(m_lock);
        // The first result is logged even when it is "no model", which equals the initial state.
        // After that only a difference is logged, so the regular looks stay silent while nothing
        // changes.
        const bool first = !m_state.looked;
        changed = m_state.available != available;
        if (first || changed || m_state.model != model || m_state.reason != reason) {
            if (available)
                qCInfo(lcModel, "Language model: %s on the model server at %s", qUtf8Printable(model),
                       qUtf8Printable(m_address.shown()));
            else
                qCInfo(lcModel, "No language model: %s", qUtf8Printable(reason));
        }
        m_state.looked = true;
        m_state.available = available;
        m_state.model = model;
        m_state.reason = reason;
        m_lookedAt = std::chrono::steady_clock::now();
        m_lookAsked = false;
    }
    // Outside the lock, so whatever this call reaches may ask isAvailable() or state() without a
    // deadlock. It runs on the model's thread, and a first look that finds no model does not
    // trigger it.
    if (changed)
        availabilityChanged(available);
}

void OllamaLanguageModel::requestFailed(bool serverGone)
{
    bool changed = false;
    {
        std::lock_guard locker(m_lock);
        // What was found no longer holds; the worker looks again at once.
        m_lookedAt = {};
        // Only the step from available to gone is announced; if the server is back by the next
        // look, found() announces that in turn.
        if (serverGone && m_state.available) {
            m_state.available = false;
            m_state.reason = QStringLiteral("the model server at %1 went away").arg(m_address.shown());
            changed = true;
        }
    }
    if (changed)
        availabilityChanged(false);
}

QCoro::Task<LanguageModel::Answer> OllamaLanguageModel::respond(Request request)
{
    QFuture<Outcome> answered;
    {
        // One lock covers the checks, the count and the post. An available model that is not
        // stopped still has its worker, and two skipping requests cannot both see a count of zero.
        std::lock_guard locker(m_lock);
        if (m_stopped)
            throw LanguageModelError(QStringLiteral("The request was cancelled as the app quits"));
        if (!m_state.available) {
            throw LanguageModelError(m_state.looked ? QStringLiteral("No language model: %1").arg(m_state.reason)
                                                    : QStringLiteral("The model server has not been looked at yet"));
        }
        // The document pass asks one document after another and waits its turn; a label
        // suggestion is not worth a queue behind it.
        if (request.whenBusy == WhenBusy::skip && m_requests.load() > 0)
            throw LanguageModelError(QStringLiteral("The model is answering another request"));
        // The body is built now with the current model's name, so a job that waits in the queue
        // keeps that model even if a later look settles on another.
        auto job = std::make_shared<Job>(OllamaExchange::chatRequest(m_state.model, request), request.fields);
        answered = job->future();
        // Counted before the post, so the worker cannot lower the count first and a request still
        // on its way to the queue already makes the model busy.
        ++m_requests;
        Worker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker, job = std::move(job)]() mutable { worker->enqueue(std::move(job)); }, Qt::QueuedConnection);
    }
    // The lock's scope has ended: a mutex held across the suspension would block the worker, which
    // needs it to report a failure.
    const Outcome outcome = co_await answered;
    if (!outcome.failure.isEmpty())
        throw LanguageModelError(outcome.failure);
    Answer answer = outcome.answer;
    co_return answer;
}
