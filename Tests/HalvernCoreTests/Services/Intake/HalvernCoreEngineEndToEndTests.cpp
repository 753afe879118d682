// The core without an interface: the shared engine over real inotify, the shared pipeline and
// the library of this test's temporary home.

#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernCore/Support/Background.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/FileTags.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "CapturedLog.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "PostedRecords.h"
#include "QtPrinters.h"
#include "TextPdf.h"
#include "ScopedSettings.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QPageSize>
#include <QPdfWriter>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <sys/stat.h>

namespace {

QString drawScreenshot(const QString &path, const char *firstLine = "error: build failed in main.cpp")
{
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont("DejaVu Sans", 28));
    painter.drawText(40, 120, firstLine);
    painter.drawText(40, 200, "Traceback (most recent call last)");
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString partial = path + ".part";
    image.save(partial, "PNG");
    QFile::rename(partial, path);
    return path;
}

// A one-page invoice with a text layer.
QByteArray invoicePdf(int number = 4711)
{
    return textPdf(QStringLiteral("INVOICE\nAcme Supplies Ltd\nInvoice number %1\nInvoice date 12 March 2025\n"
                                  "Total due 120.00 EUR\nPlease pay within 30 days")
                       .arg(number));
}

// Bytes written into place in four pieces a little apart, as a slow download arrives.
void writeSlowly(const QString &path, const QByteArray &bytes, int pauseMilliseconds = 300)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qsizetype piece = bytes.size() / 4 + 1;
    for (qsizetype start = 0; start < bytes.size(); start += piece) {
        file.write(bytes.mid(start, piece));
        file.flush();
        QTest::qWait(pauseMilliseconds);
    }
}

void writeInvoiceSlowly(const QString &path)
{
    writeSlowly(path, invoicePdf());
}

// rename(2) replaces what lies at the target, as browsers rely on.
void renameOver(const QString &from, const QString &to)
{
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
        << from.toStdString();
}

// Which records were posted, for a failure message.
std::string postedRecords(const QList<Screenshot> &processed)
{
    std::string text;
    for (const Screenshot &record : processed)
        text += "\n  " + record.fileName.toStdString() + " at " + record.filePath.toStdString();
    return text;
}

// A photo of a till receipt, as a phone names it.
QByteArray receiptJpeg(const char *shop = "Corner Cafe")
{
    QImage image(700, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont("DejaVu Sans", 26));
    int line = 90;
    for (const char *text : {"RECEIPT", shop, "12/03/2025 14:05", "2 x Coffee 7.00", "1 x Cake 5.50",
                             "TOTAL 12.50 EUR", "Amount paid 12.50", "Thank you for your purchase"}) {
        painter.drawText(60, line, text);
        line += 70;
    }
    painter.end();
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    image.save(&jpeg, "JPG");
    return jpeg.data();
}

QString drawReceipt(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString partial = path + ".part";
    QFile file(partial);
    if (file.open(QIODevice::WriteOnly))
        file.write(receiptJpeg());
    file.close();
    QFile::rename(partial, path);
    return path;
}

// Every record of the library, deleted ones included.
QList<Screenshot> allRecords()
{
    HalvernDatabase::ListingQuery everything;
    everything.limit = 10'000;
    return HalvernDatabase::shared().allScreenshots(everything);
}

}

TEST(HalvernCoreEngineEndToEnd, readsFilesAndUndoesADownloadedInvoiceAndAReceiptPhotoOnceAcrossARestart)
{
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    ScopedSettings settings;
    settings.change([](AppSettings &s) {
        s.keepOriginals = false;
        s.learnFromMyFolders = false;
    });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(engine.isInitialized());

    const QString downloaded = TestEnvironment::home() + "/Downloads/acme-invoice.pdf";
    writeInvoiceSlowly(downloaded);
    const QString photo = drawReceipt(TestEnvironment::home() + "/Desktop/IMG_2041.jpg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return processed.size() >= 2; }, 60'000)) << processed.size();
    QTest::qWait(500); // ample for a third record, were there one
    ASSERT_EQ(processed.size(), 2) << postedRecords(processed);

    HalvernDatabase &library = HalvernDatabase::shared();
    const auto invoice = std::find_if(processed.cbegin(), processed.cend(),
                                      [](const Screenshot &record) { return record.mimeType == "application/pdf"; });
    ASSERT_NE(invoice, processed.cend());
    const Screenshot filed = *library.screenshot(invoice->uuid);
    const std::optional<FileFacts> facts = library.facts(filed.uuid);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->kind(), DocKind::invoice);
    EXPECT_EQ(facts->status, FileFacts::Status::filed);
    EXPECT_FALSE(QFileInfo::exists(downloaded));
    EXPECT_TRUE(filed.filePath.startsWith(TestEnvironment::home() + "/Documents/Filed/")) << filed.filePath.toStdString();
    EXPECT_TRUE(QFileInfo::exists(filed.filePath));
    EXPECT_TRUE(filed.ocrText.value_or("").contains("Invoice number 4711"));
    EXPECT_EQ(FileTags::shared().read(filed.filePath), QStringList{finderTag(category(DocKind::invoice))});
    const QList<FileMove> journal = library.movesOf(filed.uuid);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal.front().batch.startsWith("auto-"));
    EXPECT_EQ(journal.front().fromPath, downloaded);
    EXPECT_EQ(journal.front().toPath, filed.filePath);

    // A fresh photo with no source context (capture is not allowed) lying in a document
    // folder takes the document road: it has document facts, and its record names where
    // it is now.
    const auto receipt = std::find_if(processed.cbegin(), processed.cend(),
                                      [](const Screenshot &record) { return record.mimeType != "application/pdf"; });
    ASSERT_NE(receipt, processed.cend());
    const Screenshot photoRecord = *library.screenshot(receipt->uuid);
    const std::optional<FileFacts> photoFacts = library.facts(photoRecord.uuid);
    ASSERT_TRUE(photoFacts) << "the receipt photo took the screenshot road";
    EXPECT_EQ(photoFacts->fileKind, "image");
    EXPECT_FALSE(photoRecord.sourceAppName);
    EXPECT_TRUE(QFileInfo::exists(photoRecord.filePath)) << photoRecord.filePath.toStdString();
    EXPECT_EQ(QFileInfo::exists(photo), photoRecord.filePath == photo);

    EXPECT_EQ(DocumentPipeline::shared().undo(journal.front().batch), 1);
    EXPECT_TRUE(QFileInfo::exists(downloaded));
    EXPECT_FALSE(QFileInfo::exists(filed.filePath));
    EXPECT_EQ(library.screenshot(filed.uuid)->filePath, downloaded);
    EXPECT_EQ(library.facts(filed.uuid)->status, FileFacts::Status::proposed);

    // The invoice back in Downloads, and every file there and on the Desktop, is known.
    engine.shutdown();
    runTask(engine.initialize());
    // The start hands over every file lying there; nothing says the engine has looked at them
    // all, so it is given well past the watcher's quiet window to post a record it should not.
    QTest::qWait(3000);
    EXPECT_EQ(processed.size(), 2) << postedRecords(processed);
    engine.shutdown();
}

TEST(HalvernCoreEngineEndToEnd, recordsANewScreenshotOnceAcrossARestart)
{
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    // The screenshot moves into the organised tree, which nothing watches.
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.keepOriginals = false; });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(engine.isInitialized());

    const QString shot = drawScreenshot(TestEnvironment::home() + "/Pictures/Screenshots/Screenshot 2024-06-01 at 10.00.00.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processed.isEmpty(); }, 30'000));

    ASSERT_EQ(processed.size(), 1);
    const Screenshot &record = processed.first();
    EXPECT_TRUE(record.isOrganized);
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_TRUE(QFileInfo::exists(record.filePath));
    EXPECT_TRUE(record.filePath.startsWith(TestEnvironment::home() + "/Pictures/Tallowin/"));
    EXPECT_TRUE(HalvernDatabase::shared().knownFilePaths().contains(record.filePath));
    EXPECT_TRUE(record.ocrText.value_or("").contains("build failed")) << record.ocrText.value_or("").toStdString();

    // A restart hands every file in the watched folders over again: none is left there.
    engine.shutdown();
    EXPECT_FALSE(engine.isInitialized());
    runTask(engine.initialize());
    // Well past the watcher's quiet window: a record posted again has come by then.
    QTest::qWait(3000);
    EXPECT_EQ(processed.size(), 1);
    engine.shutdown();
}

TEST(HalvernCoreEngineEndToEnd, keepsOneRecordOfAScreenshotWhoseOriginalStaysAcrossARestart)
{
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    // Organising copies it and the original stays where the watcher finds it again.
    ScopedSettings settings;
    settings.change([](AppSettings &s) {
        s.organizeEnabled = true;
        s.keepOriginals = true;
    });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(engine.isInitialized());

    const QString shot = drawScreenshot(TestEnvironment::home() + "/Pictures/Screenshots/Screenshot 2024-06-02 at 09.00.00.png",
                                        "error: tests failed in parser.cpp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processed.isEmpty(); }, 30'000));
    ASSERT_EQ(processed.size(), 1);
    const Screenshot record = processed.first();
    ASSERT_TRUE(record.isOrganized);
    EXPECT_TRUE(QFileInfo::exists(shot));
    EXPECT_NE(record.filePath, shot);

    for (int restart = 0; restart < 2; ++restart) {
        engine.shutdown();
        runTask(engine.initialize());
        // Well past the watcher's quiet window: a record posted again has come by then.
        QTest::qWait(3000);
    }
    engine.shutdown();

    EXPECT_EQ(processed.size(), 1) << postedRecords(processed);
    EXPECT_TRUE(QFileInfo::exists(shot));
    HalvernDatabase &library = HalvernDatabase::shared();
    HalvernDatabase::ListingQuery everything;
    everything.limit = 1000;
    const QList<Screenshot> all = library.allScreenshots(everything);
    EXPECT_EQ(std::count_if(all.cbegin(), all.cend(),
                            [&](const Screenshot &row) { return row.cryptographicHash == record.cryptographicHash; }),
              1);
    EXPECT_EQ(library.screenshot(record.uuid)->filePath, record.filePath);
}

// Each way a browser or a download tool brings a file in, all at once: the invoice is read
// from its real content and filed, no record keeps the placeholder, and a restart reads
// nothing twice.
TEST(HalvernCoreEngineEndToEnd, readsAndFilesWhatBrowsersAndDownloadToolsSave)
{
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    ScopedSettings settings;
    settings.change([](AppSettings &s) {
        s.keepOriginals = false;
        s.learnFromMyFolders = false;
    });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(engine.isInitialized());
    const QString downloads = TestEnvironment::home() + "/Downloads/";

    struct Download
    {
        const char *form;
        QString name;
        int number;
    };
    const QList<Download> downloadsMade = {
        {"Firefox: an empty placeholder, then the .part renamed over it", "firefox-invoice.pdf", 5101},
        {"Chromium: a .crdownload renamed into place", "chromium-invoice.pdf", 5102},
        {"GNOME Web: a .wkdownload file renamed into place", "web-invoice.pdf", 5103},
        {"GNOME Web: moved out of a .wkdownload folder", "web-folder-invoice.pdf", 5104},
        {"wget and curl: written in place, then closed", "wget-invoice.pdf", 5105},
    };

    // Firefox's placeholder stands alone long enough for the watcher to hand it over.
    const QString firefox = downloads + "firefox-invoice.pdf";
    QFile(firefox).open(QIODevice::WriteOnly);
    QTest::qWait(2500);
    writeSlowly(firefox + ".part", invoicePdf(5101), 100);
    renameOver(firefox + ".part", firefox);

    writeSlowly(downloads + "chromium-invoice.pdf.crdownload", invoicePdf(5102), 100);
    renameOver(downloads + "chromium-invoice.pdf.crdownload", downloads + "chromium-invoice.pdf");

    writeSlowly(downloads + "web-invoice.pdf.wkdownload", invoicePdf(5103), 100);
    renameOver(downloads + "web-invoice.pdf.wkdownload", downloads + "web-invoice.pdf");

    const QString bundle = downloads + "web-folder-invoice.pdf.wkdownload";
    writeSlowly(bundle + "/web-folder-invoice.pdf", invoicePdf(5104), 100);
    renameOver(bundle + "/web-folder-invoice.pdf", downloads + "web-folder-invoice.pdf");
    QDir().rmdir(bundle);

    writeSlowly(downloads + "wget-invoice.pdf", invoicePdf(5105), 300);

    // A picture downloaded as Firefox does it: no source context, so it is read as a document.
    const QString picture = downloads + "receipt-download.jpg";
    QFile(picture).open(QIODevice::WriteOnly);
    QTest::qWait(1500); // longer than the watcher's quiet window
    writeSlowly(picture + ".part", receiptJpeg("Harbour Bakery"), 100);
    renameOver(picture + ".part", picture);

    ASSERT_TRUE(QTest::qWaitFor([&] { return processed.size() >= 6; }, 90'000)) << postedRecords(processed);
    QTest::qWait(1000); // ample for a seventh record, were there one
    EXPECT_EQ(processed.size(), 6) << postedRecords(processed);

    HalvernDatabase &library = HalvernDatabase::shared();
    for (const Download &download : downloadsMade) {
        const auto posted = std::find_if(processed.cbegin(), processed.cend(), [&](const Screenshot &record) {
            return record.ocrText.value_or("").contains(QStringLiteral("Invoice number %1").arg(download.number));
        });
        ASSERT_NE(posted, processed.cend()) << download.form << postedRecords(processed);
        const Screenshot record = *library.screenshot(posted->uuid);
        EXPECT_GT(record.fileSize, 0) << download.form;
        EXPECT_FALSE(record.sourceAppName) << download.form;
        EXPECT_EQ(library.facts(record.uuid)->status, FileFacts::Status::filed) << download.form;
        EXPECT_TRUE(record.filePath.startsWith(TestEnvironment::home() + "/Documents/Filed/"))
            << download.form << " " << record.filePath.toStdString();
        EXPECT_FALSE(QFileInfo::exists(downloads + download.name)) << download.form;
    }
    const auto receipt = std::find_if(processed.cbegin(), processed.cend(), [](const Screenshot &record) {
        return record.mimeType != "application/pdf";
    });
    ASSERT_NE(receipt, processed.cend());
    EXPECT_TRUE(library.facts(receipt->uuid)) << "the downloaded picture took the screenshot road";

    const QList<Screenshot> records = allRecords();
    for (const Screenshot &record : records) {
        EXPECT_GT(record.fileSize, 0) << record.fileName.toStdString();
        EXPECT_FALSE(record.filePath.endsWith(".part") || record.filePath.endsWith("download"))
            << record.filePath.toStdString();
    }

    engine.shutdown();
    runTask(engine.initialize());
    // Well past the watcher's quiet window: a record posted again has come by then.
    QTest::qWait(3000);
    EXPECT_EQ(processed.size(), 6) << postedRecords(processed);
    EXPECT_EQ(allRecords().size(), records.size());
    engine.shutdown();
}

// A receipt photo copied into Downloads, with capture not allowed (the default).
TEST(HalvernCoreEngineEndToEnd, filesAReceiptPhotoCopiedIntoDownloadsAsADocument)
{
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.learnFromMyFolders = false; });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());

    const QString photo = TestEnvironment::home() + "/Downloads/X51005442346.jpg";
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(receiptJpeg("Seaside Grocer"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processed.isEmpty(); }, 60'000));
    engine.shutdown();

    const Screenshot record = *HalvernDatabase::shared().screenshot(processed.first().uuid);
    const std::optional<FileFacts> facts = HalvernDatabase::shared().facts(record.uuid);
    ASSERT_TRUE(facts) << "the photo took the screenshot road";
    EXPECT_EQ(facts->kind(), DocKind::receipt) << record.ocrText.value_or("").toStdString();
    EXPECT_EQ(facts->status, FileFacts::Status::filed);
    EXPECT_FALSE(QFileInfo::exists(photo));
    EXPECT_TRUE(record.filePath.startsWith(TestEnvironment::home() + "/Documents/Filed/")) << record.filePath.toStdString();
}

// A pipe named like a document, and a link to a file outside the home swapped in for a
// download: neither is read, the other files of their batch are filed, and shutting down
// returns.
TEST(HalvernCoreEngineEndToEnd, neverReadsAPipeOrALinkAndStillFilesTheRestOfTheBatch)
{
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.learnFromMyFolders = false; });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    const QString downloads = TestEnvironment::home() + "/Downloads/";
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.txt");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("INVOICE\nInvoice number 6001 from outside the home\nTotal due 10.00 EUR\n");
    }

    for (const char *name : {"fifo-invoice.txt", "fifo-statement.pdf", "fifo-scan.png"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(downloads + name).constData(), 0600), 0) << name;
    ASSERT_TRUE(QFile::link(secret, downloads + "linked-invoice.txt"));
    const QString invoice = downloads + "real-invoice.pdf";
    {
        QFile file(invoice);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(invoicePdf(6002));
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return !processed.isEmpty(); }, 60'000));
    QTest::qWait(2000); // ample for a record of the pipes or the link, were there one
    EXPECT_EQ(processed.size(), 1) << postedRecords(processed);
    EXPECT_TRUE(processed.first().ocrText.value_or("").contains("Invoice number 6002"));
    EXPECT_FALSE(QFileInfo::exists(invoice));
    for (const Screenshot &record : allRecords())
        EXPECT_FALSE(record.ocrText.value_or("").contains("outside the home")) << record.fileName.toStdString();

    engine.shutdown();
    EXPECT_FALSE(engine.isInitialized());
}

// A terabyte of holes named like a document: its hash is under way when the app quits, and
// quitting does not wait for it.
TEST(HalvernCoreEngineEndToEnd, quitsWithoutWaitingForTheHashOfAHugeFile)
{
    CapturedLog log;
    ScopedSettings settings;
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());

    const QString huge = TestEnvironment::home() + "/Downloads/huge-statement.pdf";
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        ASSERT_TRUE(file.resize(qint64(1) << 40));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.matching("Processing: huge-statement.pdf").isEmpty(); }, 30'000));
    QTest::qWait(500); // the hash well under way when the app quits

    engine.shutdown();
    EXPECT_TRUE(workPool()->waitForDone(20'000)) << "a pool thread still reads the file";
    // The failure's line is logged once the stopped read comes back; the count below decides.
    (void)QTest::qWaitFor([&] { return !log.matching("Failed to process huge-statement.pdf").isEmpty(); }, 5000);
    EXPECT_EQ(log.matching("Failed to process huge-statement.pdf").size(), 1) << log.lines().join("\n").toStdString();
    QFile::remove(huge);
}

// A library that an earlier run left holding a browser's empty placeholder, the download
// since renamed over it: the next start reads the invoice and the placeholder's record goes.
TEST(HalvernCoreEngineEndToEnd, readsAtStartTheDownloadRenamedOverAPlaceholderTheLibraryHolds)
{
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.learnFromMyFolders = false; });
    const QString download = TestEnvironment::home() + "/Downloads/placeholder-invoice.pdf";
    QDir().mkpath(QFileInfo(download).path());
    Screenshot placeholder;
    placeholder.filePath = download;
    placeholder.fileName = QFileInfo(download).fileName();
    placeholder.fileSize = 0;
    placeholder.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    placeholder.modifiedAt = placeholder.createdAt;
    placeholder.mimeType = "application/pdf";
    placeholder.subcategory = "other";
    placeholder.cryptographicHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    HalvernDatabase::shared().insert(placeholder);
    {
        QFile file(download);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(invoicePdf(7007));
    }

    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processed.isEmpty(); }, 60'000));
    // Filing and forgetting the placeholder may still be under way on a loaded machine; the
    // count below is what decides, so a wait that runs out is no failure of its own.
    (void)QTest::qWaitFor([&] { return !QFileInfo::exists(download) && !HalvernDatabase::shared().screenshot(placeholder.uuid); },
                    10'000);
    QTest::qWait(500); // ample for a second record, were there one
    engine.shutdown();

    ASSERT_EQ(processed.size(), 1) << postedRecords(processed);
    EXPECT_TRUE(processed.first().ocrText.value_or("").contains("Invoice number 7007"));
    EXPECT_GT(processed.first().fileSize, 0);
    EXPECT_FALSE(HalvernDatabase::shared().screenshot(placeholder.uuid)) << "the placeholder's record stays";
    EXPECT_FALSE(QFileInfo::exists(download));
}
