/*
 * Feeds DocumentReader files that could make a reader hang or fill the memory, and checks that it
 * returns the expected text within a memory and a time bound. The helpers build the raw PDF, ODT,
 * DOCX and Unicode bytes as well as pipes, sockets and links, and one table pairs each such file
 * with its expected text. For each row the test makes the file, starts a Watchdog beside the
 * reading, runs the coroutine to its end and takes the figures before the Watchdog is destroyed.
 * Two more tests swap in a Qt message handler to check what a failed or refused reading logs.
 */
#include "HalvernCore/Documents/DocumentReader.h"

#include "DocumentFixtures.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "FakeDocumentRecognition.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

using namespace DocumentFixtures;

namespace {

// The second field of statm counts resident pages, so 2560 pages of 4096 bytes give 10,485,760
// bytes. An unreadable or short file gives 0.
qint64 residentMemory()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Watches one reading from beside it: samples the process's memory every few milliseconds
// and ends the process with a message when the reading runs far past its bounds, since a
// reader that hangs or eats all memory would otherwise take the whole test run with it.
class Watchdog
{
public:
    // The baselines are taken before the thread exists. The timer starts in the body, after the
    // thread, which does not matter to watch(): it keeps its own start time and never touches
    // m_timer.
    Watchdog(std::string name, qint64 memoryBound, std::chrono::milliseconds timeBound)
        : m_name(std::move(name))
        , m_baseline(residentMemory())
        , m_peakBefore(peakMemory())
        , m_memoryBound(memoryBound)
        , m_timeBound(timeBound)
        , m_thread([this] { watch(); })
    {
        m_timer.start();
    }

    // The flag is set under the mutex so that the waiting thread cannot miss it between its check
    // and its sleep. The lock must be released before join(), because watch() takes the mutex
    // again when it wakes.
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // The most memory the reading took above where it started, in bytes.
    qint64 memoryUsed() const { return std::max(m_peak.load() - m_baseline, peakMemory() - m_peakBefore); }
    // Keeps counting until the object is gone, so the caller has to read it right after the
    // reading ends.
    qint64 elapsed() const { return m_timer.elapsed(); }

private:
    // wait_for() doubles as the sampling pause: it gives false after 2 ms without m_done, which
    // runs the loop body, and true as soon as the destructor sets the flag. The mutex is held
    // while sampling and released while waiting, so the destructor waits for one sample at most.
    void watch()
    {
        std::unique_lock lock(m_mutex);
        const auto start = std::chrono::steady_clock::now();
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_done; })) {
            const qint64 resident = residentMemory();
            // A separate load and store are enough here because this thread is the only one that
            // writes m_peak.
            m_peak = std::max(m_peak.load(), resident);
            // The limit for ending the process lies far above the bound the test checks, so a
            // moderate excess shows up as an ordinary failed expectation. A bound of 64 MiB gives
            // 8 * 64 + 512 = 1024 MiB, and one of 400 MiB gives 3712 MiB.
            if (resident - m_baseline > 8 * m_memoryBound + (512 << 20))
                giveUp("took %lld MB", (long long)((resident - m_baseline) >> 20));
            // Ten times the bound, so a row with 2000 ms is ended after about 20 seconds. The
            // message names this limit, not the measured time.
            if (std::chrono::steady_clock::now() - start > 10 * m_timeBound)
                giveUp("ran for %lld ms", (long long)(10 * m_timeBound.count()));
        }
    }

    // Aborts the whole process, since a thread stuck in a blocking call cannot be stopped from
    // here. The format must take exactly one long long.
    void giveUp(const char *format, long long figure)
    {
        std::fprintf(stderr, "Reading \"%s\" ", m_name.c_str());
        std::fprintf(stderr, format, figure);
        std::fprintf(stderr, ": ended\n");
        std::abort();
    }

    std::string m_name;
    // Resident memory before the reading; both the sampled peak and the abort limit are measured
    // from it.
    qint64 m_baseline;
    // Lets memoryUsed() also count the rise in peakMemory(), and use the larger of the two rises,
    // in case a short spike falls between two samples.
    qint64 m_peakBefore;
    qint64 m_memoryBound;
    std::chrono::milliseconds m_timeBound;
    // Atomic because memoryUsed() reads it from the test's thread without the mutex. It stays 0 if
    // the reading ends before the first sample; the sampled rise is then negative and the rise in
    // peakMemory() decides.
    std::atomic<qint64> m_peak = 0;
    QElapsedTimer m_timer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    bool m_done = false;
    // Has to stay the last member: members are initialised in the order of their declaration, and
    // watch() uses the mutex, the condition, the flag and the bounds as soon as the thread starts.
    std::thread m_thread;
};

// A one-page PDF whose page runs the given content stream, compressed, with Helvetica as /F1.
QByteArray pdfWithContent(const QByteArray &content)
{
    const QByteArray compressed = qCompress(content, 9).mid(4); // the zlib stream without Qt's length
    // An object's number is its place in this list plus one, and the references inside the objects
    // rely on it: "4 0 R" is the content stream and "5 0 R" the font. Adding or moving an entry
    // means renumbering them.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(compressed.size()) + " /Filter /FlateDecode >>\nstream\n"
            + compressed + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        // Taken before the object is appended, since a cross-reference entry points at the first
        // byte of "1 0 obj". The header is 9 bytes long, so the first offset is 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Each entry must be exactly 20 bytes, which is why the offsets are padded to ten digits
    // and a space stands before the line feed.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the byte position of the table, which was noted before the table was
    // appended.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

// Saves the graphics state depth times, shows the text at the innermost level and restores as
// often. Each level costs four bytes, so ten million levels make a 40 MB content stream. The text
// goes into a PDF string as it is, so it must not hold a backslash or an unmatched parenthesis.
QByteArray nestedGraphicsStates(int depth, const QByteArray &text)
{
    return QByteArray("q ").repeated(depth) + "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET "
        + QByteArray("Q ").repeated(depth);
}

// The paragraph is inserted as raw XML, which lets callers pass elements such as text:s; plain
// text with markup characters would need escaping first.
QByteArray odtWithParagraph(const QByteArray &paragraph)
{
    return "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text><text:p>"
        + paragraph + "</text:p></office:text></office:body></office:document-content>";
}

// Takes raw XML as well, so the caller supplies the paragraphs and runs.
QByteArray docxWithBody(const QByteArray &body)
{
    return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "</w:body></w:document>";
}

// Writes the byte order mark and then each UTF-16 unit as two bytes. U+00E9 becomes 00 E9 in
// big-endian order and E9 00 in little-endian order.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar character : text) {
        const char high = char(character.unicode() >> 8), low = char(character.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

QByteArray utf32LittleEndian(const QString &text)
{
    // The length is given because the mark itself holds zero bytes. Its first two bytes equal the
    // UTF-16 little-endian mark, so a reader has to look for the longer mark first.
    QByteArray bytes("\xFF\xFE\x00\x00", 4);
    // toUcs4() joins surrogate pairs into one code point, which is then written lowest byte first:
    // U+1F9FE becomes FE F9 01 00.
    for (char32_t codePoint : text.toUcs4()) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((codePoint >> shift) & 0xFF);
    }
    return bytes;
}

// Opening a FIFO for reading blocks until a writer comes, and none does here, so a reader that
// simply opens the path would hang. A failed ASSERT leaves only this helper; the test asks for
// fatal failures after calling it.
void makeFifo(const QString &path)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// bind() creates the file system entry, which remains after the descriptor is closed.
void makeSocket(const QString &path)
{
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less, so that the zeroed address keeps a terminating zero after the path. A very
    // deep temporary folder would fail here.
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::copy(name.begin(), name.end(), address.sun_path);
    ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(descriptor);
}

// The links made here lead to /dev/zero, which never reports an end of file, so a reader that
// reads to the end would not finish.
void makeLink(const QString &target, const QString &path)
{
    ASSERT_TRUE(QFile::link(target, path));
}

constexpr qint64 megabytes = 1024 * 1024;

// One row of the table: make creates the file at the path it is given, and expected is the whole
// text the reader must return, not just a part of it. The bounds apply unless a row sets its own,
// as the two PDF rows do.
struct HostileFile
{
    const char *name;
    QString fileName;
    FileKind kind;
    std::function<void(const QString &path)> make;
    QString expected;
    qint64 memoryBound = 64 * megabytes;
    std::chrono::milliseconds timeBound{ 2000 };
};

QString spaces(qsizetype count)
{
    return QString(count, u' ');
}

} // namespace

TEST(DocumentReader, staysBoundedOnHostileFiles)
{
    const QString page = QStringLiteral("Receipt from the hostile page");
    // Must match the sentence drawn into nested.pdf below. At 55 characters it is long enough for
    // the text layer to count; one under 40 would send the page to recognition.
    const QString longLayer = QStringLiteral("A page nested one hundred thousand graphics states deep");
    const HostileFile files[] = {
        { "HTML linking a stylesheet at /dev/zero", "linked.html", FileKind::text,
            [](const QString &path) {
                // The file closes when the lambda returns, so the bytes are on their way to disk
                // before the reader opens the path.
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write("<html><head><link rel=stylesheet href=\"/dev/zero\"></head><body>Receipt from "
                           "the hostile page</body></html>");
            },
            page },
        { "HTML importing /dev/zero and showing it as a picture", "imports.html", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write("<style>@import url(/dev/zero);</style><img src=\"/dev/zero\"><p>Receipt from the "
                           "hostile page</p>"
                           "<img src=\"file:///dev/zero\">");
            },
            page },
        { "HTML with 10,000 nested divisions", "divisions.html", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(QByteArray("<div>").repeated(10000) + "Receipt from the hostile page"
                    + QByteArray("</div>").repeated(10000));
            },
            page },
        { "HTML with 10,000 nested tables", "tables.html", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // None of these tags is closed, so the nesting lasts to the end of the file, and
                // the phrase must still come out alone.
                file.write(QByteArray("<table><tr><td>").repeated(10000) + "Receipt from the hostile page");
            },
            page },
        { "HTML with 40,000 bold elements", "bold.html", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(QByteArray("<b>").repeated(40000) + "Receipt from the hostile page");
            },
            page },
        { "ODT repeating 20,001 spaces over and over", "spaces.odt", FileKind::text,
            [](const QString &path) {
                // Asks for 40,000 * 20,001 = 800,040,000 spaces from a small archive. The text is
                // expected to stop at the character limit, of which "Start" takes five.
                writeZip(path,
                    { { "content.xml",
                        odtWithParagraph(
                            "Start" + QByteArray("<text:s text:c=\"20001\"/>").repeated(40000)) } });
            },
            "Start" + spaces(DocumentReader::characterLimit - 5) },
        { "ODT asking for a huge run of spaces", "huge-count.odt", FileKind::text,
            [](const QString &path) {
                // The count does not fit in 32 bits. It has to be cut down to what the limit
                // leaves, not wrapped or dropped, since the expected text is filled with spaces up
                // to the limit.
                writeZip(
                    path, { { "content.xml", odtWithParagraph("Start<text:s text:c=\"99999999999\"/>") } });
            },
            "Start" + spaces(DocumentReader::characterLimit - 5) },
        { "DOCX nesting 15 MB of runs", "nested.docx", FileKind::text,
            [](const QString &path) {
                // Three million opening tags of five bytes make 15 MB before the first text, and
                // the closing tags add 18 MB. The expected result is no text at all, not even
                // "deep".
                writeZip(path,
                    { { "word/document.xml",
                        docxWithBody("<w:p>" + QByteArray("<w:r>").repeated(3'000'000) + "<w:t>deep</w:t>"
                            + QByteArray("</w:r>").repeated(3'000'000) + "</w:p>") } });
            },
            "" },
        { "DOCX holding one word of 15 MB", "long-word.docx", FileKind::text,
            [](const QString &path) {
                // A single text node far over the character limit. Unlike the runs of spaces
                // above, it is expected to give nothing instead of a cut text.
                writeZip(path,
                    { { "word/document.xml",
                        docxWithBody(
                            "<w:p><w:r><w:t>" + QByteArray(15'000'000, 'a') + "</w:t></w:r></w:p>") } });
            },
            "" },
        { "DOCX with an attribute of 15 MB", "long-attribute.docx", FileKind::text,
            [](const QString &path) {
                // The oversized part is an attribute and the text after it is ordinary, yet the
                // document is still expected to give nothing.
                writeZip(path,
                    { { "word/document.xml",
                        docxWithBody("<w:p w:x=\"" + QByteArray(15'000'000, 'a')
                            + "\"><w:r><w:t>after</w:t></w:r></w:p>") } });
            },
            "" },
        { "a FIFO named .txt", "pipe.txt", FileKind::text, makeFifo, "" },
        { "a FIFO named .html", "pipe.html", FileKind::text, makeFifo, "" },
        { "a FIFO named .docx", "pipe.docx", FileKind::text, makeFifo, "" },
        { "a FIFO named .pdf", "pipe.pdf", FileKind::pdf, makeFifo, "" },
        { "a FIFO named .png", "pipe.png", FileKind::image, makeFifo, "" },
        { "a FIFO named .jpg", "pipe.jpg", FileKind::image, makeFifo, "" },
        { "a socket named .png", "socket.png", FileKind::image, makeSocket, "" },
        { "a link to /dev/zero named .txt", "zero.txt", FileKind::text,
            [](const QString &path) { makeLink("/dev/zero", path); }, "" },
        { "a link to /dev/zero named .rtf", "zero.rtf", FileKind::text,
            [](const QString &path) { makeLink("/dev/zero", path); }, "" },
        { "a link to /dev/zero named .pdf", "zero.pdf", FileKind::pdf,
            [](const QString &path) { makeLink("/dev/zero", path); }, "" },
        { "a link to /dev/zero named .jpg", "zero.jpg", FileKind::image,
            [](const QString &path) { makeLink("/dev/zero", path); }, "" },
        { "UTF-16 little-endian text with its mark", "utf16le.txt", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // The expected text has no byte order mark, so the reader must use it and then
                // leave it out.
                file.write(utf16(QStringLiteral("Caf\u00E9 receipt \u20AC 5"), false));
            },
            QStringLiteral("Caf\u00E9 receipt \u20AC 5") },
        { "UTF-16 big-endian text with its mark", "utf16be.txt", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(utf16(QStringLiteral("Caf\u00E9 receipt \u20AC 5"), true));
            },
            QStringLiteral("Caf\u00E9 receipt \u20AC 5") },
        { "UTF-32 text with its mark", "utf32.txt", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // The receipt sign lies beyond U+FFFF: one unit in the file, but a surrogate pair
                // in the expected QString.
                file.write(utf32LittleEndian(QStringLiteral("Caf\u00E9 receipt \U0001F9FE 5")));
            },
            QStringLiteral("Caf\u00E9 receipt \U0001F9FE 5") },
        { "a sparse file named .txt", "sparse.txt", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // Grows the file to 1 GiB without writing data; the hole reads as zero bytes,
                // which must leave no text.
                file.resize(qint64(1) << 30);
            },
            "" },
        { "a binary file named .txt", "binary.txt", FileKind::text,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // The explicit length is needed because a C string would end at the first zero
                // byte. The bytes 00, 01, 02 and 1B are expected to vanish, while 7F, the tab and
                // the line ending stay.
                file.write(QByteArray("\x00\x01\x02Total\x00 12\x1B\x7F\tEUR\r\n\x00", 20));
            },
            "Total 12\x7F\tEUR\r\n" },
        { "a PDF nesting 100,000 graphics states", "nested.pdf", FileKind::pdf,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(pdfWithContent(nestedGraphicsStates(
                    100'000, "A page nested one hundred thousand graphics states deep")));
            },
            longLayer + "\n", 400 * megabytes, std::chrono::milliseconds(5000) },
        { "a PDF nesting 10 million graphics states in 40 KB", "bomb.pdf", FileKind::pdf,
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // Compressed, the 40 MB of operators shrink to a small file, so the file's size
                // says nothing about the work inside. The page is expected to give no text, within
                // a wider bound of 400 MiB and 8 seconds.
                file.write(pdfWithContent(nestedGraphicsStates(10'000'000, "Never reached")));
            },
            "", 400 * megabytes, std::chrono::milliseconds(8000) },
    };
    for (const HostileFile &hostile : files) {
        TestFolder folder;
        const QString path = folder.filePath(hostile.fileName);
        hostile.make(path);
        // Stops the test when a helper such as makeSocket() failed, because its ASSERT returned
        // only from the helper.
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << hostile.name;
        // QFileInfo follows links, so pipes, sockets and links to /dev/zero count as 0 here; only
        // regular files are held below 2 GiB.
        ASSERT_LT(QFileInfo(path).isFile() ? QFileInfo(path).size() : 0, qint64(1) << 31) << hostile.name;
        FakeDocumentRecognition recognition;
        QString text;
        qint64 memoryUsed = 0, elapsed = 0;
        {
            // The inner block ends the Watchdog before the checks, so that it watches the reading
            // alone.
            const Watchdog watchdog(hostile.name, hostile.memoryBound, hostile.timeBound);
            // Images go to the shared recognition so that real image reading meets the pipe,
            // socket or endless link; the other kinds get the fake.
            text = runTask(DocumentReader::read(path, hostile.kind,
                hostile.kind == FileKind::image ? DocumentRecognition::shared() : recognition));
            memoryUsed = watchdog.memoryUsed();
            elapsed = watchdog.elapsed();
        }

        EXPECT_EQ(text, hostile.expected) << hostile.name;
        EXPECT_LT(memoryUsed, hostile.memoryBound) << hostile.name;
        EXPECT_LT(elapsed, hostile.timeBound.count()) << hostile.name;
    }
}

// Each exception must end inside the reader: the caller gets an empty text, and the log gets a
// single line that does not name the file.
TEST(DocumentReader, turnsAnyFailureOfAReaderIntoNothingAndOneLogLine)
{
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture. Cleared because the list outlives a run when tests are repeated in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });

    class ThrowingRecognition : public FakeDocumentRecognition
    {
    public:
        QCoro::Task<QString> recognizeFile(QString) override
        {
            // The co_return after the throw is never reached, but it makes the function a
            // coroutine, so the exception travels through the task to whoever awaits it. An int is
            // caught only by a catch-all handler.
            throw 42; // not even a standard exception
            co_return QString();
        }
        QCoro::Task<QString> recognizeImage(QImage) override
        {
            throw std::bad_alloc();
            co_return QString();
        }
    } recognition;
    TestFolder folder;
    // Both names contain "secret" so that the last loop can tell whether a message gives a file
    // name away.
    const QString image = folder.write("secret-payslip.png", "picture");
    const QString scan = folder.filePath("secret-statement.pdf");
    writeScannedPdf(scan, { "PAGE" });

    // The image goes to recognizeFile() and meets the int; the scan is drawn and goes to
    // recognizeImage(), where it meets the bad_alloc.
    const QString imageText = runTask(DocumentReader::read(image, FileKind::image, recognition));
    const QStringList imageMessages = messages;
    messages.clear();
    const QString scanText = runTask(DocumentReader::read(scan, FileKind::pdf, recognition));
    const QStringList scanMessages = messages;
    // Put back before the checks, since a failed ASSERT returns at once and would leave the
    // handler installed.
    qInstallMessageHandler(previous);

    EXPECT_EQ(imageText, "");
    EXPECT_EQ(scanText, "");
    ASSERT_EQ(imageMessages.size(), 1) << imageMessages.join('\n').toStdString();
    ASSERT_EQ(scanMessages.size(), 1) << scanMessages.join('\n').toStdString();
    EXPECT_TRUE(scanMessages[0].contains("bad_alloc") || scanMessages[0].contains("memory"))
        << scanMessages[0].toStdString();
    for (const QString &message : imageMessages + scanMessages)
        EXPECT_FALSE(message.contains("secret")) << message.toStdString();
}

// A PDF header on 20 GB of holes: over the size bound, it is not read at all.
TEST(DocumentReader, leavesAPdfOverTheSizeBoundUnread)
{
    TestFolder folder;
    const QString path = folder.filePath("sparse.pdf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        // The file system stores only the header; the rest is a hole, so the test needs no 20 GB
        // of disk space.
        ASSERT_TRUE(file.resize(qint64(20) * 1024 * 1024 * 1024));
    }
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });
    FakeDocumentRecognition recognition;
    QString text;
    qint64 elapsed = 0;
    {
        const Watchdog watchdog("a sparse 20 GB PDF", 64 * megabytes, std::chrono::milliseconds(2000));
        text = runTask(DocumentReader::read(path, FileKind::pdf, recognition));
        elapsed = watchdog.elapsed();
    }
    qInstallMessageHandler(previous);

    EXPECT_EQ(text, "");
    EXPECT_LT(elapsed, 2000);
    // 20 * 1024 = 20480 MiB. Comparing the whole list also proves that nothing else was logged and
    // that the path is not mentioned.
    EXPECT_EQ(messages, QStringList{"A PDF of 20480 MiB is larger than the 512 MiB that are read; it is left unread"});
}
