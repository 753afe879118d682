/*
 * Tests reading PDFs through PdfDocument: text, page sizes and pictures of pages, files that must
 * not open, and behaviour across threads. The files are written into a TestFolder by the shared
 * fixtures, then opened with PdfDocument::open(), which gives nothing when it fails. The last two
 * tests concern threads: one records where documents are closed through a closing observer, the
 * other starts a helper process again and again.
 */
#include "HalvernCore/Platform/PdfDocument.h"

#include "../Documents/DocumentFixtures.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace DocumentFixtures;

TEST(PdfDocument, givesThePagesTextAndSize)
{
    TestFolder folder;
    const QString path = folder.filePath("letter.pdf");
    writeTextPdf(path, {"First page of the letter", "Second page, café"}, QSizeF(500, 700));

    const std::optional<PdfDocument> document = PdfDocument::open(path);

    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->pageText(0)->trimmed(), "First page of the letter");
    EXPECT_EQ(document->pageText(1)->trimmed(), QString::fromUtf8("Second page, café"));
    EXPECT_EQ(document->pageSize(0), QSizeF(500, 700));
}

TEST(PdfDocument, answersEmptyForPagesThatDoNotExist)
{
    TestFolder folder;
    const QString path = folder.filePath("one.pdf");
    writeTextPdf(path, {"Only page"});

    const std::optional<PdfDocument> document = PdfDocument::open(path);

    ASSERT_TRUE(document);
    // Just before the first page, just past the last, and far beyond. The text is present but
    // empty, whereas the size is absent and the picture null, so callers have to check each in its
    // own way.
    for (int index : {-1, 1, 99}) {
        EXPECT_TRUE(document->pageText(index)->isEmpty()) << index;
        EXPECT_FALSE(document->pageSize(index)) << index;
        EXPECT_TRUE(document->renderPage(index, QSize(100, 100)).isNull()) << index;
    }
}

TEST(PdfDocument, drawsAPageAtTheAskedSize)
{
    TestFolder folder;
    const QString path = folder.filePath("scan.pdf");
    writeScannedPdf(path, {"RECEIPT 4711 RECEIPT 4711 RECEIPT 4711"});

    const std::optional<PdfDocument> document = PdfDocument::open(path);
    ASSERT_TRUE(document);
    // The page holds only a picture of its words, so there is no text to read and drawing it is
    // the only way to see them.
    EXPECT_TRUE(document->pageText(0)->isEmpty());

    const QImage picture = document->renderPage(0, QSize(1530, 1980));

    EXPECT_EQ(picture.size(), QSize(1530, 1980));
    // Some dark pixels but less than half: the page was drawn neither blank nor as a black sheet.
    EXPECT_GT(darkShare(picture), 0.001);
    EXPECT_LT(darkShare(picture), 0.5);
    EXPECT_TRUE(document->renderPage(0, QSize(0, 10)).isNull());
}

TEST(PdfDocument, doesNotOpenWhatIsNoReadablePdf)
{
    TestFolder folder;
    const QString whole = folder.filePath("whole.pdf");
    writeTextPdf(whole, {"A page that will be cut short"});
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The damaged files are cut from a valid one. A PDF keeps its cross-reference table and
    // trailer at the end, so losing the last quarter removes what a reader starts from.
    const QByteArray bytes = file.readAll();

    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"missing", folder.filePath("missing.pdf")},
        {"not a PDF", folder.write("notes.pdf", "just some words")},
        {"empty", folder.write("empty.pdf", "")},
        {"truncated", folder.write("truncated.pdf", bytes.left(bytes.size() * 3 / 4))},
        {"only the header", folder.write("header.pdf", bytes.left(200))},
        {"a folder", folder.path()},
    };
    for (const auto &testCase : cases)
        EXPECT_FALSE(PdfDocument::open(testCase.path)) << testCase.name;
}

TEST(PdfDocument, aDocumentReadOffTheUiThreadIsNeverClosedOnIt)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    TestFolder folder;
    const QString path = folder.filePath("letter.pdf");
    writeTextPdf(path, {"A page"}, QSizeF(500, 700));
    QThread *const ui = QCoreApplication::instance()->thread();

    // The observer runs on whichever thread closes a document, so the list is guarded, and
    // closings() hands out a copy made under the lock.
    QMutex mutex;
    QList<QThread *> closedOn;
    PdfDocument::setClosingObserver([&](QThread *thread) {
        const QMutexLocker lock(&mutex);
        closedOn.append(thread);
    });
    const auto closings = [&] {
        const QMutexLocker lock(&mutex);
        return closedOn;
    };

    // Read and let go of on the UI thread: closed there, at once.
    {
        std::optional<PdfDocument> document = PdfDocument::open(path);
        ASSERT_TRUE(document);
        document->pageText(0);
    }
    EXPECT_EQ(closings(), QList<QThread *>{ui});

    // Read on a worker, let go of on the UI thread: closed on a worker.
    std::optional<PdfDocument> handedOver;
    QThread *reader = QThread::create([&] {
        handedOver = PdfDocument::open(path);
        handedOver->pageText(0);
    });
    reader->start();
    // After wait() the worker has finished, so this thread can use handedOver without a lock.
    reader->wait();
    handedOver.reset();
    // Letting go on the UI thread only passes the closing on to another thread, so it has to be
    // waited for, unlike the first closing, which was there at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closings().size() == 2; }, 5000));
    EXPECT_NE(closings().value(1), ui);

    // Read and let go of on one worker: closed on it.
    QThread *closer = nullptr;
    QThread *worker = QThread::create([&] {
        closer = QThread::currentThread();
        std::optional<PdfDocument> document = PdfDocument::open(path);
        document->renderPage(0, QSize(50, 70));
    });
    worker->start();
    worker->wait();
    // No waiting here: the document is local to the worker's function, so it was closed before the
    // thread ended. value() gives null instead of failing hard if the entry is missing.
    EXPECT_EQ(closings().value(2), closer);
    // The observer refers to the mutex and the list in this function, so it has to be removed
    // before they go out of scope.
    PdfDocument::setClosingObserver({});
    // The threads are deleted only now, after the comparisons, so that no later thread could take
    // the address of an earlier one.
    delete reader;
    delete worker;
}

// poppler sets up what its page states share as it makes its first one, unguarded: threads
// reading their first pages at once freed it twice and the process aborted. A new process
// each run, as only a process's first pages meet it.
TEST(PdfDocument, threadsReadingTheFirstPagesOfAProcessAtOnceAllReadThem)
{
    TestFolder folder;
    QStringList paths;
    for (int index = 0; index < 16; ++index) {
        paths.append(folder.filePath(QStringLiteral("letter-%1.pdf").arg(index)));
        writeTextPdf(paths.last(), {QStringLiteral("Letter number %1 of the pile").arg(index)});
    }
    // A race does not show in every run, hence the many repetitions, each with 16 files and so 16
    // threads. The loop ends at the first failure, so that run's number and error output stand
    // alone.
    for (int run = 0; run < 120 && !::testing::Test::HasFailure(); ++run) {
        QProcess helper;
        helper.start(QCoreApplication::applicationDirPath() + "/PdfFirstPagesHelper", paths);
        ASSERT_TRUE(helper.waitForFinished(30000)) << "run " << run;
        // An abort shows up here as a crash; the exit code below means something only after a
        // normal exit, where 1 says that some page gave no text.
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << "run " << run;
        EXPECT_EQ(helper.exitCode(), 0) << "run " << run << ": " << helper.readAllStandardError().toStdString();
    }
}
