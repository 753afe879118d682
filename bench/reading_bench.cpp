// Reading documents: for 1,000 ordinary HTML, DOCX, ODT, RTF and plain-text files each, the
// median time to read one and the peak memory while reading them all; then the same for a
// set of hostile files (deep nesting, huge repeat counts, resources at /dev/zero, a PDF that
// nests ten million graphics states). Each figure stands beside reading the same bytes from
// disk, measured in the same run.

#include "HalvernCore/Documents/DocumentReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

namespace {

// Builds its own test files in a temporary folder and times the document reader on them. The
// generators turn lists of paragraphs into the bytes of each format, the write helpers put them on
// disk, and main hands the finished paths to the measuring function, whose figures go straight to
// the printer. Files are always written before measuring starts, so making them costs nothing in
// the figures. The ordinary documents share one seeded random generator, while the hostile ones
// are fixed strings or sizes.
constexpr int documentsPerFormat = 1000;

// Takes the second field of statm, which counts resident pages, and multiplies it by the page size
// to get bytes. Yields 0 when the file can't be opened or has too few fields.
qint64 residentMemory()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The highest resident memory above the starting point while it lives, sampled every
// millisecond from a thread of its own.
class MemorySampler
{
public:
    // The baseline is read before the thread starts, so the sampler's own thread counts as growth.
    // A rise and fall within one sleep can go unseen.
    MemorySampler()
        : m_baseline(residentMemory())
        , m_thread([this] {
            while (!m_done) {
                // Only this thread writes the peak, so a separate load and store lose no update.
                m_peak = std::max(m_peak.load(), residentMemory());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~MemorySampler() { stop(); }

    qint64 stop()
    {
        // The exchange lets just the first call join the thread. The destructor calls this again
        // after an explicit stop, and a second join on the same thread would throw.
        if (!m_done.exchange(true))
            m_thread.join();
        // Clamped because the peak starts at 0 and stays below the baseline if the thread ends
        // before taking a sample.
        return std::max<qint64>(0, m_peak - m_baseline);
    }

private:
    qint64 m_baseline;
    std::atomic<qint64> m_peak = 0;
    std::atomic<bool> m_done = false;
    // Must stay the last member: members are initialised in this order, and the thread uses the
    // peak and the flag as soon as it starts.
    std::thread m_thread;
};

// Answers with empty text at once, so the PDF figures contain no time for recognising images.
class NoRecognition : public DocumentRecognition
{
public:
    QCoro::Task<QString> recognizeFile(QString) override { co_return QString(); }
    QCoro::Task<QString> recognizeImage(QImage) override { co_return QString(); }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Makes an archive with a single entry. The entry has to be closed before the archive, because
// closing the archive writes the directory that lists it.
void writeZip(const QString &path, const QString &entryName, const QByteArray &contents)
{
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    QuaZipFile file(&zip);
    file.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName));
    file.write(contents);
    file.close();
    zip.close();
}

// Paragraphs of an ordinary letter or invoice, about 3 KB in all.
QList<QByteArray> paragraphs(std::mt19937 &random)
{
    static const QList<QByteArray> words = { "invoice", "total", "payment", "account", "due", "thank", "you",
        "service", "period", "amount", "customer", "number", "March", "delivered", "please", "reference" };
    QList<QByteArray> result;
    for (int paragraph = 0; paragraph < 24; ++paragraph) {
        QByteArray text;
        for (int word = 0; word < 18; ++word)
            text += words[random() % words.size()] + ' ';
        // Whole amounts from 0.00 to 999.00.
        text += QByteArray::number(int(random() % 1000)) + ".00 EUR";
        result.append(text);
    }
    return result;
}

QByteArray html(const QList<QByteArray> &body)
{
    QByteArray page
        = "<html><head><title>Invoice</title><style>td { padding: 2px }</style></head><body><h1>Invoice</h1>";
    // Every fourth paragraph becomes a table row: of 24, those at index 3, 7, 11, 15, 19 and 23,
    // leaving 18 plain ones with an entity and a bold tag to decode.
    for (qsizetype index = 0; index < body.size(); ++index)
        page += index % 4 == 3 ? "<table><tr><td>" + body[index] + "</td><td>12.00</td></tr></table>"
                               : "<p>" + body[index] + " &amp; <b>more</b></p>";
    return page + "</body></html>";
}

// Paragraphs go in unescaped. The ordinary words hold no markup characters, and the nested-runs
// case relies on this to slip its own tags into the body.
QByteArray docx(const QList<QByteArray> &body)
{
    QByteArray xml
        = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const QByteArray &paragraph : body)
        xml += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>" + paragraph + "</w:t></w:r></w:p>";
    return xml + "</w:body></w:document>";
}

// The text:s element stands for a run of spaces, here two, whose length is given by its count
// attribute. Paragraphs are unescaped here too, which the repeated-spaces case needs.
QByteArray odt(const QList<QByteArray> &body)
{
    QByteArray xml
        = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
    for (const QByteArray &paragraph : body)
        xml += "<text:p>" + paragraph + "<text:s text:c=\"2\"/>end</text:p>";
    return xml + "</office:text></office:body></office:document-content>";
}

QByteArray rtf(const QList<QByteArray> &body)
{
    QByteArray document = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0 ";
    for (const QByteArray &paragraph : body)
        document += "{\\b " + paragraph + "}\\par ";
    return document + "}";
}

QByteArray text(const QList<QByteArray> &body)
{
    return body.join('\n');
}

// Wraps a content stream in a one-page PDF with a correct cross-reference table, so a reader needs
// no repair pass to reach the content.
QByteArray pdfWithContent(const QByteArray &content)
{
    // qCompress puts a four-byte length before the zlib data. FlateDecode expects the bare zlib
    // stream, so those bytes are dropped.
    const QByteArray compressed = qCompress(content, 9).mid(4);
    // An object's number is its position plus one, and the references inside rely on it: 4 0 R is
    // the content and 5 0 R the font. Reordering the list breaks them.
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
        // Taken before the object is appended, since the table needs the byte where it begins. The
        // first is 9, the length of the header line, and is written as 0000000009.
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // Six entries: the free entry 0 and the five objects. Each entry must be exactly 20 bytes,
    // which is why there is a space before the newline.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    return pdf + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
}

// Chooses the reader by file extension. For a PDF it blocks until the task finishes, so the local
// recognition object outlives its use.
QString read(const QString &path)
{
    if (path.endsWith(".pdf")) {
        NoRecognition recognition;
        return QCoro::waitFor(DocumentReader::readPDF(path, recognition));
    }
    return DocumentReader::readTextDocument(path);
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values,
// so index 500 of 1,000; a single value is its own median.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

struct Figures
{
    double readingMedian = 0; // ms
    double baselineMedian = 0; // ms
    double slowest = 0; // ms
    qint64 peakMemory = 0; // bytes
};

// Needs at least one path, because the slowest time is read from the list of timings. The plain
// reads are all done before the sampler starts, so their buffers don't count towards the peak.
Figures measure(const QStringList &paths)
{
    Figures figures;
    QList<double> baseline;
    for (const QString &path : paths) {
        QElapsedTimer timer;
        timer.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        baseline.append(timer.nsecsElapsed() / 1e6);
        Q_UNUSED(bytes);
    }
    QList<double> reading;
    MemorySampler sampler;
    for (const QString &path : paths) {
        QElapsedTimer timer;
        timer.start();
        const QString result = read(path);
        // Taken while the result is still alive, so freeing the text isn't timed; the baseline
        // treats its bytes the same way.
        reading.append(timer.nsecsElapsed() / 1e6);
        Q_UNUSED(result);
    }
    figures.peakMemory = sampler.stop();
    figures.readingMedian = median(reading);
    figures.baselineMedian = median(baseline);
    figures.slowest = *std::max_element(reading.begin(), reading.end());
    return figures;
}

void print(const char *name, const Figures &figures)
{
    // The ratio prints as 0 when the baseline is 0, avoiding a division by zero. The shift turns
    // bytes into whole mebibytes, rounding down.
    std::printf("%-34s median %8.3f ms per document (baseline read %.3f ms, %.1fx), slowest %8.1f ms, peak "
                "memory +%lld MB\n",
        name, figures.readingMedian, figures.baselineMedian,
        figures.baselineMedian > 0 ? figures.readingMedian / figures.baselineMedian : 0.0, figures.slowest,
        (long long)(figures.peakMemory >> 20));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is constructed, which is when Qt picks its
    // platform plugin. With it the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTemporaryDir folder;
    // A fixed seed gives the same documents on each run, so figures can be compared.
    std::mt19937 random(7);

    const struct
    {
        const char *name;
        const char *extension;
        std::function<void(const QString &, const QList<QByteArray> &)> write;
    } formats[] = {
        { "HTML", "html",
            [](const QString &path, const QList<QByteArray> &body) { writeFile(path, html(body)); } },
        { "DOCX", "docx",
            [](const QString &path, const QList<QByteArray> &body) {
                writeZip(path, "word/document.xml", docx(body));
            } },
        { "ODT", "odt",
            [](const QString &path, const QList<QByteArray> &body) {
                writeZip(path, "content.xml", odt(body));
            } },
        { "RTF", "rtf",
            [](const QString &path, const QList<QByteArray> &body) { writeFile(path, rtf(body)); } },
        { "text", "txt",
            [](const QString &path, const QList<QByteArray> &body) { writeFile(path, text(body)); } },
    };
    for (const auto &format : formats) {
        QStringList paths;
        for (int index = 0; index < documentsPerFormat; ++index) {
            paths.append(folder.filePath(
                QStringLiteral("%1-%2.%3").arg(format.extension).arg(index).arg(format.extension)));
            format.write(paths.last(), paragraphs(random));
        }
        // The temporary byte array behind the name lives until the whole statement ends, so the
        // pointer stays valid while measure runs and print uses it.
        print(QStringLiteral("%1 x%2").arg(format.name).arg(documentsPerFormat).toUtf8().constData(),
            measure(paths));
    }

    const QString nestedText = "Deep text";
    const struct
    {
        const char *name;
        QString file;
        std::function<void(const QString &)> write;
    } hostile[] = {
        { "HTML naming /dev/zero", "zero.html",
            [](const QString &path) {
                // Reading /dev/zero never reaches an end, so a reader that loaded the stylesheet,
                // the import or the image in full would not finish.
                writeFile(path,
                    "<link rel=stylesheet href=\"/dev/zero\"><style>@import url(/dev/zero);</style><img "
                    "src=\"/dev/zero\">Text");
            } },
        { "HTML, 10,000 nested div", "div.html",
            [](const QString &path) {
                writeFile(path,
                    QByteArray("<div>").repeated(10000) + "Text" + QByteArray("</div>").repeated(10000));
            } },
        { "HTML, 10,000 nested tables", "table.html",
            [](const QString &path) {
                writeFile(path, QByteArray("<table><tr><td>").repeated(10000) + "Text");
            } },
        { "HTML, 40,000 b", "bold.html",
            [](const QString &path) { writeFile(path, QByteArray("<b>").repeated(40000) + "Text"); } },
        { "HTML, 16 MiB of nested div", "div16.html",
            [](const QString &path) {
                // 1,600,000 pairs of 5 and 11 minus 5 bytes, that is 5 to open and 6 to close,
                // make 17.6 million bytes.
                writeFile(path,
                    QByteArray("<div>").repeated(1'600'000) + "Text"
                        + QByteArray("</div>").repeated(1'600'000));
            } },
        { "ODT, text:s c=20001 x40,000", "spaces.odt",
            [](const QString &path) {
                // Each element is 24 bytes, so under 1 MB of XML asks for 40,000 times 20,001,
                // about 800 million spaces.
                writeZip(
                    path, "content.xml", odt({ QByteArray("<text:s text:c=\"20001\"/>").repeated(40000) }));
            } },
        { "DOCX, 15 MB of nested runs", "nested.docx",
            [](const QString &path) {
                // The leading tag closes the text element that docx opens, so the three million
                // runs nest as elements rather than sitting inside text. None of them is closed.
                writeZip(path, "word/document.xml",
                    docx(
                        { QByteArray("</w:t><w:r>").repeated(1) + QByteArray("<w:r>").repeated(3'000'000) }));
            } },
        { "text, 1 GiB sparse", "sparse.txt",
            [](const QString &path) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // Extends the empty file without writing data, so where the file system supports
                // holes it takes almost no disk space yet reads as 1 GiB of zero bytes.
                file.resize(qint64(1) << 30);
            } },
        { "PDF, 100,000 nested q", "nested.pdf",
            [&](const QString &path) {
                // Each q saves the graphics state and each Q restores it. They balance here, with
                // the text drawn at the deepest level.
                writeFile(path,
                    pdfWithContent(QByteArray("q ").repeated(100'000) + "BT /F1 12 Tf 72 700 Td ("
                        + nestedText.toUtf8() + ") Tj ET " + QByteArray("Q ").repeated(100'000)));
            } },
        { "PDF, 10 million nested q in 40 KB", "bomb.pdf",
            [](const QString &path) {
                // The saves are never restored. The content is 20 MB before compression, and its
                // repetition is what lets it shrink so far.
                writeFile(path,
                    pdfWithContent(
                        QByteArray("q ").repeated(10'000'000) + "BT /F1 12 Tf 72 700 Td (x) Tj ET"));
            } },
    };
    for (const auto &file : hostile) {
        const QString path = folder.filePath(file.file);
        file.write(path);
        // Each hostile file is measured alone, so its median and slowest time are the same single
        // reading and the peak memory belongs to that file.
        print(file.name, measure({ path }));
    }
    return 0;
}
