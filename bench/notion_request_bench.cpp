// Building and handing over one Notion page for a record with 10 MB of recognised text,
// beside the same for a record with 20 KB, both through a client that answers at once, in
// the same run. The cut reads no further than its limit, so the two should take about as
// long. Target: under 50 ms for the large record.

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/HttpClient.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Platform/CredentialStore.h"
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int rounds = 20;

class AnsweringClient : public HttpClient
{
public:
    HttpReply post(const HttpRequest &) const override { return HttpReply{200, R"({"id":"page"})"}; }
};

// Credentials kept in memory, so the bench never reaches the person's keychain.
class MemoryCredentials : public CredentialStore
{
public:
    std::optional<QString> read(const QString &name) override
    {
        return m_items.contains(name) ? std::optional(m_items.value(name)) : std::nullopt;
    }
    void write(const QString &name, const QString &secret) override { m_items.insert(name, secret); }
    void remove(const QString &name) override { m_items.remove(name); }

private:
    QHash<QString, QString> m_items;
};

double fastestMilliseconds(IntegrationService &service, const Screenshot &record)
{
    double fastest = 1e9;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(service.syncToNotion(record));
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

Screenshot recordWithText(qsizetype size)
{
    Screenshot record;
    record.fileName = QStringLiteral("shot.png");
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.ocrText = QStringLiteral("text of the screen, ").repeated(size / 20 + 1).left(size);
    return record;
}

}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    static MemoryCredentials credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);
    AppSettings settings;
    settings.notionIntegration.enabled = true;
    settings.notionIntegration.apiToken = QStringLiteral("bench-token");
    settings.notionIntegration.databaseID = QStringLiteral("bench-database");
    SettingsStorage::save(settings);

    IntegrationService service(IntegrationService::Endpoints::production(), std::make_shared<AnsweringClient>());
    const double large = fastestMilliseconds(service, recordWithText(10'000'000));
    const double small = fastestMilliseconds(service, recordWithText(20 * 1024));
    std::printf("%-44s %8.2f ms   baseline (20 KB of text) %8.2f ms   ratio %.1f\n",
                "Notion page for 10 MB of text, fastest of 20", large, small, small > 0 ? large / small : 0.0);
    std::printf("target: under 50 ms\n");
    return 0;
}
