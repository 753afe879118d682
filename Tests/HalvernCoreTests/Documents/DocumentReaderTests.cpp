/*
 * Checks which text DocumentReader returns for PDFs, plain text, HTML, word-processor files and
 * images, and where it stops reading. Fixtures write small files into a TestFolder, and runTask()
 * drives the reader's coroutines to their end. In most tests a FakeDocumentRecognition hands out
 * prepared texts and records the pictures and files it was given, which shows whether the reader
 * used a text layer or turned to recognition. The last two tests use the shared recognition on
 * drawn text instead.
 */
#include "HalvernCore/Documents/DocumentReader.h"

#include "DocumentFixtures.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "FakeDocumentRecognition.h"
#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace DocumentFixtures;

namespace {

// Page texts that say which page they are, each about length characters long.
QStringList numberedPages(int count, int length)
{
    // Each page starts with a ten-character label and grows by 18-character phrases until it
    // reaches the length, so it can run slightly over: 600 gives 10 + 33 * 18 = 604 characters.
    QStringList pages;
    for (int page = 1; page <= count; ++page) {
        QString text = QString("[page %1] ").arg(page, 2, 10, QChar('0'));
        while (text.size() < length)
            text += "words on the page ";
        pages.append(text);
    }
    return pages;
}

QString readPDF(const QString &path, DocumentRecognition &recognition)
{
    return runTask(DocumentReader::readPDF(path, recognition));
}

}

// Eight pages of about 604 characters stay near 4,800, far below the character limit, so only the
// page cap can explain the missing ninth page.
TEST(DocumentReader, readsTheTextLayerOfAtMostEightPages)
{
    TestFolder folder;
    const QString path = folder.filePath("thirty.pdf");
    writeTextPdf(path, numberedPages(30, 600));
    FakeDocumentRecognition recognition;

    const QString text = readPDF(path, recognition);

    EXPECT_TRUE(text.startsWith("[page 01]"));
    EXPECT_TRUE(text.contains("[page 08]"));
    EXPECT_FALSE(text.contains("[page 09]"));
    EXPECT_TRUE(text.endsWith("\n"));
    // A text layer this long must be enough by itself, without a page being drawn for recognition.
    EXPECT_TRUE(recognition.pictures.isEmpty());
}

// Pages of about 3,502 characters reach some 17,510 after five pages and pass 20,000 during the
// sixth. The sixth is therefore read and cut, and the seventh is never added.
TEST(DocumentReader, stopsAfterThePageThatPassesTheLimitAndCutsTheText)
{
    TestFolder folder;
    const QString path = folder.filePath("long.pdf");
    writeTextPdf(path, numberedPages(30, 3500));
    FakeDocumentRecognition recognition;

    const QString text = readPDF(path, recognition);

    // Counts characters the way the limit does; QString::size() counts UTF-16 units, which can be
    // more.
    EXPECT_EQ(DocumentText::characterCount(text), DocumentReader::characterLimit);
    EXPECT_TRUE(text.contains("[page 06]"));
    EXPECT_FALSE(text.contains("[page 07]"));
}

// There are five pages and three prepared texts, so a reader that went on to the third page would
// show it in both the text and the number of pictures.
TEST(DocumentReader, recognisesTheFirstTwoPagesOfAScan)
{
    TestFolder folder;
    const QString path = folder.filePath("scan.pdf");
    writeScannedPdf(path, {"ONE", "TWO", "THREE", "FOUR", "FIVE"});
    FakeDocumentRecognition recognition;
    recognition.pictureTexts = {"first page", "second page", "third page"};

    const QString text = readPDF(path, recognition);

    EXPECT_EQ(text, "first page\nsecond page\n");
    ASSERT_EQ(recognition.pictures.size(), 2);
    for (const QImage &picture : recognition.pictures)
        EXPECT_GT(darkShare(picture), 0.0001) << "the page was drawn";
}

// The boundary is 40 characters after trimming: 39 still send the page to recognition and 40 do
// not.
TEST(DocumentReader, recognisesAPdfWhoseTextLayerIsNextToNothing)
{
    // In the third case the layer has 43 characters with its spaces but only 39 without them, so
    // white space must not lift a page over the boundary.
    const struct {
        const char *name;
        QString layer;
        bool recognised;
    } cases[] = {
        {"a page number", "3", true},
        {"39 characters", QString(39, 'a'), true},
        {"39 characters and white space", "  " + QString(39, 'a') + "  ", true},
        {"40 characters", QString(40, 'a'), false},
    };
    for (const auto &testCase : cases) {
        TestFolder folder;
        const QString path = folder.filePath("page.pdf");
        writeTextPdf(path, {testCase.layer});
        FakeDocumentRecognition recognition;
        recognition.pictureTexts = {"recognised text"};

        // Returns the source along with the text, so the test can also check that the source
        // changes at the same boundary as the text.
        const DocumentReader::ReadText read = runTask(DocumentReader::readPDFWithSource(path, recognition));

        if (testCase.recognised)
            EXPECT_EQ(read.text, "recognised text\n") << testCase.name;
        else
            EXPECT_EQ(read.text.trimmed(), testCase.layer.trimmed()) << testCase.name;
        // Understanding reads recognised text with the care misread marks call for.
        EXPECT_EQ(read.source == DocumentUnderstanding::TextSource::recognised, testCase.recognised) << testCase.name;
    }
}

// The scale is 2.5 unless that would push the longest side over 2200 pixels; then it is 2200
// divided by that side.
TEST(DocumentReader, drawsPagesWithTheirLongestSideAt2200PixelsAtMost)
{
    // 792 * 2.5 = 1980 stays under 2200, so the full scale holds.
    EXPECT_DOUBLE_EQ(DocumentReader::renderScale(QSizeF(612, 792)), 2.5);
    EXPECT_DOUBLE_EQ(DocumentReader::renderScale(QSizeF(2000, 3000)), 2200.0 / 3000.0);
    // Same page turned on its side: the longest side decides, whether it is the width or the
    // height.
    EXPECT_DOUBLE_EQ(DocumentReader::renderScale(QSizeF(3000, 2000)), 2200.0 / 3000.0);
    // The exact boundary: 880 * 2.5 = 2200, so the cap does not lower the scale yet.
    EXPECT_DOUBLE_EQ(DocumentReader::renderScale(QSizeF(880, 100)), 2.5);

    // Follows the scale through to the real picture: 2000 * 2200 / 3000 is 1466.67, and the
    // picture is expected to be 1467 pixels wide.
    const struct {
        QSizeF page;
        QSize picture;
    } cases[] = {
        {QSizeF(612, 792), QSize(1530, 1980)},
        {QSizeF(2000, 3000), QSize(1467, 2200)},
    };
    for (const auto &testCase : cases) {
        TestFolder folder;
        const QString path = folder.filePath("page.pdf");
        writeScannedPdf(path, {"PAGE"}, testCase.page);
        FakeDocumentRecognition recognition;

        readPDF(path, recognition);

        // An ASSERT because the next line takes the first picture, which would not exist if the
        // page had not been drawn.
        ASSERT_EQ(recognition.pictures.size(), 1);
        EXPECT_EQ(recognition.pictures[0].size(), testCase.picture);
    }
}

// A page that fails is skipped without leaving an empty line, and the pages after it are still
// read.
TEST(DocumentReader, leavesOutAPageRecognitionCannotRead)
{
    TestFolder folder;
    const QString path = folder.filePath("scan.pdf");
    writeScannedPdf(path, {"ONE", "TWO"});
    FakeDocumentRecognition recognition;
    recognition.pictureTexts = {"first page", "second page"};
    recognition.failingPictures = {0};

    EXPECT_EQ(readPDF(path, recognition), "second page\n");

    // Emptied so that the pictures of the second reading are numbered 0 and 1 again, as
    // failingPictures expects.
    recognition.pictures.clear();
    recognition.failingPictures = {0, 1};
    EXPECT_EQ(readPDF(path, recognition), "");
}

// The line break between pages counts towards the limit: 15000 + 1 + 4999 = 20000. Since the cut
// falls inside the second page, no closing line break follows it.
TEST(DocumentReader, cutsRecognisedTextToTheLimit)
{
    TestFolder folder;
    const QString path = folder.filePath("scan.pdf");
    writeScannedPdf(path, {"ONE", "TWO"});
    FakeDocumentRecognition recognition;
    recognition.pictureTexts = {QString(15000, 'a'), QString(15000, 'b')};

    const QString text = readPDF(path, recognition);

    EXPECT_EQ(text, QString(15000, 'a') + "\n" + QString(4999, 'b'));
}

// Covers a PDF cut in half, one with nothing behind its header, and a path without a file. The
// prepared recognition text must not appear, because a PDF that cannot be opened has no page to
// draw.
TEST(DocumentReader, givesNothingForAPdfItCannotOpen)
{
    TestFolder folder;
    const QString whole = folder.filePath("whole.pdf");
    writeTextPdf(whole, numberedPages(3, 600));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    FakeDocumentRecognition recognition;
    recognition.pictureTexts = {"should not be asked"};

    // A PDF keeps its trailer and the position of its cross-reference table at the end, and the
    // first half of the file lacks both.
    for (const QString &path : {folder.write("truncated.pdf", bytes.left(bytes.size() / 2)),
             folder.write("fake.pdf", "%PDF-1.4 nothing else"), folder.filePath("missing.pdf")})
        EXPECT_EQ(readPDF(path, recognition), "") << path.toStdString();
    EXPECT_TRUE(recognition.pictures.isEmpty());
}

// Bytes that are not valid UTF-8 as a whole are read as Latin-1, where each byte becomes the
// character of the same number, so this reading cannot fail.
TEST(DocumentReader, readsPlainTextAsUtf8OrElseLatin1)
{
    TestFolder folder;
    // In the cut case the file really ends inside a sequence, so it is not valid UTF-8, and E2 82
    // becomes U+00E2 U+0082. A sequence cut only by the reader's own prefix is treated
    // differently, as a later test shows. The RTF case shows that a .txt name wins over RTF
    // content.
    const struct {
        const char *name;
        QString file;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", "note.txt", "Caf\xC3\xA9 \xE2\x82\xAC 5", QStringLiteral("Caf\u00E9 \u20AC 5")},
        {"Latin-1 that is not UTF-8", "latin.txt", "Caf\xE9 cr\xE8me", QStringLiteral("Caf\u00E9 cr\u00E8me")},
        {"a cut UTF-8 sequence at the very end", "cut.txt", "abc\xE2\x82", QStringLiteral("abc\u00E2\u0082")},
        {"markdown", "readme.md", "# Title", "# Title"},
        {"markdown, long name", "readme.markdown", "# Title", "# Title"},
        {"CSV", "table.csv", "a,b\n1,2\n", "a,b\n1,2\n"},
        {"TSV", "table.tsv", "a\tb", "a\tb"},
        {"mail", "message.eml", "Subject: Hi\r\n\r\nBody", "Subject: Hi\r\n\r\nBody"},
        {"an upper-case extension", "SHOUT.TXT", "loud", "loud"},
        {"RTF named as text stays text", "styled.txt", "{\\rtf1 x}", "{\\rtf1 x}"},
        {"empty", "empty.txt", "", ""},
    };
    for (const auto &testCase : cases) {
        const QString path = folder.write(testCase.file, testCase.bytes);
        EXPECT_EQ(DocumentReader::readTextDocument(path), testCase.text) << testCase.name;
    }
    EXPECT_EQ(DocumentReader::readTextDocument(folder.filePath("missing.txt")), "");
    // A folder with a text file's name exists but cannot be read as a file, and must give an empty
    // text like a missing one.
    QDir(folder.path()).mkdir("folder.txt");
    EXPECT_EQ(DocumentReader::readTextDocument(folder.filePath("folder.txt")), "");
}

// Each character here is an "e" plus a combining accent, two UTF-16 units that must not be parted.
// Of 25,000 such characters 20,000 remain, which makes 40,000 units; a cut by units would keep
// only 10,000 characters.
TEST(DocumentReader, cutsTextToTwentyThousandCharacters)
{
    TestFolder folder;
    QString accented;
    for (int index = 0; index < 25000; ++index)
        accented += QStringLiteral("e\u0301");
    const QString path = folder.write("accents.txt", accented.toUtf8());

    const QString text = DocumentReader::readTextDocument(path);

    EXPECT_EQ(DocumentText::characterCount(text), 20000);
    EXPECT_EQ(text.size(), 40000);
}

// The words alone fill 5000 * 6 = 30,000 characters, more than the limit, so the zero bytes behind
// them should add nothing to the result.
TEST(DocumentReader, readsOnlyTheStartOfAHugeTextFile)
{
    TestFolder folder;
    const QString path = folder.filePath("huge.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("hello ").repeated(5000));
        ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: the rest reads as zero bytes
    }
    // Taken after the file is written, so that the difference covers the reading and not the
    // fixture.
    const qint64 memoryBefore = peakMemory();

    const QString text = DocumentReader::readTextDocument(path);

    EXPECT_LT(peakMemory() - memoryBefore, 64 * 1024 * 1024);
    EXPECT_TRUE(text.startsWith("hello "));
    EXPECT_EQ(DocumentText::characterCount(text), 20000);
}

TEST(DocumentReader, keepsUtf8WhenThePrefixEndsInsideACharacter)
{
    TestFolder folder;
    // Three bytes a character: the prefix cannot end on a character boundary.
    QByteArray euros;
    // Stops at the first multiple of three above the byte limit, so the file is longer than the
    // prefix and the prefix has to cut it.
    while (euros.size() <= DocumentReader::plainTextByteLimit)
        euros += "\xE2\x82\xAC";
    // Guards the test itself: were the limit a multiple of three, the prefix would end on a whole
    // character and the case would no longer be tested.
    ASSERT_NE(DocumentReader::plainTextByteLimit % 3, 0);

    const QString text = DocumentReader::readTextDocument(folder.write("euros.txt", euros));

    // Had the broken last character made the reader fall back to Latin-1, each euro sign would
    // have become three other characters.
    EXPECT_EQ(text, QString(20000, QChar(0x20AC)));
}

// Title, style and script contents must not show up in the text, each block starts a new line, and
// inline elements such as b leave no break.
TEST(DocumentReader, readsHtmlThroughItsMarkup)
{
    TestFolder folder;
    // In windows-1252 the bytes 80, 93 and 94 are the euro sign and curly quotes, while in Latin-1
    // they are control characters, so that case passes only if the declared charset is used.
    const struct {
        const char *name;
        QString file;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"blocks and entities", "page.html",
            "<html><head><title>Tab title</title><style>p { color: red }</style><script>var x = 1;</script></head><body>"
            "<h1>Invoice</h1><script>document.write(1)</script><p>Total&nbsp;12 &amp; <b>more</b><img src=\"logo.png\"></p></body></html>",
            "Invoice\nTotal 12 & more"},
        {"short extension", "page.htm", "<p>one</p><p>two</p>", "one\ntwo"},
        {"a declared charset", "old.html",
            "<html><head><meta charset=\"windows-1252\"></head><body>\x80 5 \x93quoted\x94</body></html>",
            QStringLiteral("\u20AC 5 \u201Cquoted\u201D")},
        {"Latin-1 without a charset", "latin.html", "<p>caf\xE9</p>", QStringLiteral("caf\u00E9")},
    };
    for (const auto &testCase : cases) {
        const QString path = folder.write(testCase.file, testCase.bytes);
        EXPECT_EQ(DocumentReader::readTextDocument(path), testCase.text) << testCase.name;
    }
}

// Covers the formats that need a parser of their own. The DOCX and ODT texts end with a line break
// after their paragraph, while the RTF texts do not.
TEST(DocumentReader, readsRichTextAndWordProcessorDocuments)
{
    TestFolder folder;
    // \'e9 is a byte in the ANSI code page and has to become U+00E9, \par becomes a line break,
    // and the font table must not leak into the text.
    const QString rtf = folder.write("letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 Dear \\'e9mile,\\par Thanks}");
    // An .rtfd is a folder, and its text lies in TXT.rtf inside. The test passes the folder's
    // path, so the reader has to find that file itself.
    const QString bundle = folder.write("notes.rtfd/TXT.rtf", "{\\rtf1 From the bundle}");
    const QString docx = folder.filePath("letter.docx");
    writeZip(docx, {{"word/document.xml",
                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                       "<w:body><w:p><w:r><w:t>Word text</w:t></w:r></w:p></w:body></w:document>"}});
    const QString odt = folder.filePath("letter.odt");
    writeZip(odt, {{"content.xml",
                      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                      "<text:p>Writer text</text:p></office:text></office:body></office:document-content>"}});

    EXPECT_EQ(DocumentReader::readTextDocument(rtf), QStringLiteral("Dear \u00E9mile,\nThanks"));
    EXPECT_EQ(DocumentReader::readTextDocument(folder.filePath("notes.rtfd")), "From the bundle");
    EXPECT_EQ(DocumentReader::readTextDocument(docx), "Word text\n");
    EXPECT_EQ(DocumentReader::readTextDocument(odt), "Writer text\n");
}

// Mixes formats without support with damaged files of supported ones. Either way the answer is an
// empty text, not raw bytes or a partial result.
TEST(DocumentReader, givesNothingForFormatsItCannotRead)
{
    TestFolder folder;
    const QString xlsx = folder.filePath("sheet.xlsx");
    writeZip(xlsx, {{"xl/workbook.xml", "<workbook/>"}, {"xl/worksheets/sheet1.xml", "<worksheet/>"}});
    const QString ods = folder.filePath("sheet.ods");
    writeZip(ods, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}});
    const QString pages = folder.filePath("letter.pages");
    writeZip(pages, {{"Index/Document.iwa", QByteArray("\x00\x01\x02", 3)}});
    // The length is given because the header ends in zero bytes, at which a C string would stop.
    const QByteArray oleHeader("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00\x00\x00", 12);

    // The .doc holds the readable words "Legacy words", which must not be picked out of the binary
    // around them.
    for (const QString &path : {xlsx, ods, pages, folder.write("sheet.xls", oleHeader + QByteArray(600, '\0')),
             folder.write("letter.doc", oleHeader + "Legacy words" + QByteArray(600, '\0')),
             folder.write("budget.numbers", QByteArray("PK\x03\x04 broken", 11)),
             folder.write("page.webarchive", "bplist00\xD1\x01\x02"), folder.write("broken.docx", "not a zip"),
             folder.write("broken.rtf", "not rtf at all"), folder.filePath("missing.rtf")})
        EXPECT_EQ(DocumentReader::readTextDocument(path), "") << path.toStdString();
}

// These extensions are not among the plain-text ones tested above. The log and the JSON come back
// unchanged, while the XHTML loses its markup.
TEST(DocumentReader, readsOtherTextFilesByWhatTheyHold)
{
    TestFolder folder;
    EXPECT_EQ(DocumentReader::readTextDocument(folder.write("build.log", "line one\nline two")), "line one\nline two");
    EXPECT_EQ(DocumentReader::readTextDocument(folder.write("data.json", "{\"total\": 12}")), "{\"total\": 12}");
    EXPECT_EQ(DocumentReader::readTextDocument(folder.write("page.xhtml",
                  "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Hi</p></body></html>")),
        "Hi");
}

// Sends one file of each readable kind through read() and then checks the source each kind
// reports.
TEST(DocumentReader, readsEachKindItsOwnWay)
{
    TestFolder folder;
    const QString pdf = folder.filePath("letter.pdf");
    // Longer than 40 characters, so the text layer counts and the PDF is not sent to recognition.
    writeTextPdf(pdf, {"A letter with enough words in its text layer to count as text."});
    const QString text = folder.write("note.txt", "plain note");
    const QString page = folder.write("page.html", "<h1>Receipt</h1><p>Paid <i>in full</i></p>");
    const QString sheet = folder.write("table.csv", "a,b\n1,2");
    const QString image = folder.write("scan.png", "not really a picture");
    FakeDocumentRecognition recognition;
    recognition.fileTexts[image] = "recognised words";

    // Trimmed because text from a PDF page ends with a line break.
    EXPECT_EQ(runTask(DocumentReader::read(pdf, FileKind::pdf, recognition)).trimmed(),
        "A letter with enough words in its text layer to count as text.");
    EXPECT_EQ(runTask(DocumentReader::read(text, FileKind::text, recognition)), "plain note");
    EXPECT_EQ(runTask(DocumentReader::read(page, FileKind::text, recognition)), "Receipt\nPaid in full");
    EXPECT_EQ(runTask(DocumentReader::read(sheet, FileKind::spreadsheet, recognition)), "a,b\n1,2");
    EXPECT_EQ(runTask(DocumentReader::read(image, FileKind::image, recognition)), "recognised words");
    // Only the image may have been handed to recognition as a file; the other four were read
    // directly.
    EXPECT_EQ(recognition.files, QStringList{image});

    using DocumentUnderstanding::TextSource;
    EXPECT_EQ(runTask(DocumentReader::readWithSource(image, FileKind::image, recognition)).source,
              TextSource::recognised);
    // Everything not recognised from a picture counts as typed, including a spreadsheet in CSV
    // form.
    for (const auto &[path, kind] : {std::pair{pdf, FileKind::pdf}, std::pair{text, FileKind::text},
                                     std::pair{sheet, FileKind::spreadsheet}})
        EXPECT_EQ(runTask(DocumentReader::readWithSource(path, kind, recognition)).source, TextSource::typed)
            << path.toStdString();
}

// 30,000 characters are more than the limit for text files and PDFs, but read() passes an image's
// recognised text on without cutting it.
TEST(DocumentReader, keepsAnImagesRecognisedTextWhole)
{
    TestFolder folder;
    const QString image = folder.write("poster.png", "picture");
    FakeDocumentRecognition recognition;
    recognition.fileTexts[image] = QString(30000, 'x');

    EXPECT_EQ(runTask(DocumentReader::read(image, FileKind::image, recognition)).size(), 30000);
}

// The fake has no text prepared for this path, and the reader turns that into an empty result.
TEST(DocumentReader, givesNothingWhenAnImageCannotBeRecognised)
{
    TestFolder folder;
    FakeDocumentRecognition recognition;

    EXPECT_EQ(runTask(DocumentReader::read(folder.write("broken.png", "x"), FileKind::image, recognition)), "");
}

TEST(DocumentReader, givesNothingForKindsThatHoldNoDocumentText)
{
    TestFolder folder;
    // Readable text under every name, so only the kind can explain an empty result.
    const QString path = folder.write("readable.txt", "words that could be read");
    FakeDocumentRecognition recognition;
    // A prepared text as well, so a wrong turn to recognition would show up in the result.
    recognition.fileTexts[path] = "recognised";

    for (FileKind kind : {FileKind::presentation, FileKind::audio, FileKind::video, FileKind::installer,
             FileKind::archive, FileKind::other})
        EXPECT_EQ(runTask(DocumentReader::read(path, kind, recognition)), "") << toRaw(kind).toStdString();
    // The kind must be enough to decide: recognition is not even asked.
    EXPECT_TRUE(recognition.files.isEmpty());
}

// Leaves out the recognition argument, so read() uses the shared one on really drawn text. The
// scan is checked in parts and the image against its whole text.
TEST(DocumentReader, readsScansAndImagesWithTheSharedTextRecognition)
{
    TestFolder folder;
    const QString scan = folder.filePath("scan.pdf");
    writeScannedPdf(scan, {"INVOICE NUMBER 4711\nTOTAL DUE 128 EUROS"});
    const QString image = folder.filePath("note.png");
    QImage picture(900, 200, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it has to be filled before drawing.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(QFont("DejaVu Sans", 40));
    painter.drawText(QRect(20, 20, 860, 160), Qt::AlignVCenter, "PARKING TICKET");
    // The painter must finish before the picture is saved, since it may still be drawing into it.
    painter.end();
    ASSERT_TRUE(picture.save(image));

    const QString scanText = runTask(DocumentReader::read(scan, FileKind::pdf));
    const QString imageText = runTask(DocumentReader::read(image, FileKind::image));

    EXPECT_TRUE(scanText.contains("INVOICE NUMBER 4711")) << scanText.toStdString();
    EXPECT_TRUE(scanText.contains("TOTAL DUE 128")) << scanText.toStdString();
    EXPECT_TRUE(scanText.endsWith("\n"));
    EXPECT_EQ(imageText, "PARKING TICKET");
    // Bytes that are no picture must give an empty text from the real recognition as well as from
    // the fake.
    EXPECT_EQ(runTask(DocumentReader::read(folder.write("broken.png", "no picture"), FileKind::image)), "");
}

// A large but plausible scan must be read without a log line, while a picture over the cap must
// give no text and one line with the reason.
TEST(DocumentReader, readsALargeScanAndSaysWhyItRefusesOneOverTheCap)
{
    static QStringList messages;
    messages.clear();
    TestFolder folder;
    // A page of A4 scanned at 600 dots per inch, in colour: 35 megapixels.
    const QString scan = folder.filePath("scan-secret.jpg");
    {
        QImage page(5000, 7000, QImage::Format_RGB888);
        page.fill(Qt::white);
        QPainter painter(&page);
        QFont font("DejaVu Sans");
        // Sized in pixels so that the letters do not depend on the resolution set for the image.
        font.setPixelSize(90);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(600, 900, "NORTHWIND TRADERS");
        painter.drawText(600, 1100, "Invoice 4711 of 25/12/2018");
        painter.drawText(600, 1300, "Total due 128.50");
        painter.end();
        ASSERT_TRUE(page.save(scan, "JPEG", 80));
    }
    // Only a header, without any pixel data: 12000 * 9000 = 108 megapixels. The refusal has to
    // come from the size the header declares, before any pixels are decoded.
    const QString huge = folder.write("huge-secret.pgm", "P5\n12000 9000\n255\n");
    // Installed after both fixtures are written, so messages from drawing or saving them are not
    // counted.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });

    const QString scanText = runTask(DocumentReader::read(scan, FileKind::image));
    // Copied before the list is cleared, so each reading is judged by its own messages.
    const QStringList scanMessages = messages;
    messages.clear();
    const QString hugeText = runTask(DocumentReader::read(huge, FileKind::image));
    const QStringList hugeMessages = messages;
    qInstallMessageHandler(previous);

    EXPECT_TRUE(scanText.contains("NORTHWIND TRADERS")) << scanText.toStdString();
    EXPECT_TRUE(scanText.contains("Invoice 4711 of 25/12/2018")) << scanText.toStdString();
    EXPECT_TRUE(scanText.contains("Total due 128.50")) << scanText.toStdString();
    // Also fails on a mere warning about the size of an accepted scan.
    EXPECT_TRUE(scanMessages.isEmpty()) << scanMessages.join('\n').toStdString();
    EXPECT_EQ(hugeText, "");
    ASSERT_EQ(hugeMessages.size(), 1) << hugeMessages.join('\n').toStdString();
    EXPECT_TRUE(hugeMessages[0].contains("megapixels")) << hugeMessages[0].toStdString();
    // The message has to explain the refusal without naming the file; "secret" is part of the name
    // for this check.
    EXPECT_FALSE(hugeMessages[0].contains("secret"));
}
