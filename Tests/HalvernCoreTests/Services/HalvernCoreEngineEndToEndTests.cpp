// The core without an interface: the shared engine over real inotify, the shared pipeline and
// the library of this test's temporary home.

#include "Services/HalvernCoreEngine.h"

#include "Database/HalvernDatabase.h"
#include "Documents/DocKind.h"
#include "Models/AppSettings.h"
#include "Platform/FileTags.h"
#include "Platform/NotificationCenter.h"
#include "Services/DocumentPipeline.h"
#include "QtPrinters.h"
#include "ScopedSettings.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QPageSize>
#include <QPdfWriter>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Draws dark text on white, large enough to be read back by text recognition; a test later looks
// for "build failed" in the result.
QString drawScreenshot(const QString &path)
{
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont("DejaVu Sans", 28));
    painter.drawText(40, 120, "error: build failed in main.cpp");
    painter.drawText(40, 200, "Traceback (most recent call last)");
    // Painting has to end before the image is saved.
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The image is written under another name and then renamed within the same folder, so the
    // final name appears with its full content in one step. The format is given explicitly because
    // the ".part" suffix does not name one.
    const QString partial = path + ".part";
    image.save(partial, "PNG");
    QFile::rename(partial, path);
    return path;
}

// A one-page invoice with a text layer, written into place in four pieces a little apart,
// as a slow download arrives.
void writeInvoiceSlowly(const QString &path)
{
    // The PDF is built in memory first, so that its finished bytes can be cut into pieces.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer completes the document when it is destroyed at the end of this block, so the
        // buffer is read only after that.
        QPdfWriter writer(&pdf);
        // At 72 dots per inch one painter unit is one point, the unit of the page size below.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
        QPainter painter(&writer);
        painter.setFont(QFont("DejaVu Sans", 12));
        painter.drawText(QRectF(40, 40, 520, 700), Qt::TextWordWrap,
                         "INVOICE\nAcme Supplies Ltd\nInvoice number 4711\nInvoice date 12 March 2025\n"
                         "Total due 120.00 EUR\nPlease pay within 30 days");
    }
    const QByteArray bytes = pdf.data();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion needs a function returning void, so unlike the drawing helpers this one
    // does not return the path.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Adding one rounds the piece up, so there are at most four: 1000 bytes give 251, 251, 251 and
    // 247. It also keeps the step above zero for very short content.
    const qsizetype piece = bytes.size() / 4 + 1;
    for (qsizetype start = 0; start < bytes.size(); start += piece) {
        file.write(bytes.mid(start, piece));
        // Pushes each piece out to the file before the pause, so the growing file can be seen on
        // disk. The wait keeps the event loop running meanwhile.
        file.flush();
        QTest::qWait(300);
    }
}

// The records the engine posts, as they come.
struct PostedRecords
{
    // The observer is registered with this object as its context, and its callback appends through
    // this, so a PostedRecords has to stay where it was constructed.
    QObject context;
    QList<Screenshot> records;

    PostedRecords()
    {
        NotificationCenter::shared().observe(Notifications::screenshotProcessed, &context,
                                             [this](const QVariant &object) { records.append(object.value<Screenshot>()); });
    }
};

// Which records were posted, for a failure message.
std::string postedRecords(const QList<Screenshot> &processed)
{
    std::string text;
    for (const Screenshot &record : processed)
        text += "\n  " + record.fileName.toStdString() + " at " + record.filePath.toStdString();
    return text;
}

// A photo of a till receipt, as a phone names it.
QString drawReceipt(const QString &path)
{
    QImage image(700, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont("DejaVu Sans", 26));
    // The first baseline is at 90 and each line adds 70, so the seventh stands at 510, well inside
    // the height of 900.
    int line = 90;
    for (const char *text : {"RECEIPT", "Corner Cafe", "2 x Coffee 7.00", "1 x Cake 5.50", "TOTAL 12.50 EUR",
                             "Paid by card", "Thank you"}) {
        painter.drawText(60, line, text);
        line += 70;
    }
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Renamed into place as in drawScreenshot(), so the photo appears complete, unlike the
    // invoice.
    const QString partial = path + ".part";
    image.save(partial, "JPG");
    QFile::rename(partial, path);
    return path;
}

}

// Follows an invoice and a photo from their arrival through filing, undo and a restart of the
// engine. Each file may be posted only once over the whole run.
TEST(HalvernCoreEngineEndToEnd, readsFilesAndUndoesADownloadedInvoiceAndAReceiptPhotoOnceAcrossARestart)
{
    // Observes before the engine starts, so that no record is missed.
    PostedRecords posted;
    QList<Screenshot> &processed = posted.records;
    ScopedSettings settings;
    settings.change([](AppSettings &s) {
        // With originals not kept, filing moves the invoice, which is why its path in Downloads is
        // expected to be empty later.
        s.keepOriginals = false;
        s.learnFromMyFolders = false;
    });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(engine.isInitialized());

    const QString downloaded = TestEnvironment::home() + "/Downloads/acme-invoice.pdf";
    writeInvoiceSlowly(downloaded);
    const QString photo = drawReceipt(TestEnvironment::home() + "/Desktop/IMG_2041.jpg");
    // Waits for both records while the event loop runs. The half second after it leaves room for a
    // surplus one, such as a second record of the half-written invoice, before the exact count is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processed.size() >= 2; }, 60'000)) << processed.size();
    QTest::qWait(500);
    ASSERT_EQ(processed.size(), 2) << postedRecords(processed);

    HalvernDatabase &library = HalvernDatabase::shared();
    // The two files may finish in either order, so the records are told apart by their type and
    // not by position.
    const auto invoice = std::find_if(processed.cbegin(), processed.cend(),
                                      [](const Screenshot &record) { return record.mimeType == "application/pdf"; });
    ASSERT_NE(invoice, processed.cend());
    // Read from the library by its identifier, so the checks below see what was stored and not
    // just what was posted.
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
    // One move is recorded, from Downloads to the filed place. Its batch name is what undo() takes
    // further down.
    const QList<FileMove> journal = library.movesOf(filed.uuid);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal.front().batch.startsWith("auto-"));
    EXPECT_EQ(journal.front().fromPath, downloaded);
    EXPECT_EQ(journal.front().toPath, filed.filePath);

    // The photo is read as a document of the rules or, failing that, labelled as a picture;
    // either way its record names where it is now.
    const auto receipt = std::find_if(processed.cbegin(), processed.cend(),
                                      [](const Screenshot &record) { return record.mimeType != "application/pdf"; });
    ASSERT_NE(receipt, processed.cend());
    const Screenshot photoRecord = *library.screenshot(receipt->uuid);
    EXPECT_TRUE(QFileInfo::exists(photoRecord.filePath)) << photoRecord.filePath.toStdString();
    // Holds in both outcomes: the photo is still on the Desktop exactly when its record names that
    // path.
    EXPECT_EQ(QFileInfo::exists(photo), photoRecord.filePath == photo);

    // One file goes back. The record and its facts survive the undo: the path points to Downloads
    // again and the status returns to proposed.
    EXPECT_EQ(DocumentPipeline::shared().undo(journal.front().batch), 1);
    EXPECT_TRUE(QFileInfo::exists(downloaded));
    EXPECT_FALSE(QFileInfo::exists(filed.filePath));
    EXPECT_EQ(library.screenshot(filed.uuid)->filePath, downloaded);
    EXPECT_EQ(library.facts(filed.uuid)->status, FileFacts::Status::proposed);

    // The invoice back in Downloads, and every file there and on the Desktop, is known.
    engine.shutdown();
    runTask(engine.initialize());
    // Gives the restarted engine time to come across the files already there. The observer is
    // still registered, so a file taken for new would raise the count.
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
    // A reference into the list is enough here, because it is last used before the restart, when
    // the list could grow.
    const Screenshot &record = processed.first();
    EXPECT_TRUE(record.isOrganized);
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_TRUE(QFileInfo::exists(record.filePath));
    EXPECT_TRUE(record.filePath.startsWith(TestEnvironment::home() + "/Pictures/Tallowin/"));
    // The library has to know the file by its new place, not by the one it was found in.
    EXPECT_TRUE(HalvernDatabase::shared().knownFilePaths().contains(record.filePath));
    EXPECT_TRUE(record.ocrText.value_or("").contains("build failed")) << record.ocrText.value_or("").toStdString();

    // A restart hands every file in the watched folders over again: none is left there.
    engine.shutdown();
    EXPECT_FALSE(engine.isInitialized());
    runTask(engine.initialize());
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

    const QString shot = drawScreenshot(TestEnvironment::home() + "/Pictures/Screenshots/Screenshot 2024-06-02 at 09.00.00.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processed.isEmpty(); }, 30'000));
    ASSERT_EQ(processed.size(), 1);
    // Copied, not referenced: it is used after the restarts, and a QList that grows may move its
    // elements.
    const Screenshot record = processed.first();
    ASSERT_TRUE(record.isOrganized);
    EXPECT_TRUE(QFileInfo::exists(shot));
    EXPECT_NE(record.filePath, shot);

    // Each round hands the original to the engine again. The second one shows that the first left
    // nothing behind that makes the file look new.
    for (int restart = 0; restart < 2; ++restart) {
        engine.shutdown();
        runTask(engine.initialize());
        QTest::qWait(3000);
    }
    engine.shutdown();

    EXPECT_EQ(processed.size(), 1) << postedRecords(processed);
    EXPECT_TRUE(QFileInfo::exists(shot));
    HalvernDatabase &library = HalvernDatabase::shared();
    HalvernDatabase::ListingQuery everything;
    // The listing is limited, so the limit is set well above the number of rows these tests
    // create.
    everything.limit = 1000;
    const QList<Screenshot> all = library.allScreenshots(everything);
    // Counts by content hash, because the original and its organised copy hold the same bytes: a
    // record for each would give two. Rows left by other tests do not disturb the count.
    EXPECT_EQ(std::count_if(all.cbegin(), all.cend(),
                            [&](const Screenshot &row) { return row.cryptographicHash == record.cryptographicHash; }),
              1);
    // Finding the original again must not point the record back at it; it keeps naming the
    // organised copy.
    EXPECT_EQ(library.screenshot(record.uuid)->filePath, record.filePath);
}
