// The engine over real inotify with the language model of a fake Ollama server: what the
// rules leave unsure is read by the model, placed and filed, and an unsure screenshot gets
// the model's label as a suggestion.

#include "HalvernCore/Platform/OllamaLanguageModel.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentModelReader.h"
#include "FakeOllamaServer.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "PostedRecords.h"
#include "QtPrinters.h"
#include "TextPdf.h"
#include "ScopedSettings.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

using Reply = FakeOllamaServer::Reply;

namespace {

// A German supplier's invoice with a text layer, in words the rules do not read.
QByteArray germanInvoicePdf()
{
    return textPdf(QStringLiteral("Müller Bürobedarf GmbH\nLindenweg 4, 04109 Leipzig\nUSt-IdNr. DE 123 456 789\n\n"
                                  "Rechnung Nr. 2024-117\nLeistungszeitraum Oktober\n"
                                  "Kopierpapier, Ordner und Toner für das Büro\n"
                                  "Gesamtbetrag 119,00 EUR\nZahlbar innerhalb von 14 Tagen ohne Abzug"));
}

void place(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile partial(path + ".part");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(bytes);
    partial.close();
    ASSERT_TRUE(QFile::rename(path + ".part", path));
}

QByteArray screenshotPng(const QStringList &lines)
{
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont("DejaVu Sans", 28));
    int y = 100;
    for (const QString &line : lines) {
        painter.drawText(40, y, line);
        y += 70;
    }
    painter.end();
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    return png.data();
}

}

TEST(OllamaLanguageModelEndToEnd, filesAnInvoiceTheRulesLeftUnsureAndSuggestsAScreenshotsLabel)
{
    FakeOllamaServer server;
    server.setModels({{"nomic-embed-text:latest", QStringList{"embedding"}}, {"llama3.2:3b"}});
    server.setChatReply(Reply::answer(
        {{"kind", "invoice"}, {"sender", "Müller Bürobedarf GmbH"}, {"title", "Büromaterial Oktober"}}));
    OllamaLanguageModel::Options options;
    options.host = server.host();
    auto model = std::make_shared<OllamaLanguageModel>(options);
    LanguageModel::setShared(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isAvailable(); }, 5000)) << model->state().reason.toStdString();
    ScopedSettings settings;
    settings.change([](AppSettings &s) {
        s.keepOriginals = false;
        s.learnFromMyFolders = false;
    });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(engine.isInitialized());
    HalvernDatabase &library = HalvernDatabase::shared();
    PostedRecords posted;

    const QString downloaded = TestEnvironment::home() + "/Downloads/scan-0042.pdf";
    place(downloaded, germanInvoicePdf());
    std::optional<FileFacts> facts;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<Screenshot> record = posted.first("application/pdf");
            facts = record ? library.facts(record->uuid) : std::nullopt;
            return facts && facts->status == FileFacts::Status::filed;
        },
        60'000))
        << (facts ? toRaw(facts->status).toStdString() : "no facts");

    const QList<FakeOllamaServer::Request> chats = server.requests("/api/chat");
    ASSERT_EQ(chats.size(), 1);
    const QJsonObject asked = chats.first().json();
    EXPECT_EQ(asked.value("model").toString(), "llama3.2:3b");
    EXPECT_EQ(asked.value("messages").toArray()[0].toObject().value("content").toString(),
              DocumentModelReader::instructions());
    EXPECT_TRUE(asked.value("messages").toArray()[1].toObject().value("content").toString().startsWith(
        "File name: scan-0042.pdf\nText:\n"));
    EXPECT_TRUE(asked.value("messages").toArray()[1].toObject().value("content").toString().contains("Gesamtbetrag"));
    EXPECT_EQ(facts->kind(), DocKind::invoice);
    EXPECT_EQ(facts->sender, "Müller Bürobedarf");
    EXPECT_DOUBLE_EQ(facts->confidence, 0.75);
    const Screenshot filed = *library.screenshot(facts->uuid);
    EXPECT_TRUE(filed.tags.contains(DocumentModelReader::triedTag));
    EXPECT_FALSE(QFileInfo::exists(downloaded));
    EXPECT_TRUE(QFileInfo::exists(filed.filePath)) << filed.filePath.toStdString();
    EXPECT_TRUE(filed.filePath.startsWith(TestEnvironment::home() + "/Documents/Filed/")) << filed.filePath.toStdString();
    const QList<FileMove> moves = library.movesOf(filed.uuid);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_TRUE(moves.first().batch.startsWith("batch-")) << "filed by the model pass, not by the rules";

    server.setChatReply(Reply::answer({{"label", "personal"}}));
    const QString shot = TestEnvironment::home() + "/Pictures/Screenshots/Screenshot 2024-06-03 at 08.15.00.png";
    place(shot, screenshotPng({"Sunday afternoon", "the blue one or the green one", "see you at four"}));
    std::optional<Screenshot> labelled;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            labelled = posted.first("image/png");
            return labelled.has_value();
        },
        60'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("/api/chat").size() == 2; }, 5000));
    // The label is stored once the second answer is read.
    const QUuid uuid = labelled->uuid;
    (void)QTest::qWaitFor([&] {
        labelled = library.screenshot(uuid);
        return labelled && labelled->suggestedCategory == Screenshot::Category::personal;
    }, 5000);
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->category, Screenshot::Category::unknown);
    EXPECT_EQ(labelled->suggestedCategory, Screenshot::Category::personal);
    const QJsonObject label = server.requests("/api/chat").last().json();
    EXPECT_EQ(label.value("options").toObject().value("temperature"), QJsonValue(0));
    EXPECT_TRUE(label.value("messages").toArray()[1].toObject().value("content").toString().contains("see you at four"));

    engine.shutdown();
    LanguageModel::setShared(nullptr);
}
