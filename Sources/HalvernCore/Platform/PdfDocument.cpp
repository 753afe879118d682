#include "HalvernCore/Platform/PdfDocument.h"
#include "HalvernCore/Support/Background.h"

#include "HalvernCore/Platform/PageRows.h"
#include "HalvernCore/Platform/RegularFile.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

// A PDF of one empty page, its cross-reference table laid out by hand.
QByteArray blankPdf()
{
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    const QByteArray count = QByteArray::number(objects.size() + 1);
    pdf += "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

// Once per process, before any document is opened. poppler reports every damaged file it
// meets on stderr through qDebug; a reader that is handed broken downloads all day turns that
// into noise, and callers see the failure anyway. And poppler makes the colour profiles that
// all its page states share as it builds its first page state, without a lock: two threads
// reading their first pages at once both make them and free one twice, which aborts the app
// ("double free or corruption"). One page is read here, alone, so that they exist before any
// two threads read.
void preparePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, {});
        const std::unique_ptr<Poppler::Document> blank = Poppler::Document::loadFromData(blankPdf());
        const std::unique_ptr<Poppler::Page> page = blank ? blank->page(0) : nullptr;
        if (page)
            page->textList();
    });
}

// The process's resident memory in bytes, 0 when it cannot be told.
qint64 residentBytes()
{
    static const qint64 pageBytes = sysconf(_SC_PAGESIZE);
    const int descriptor = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    char buffer[128] = {};
    const ssize_t length = ::read(descriptor, buffer, sizeof buffer - 1);
    ::close(descriptor);
    long long total = 0, resident = 0;
    if (length <= 0 || std::sscanf(buffer, "%lld %lld", &total, &resident) != 2)
        return 0;
    return resident * pageBytes;
}

// Watches one page's work through poppler's abort callback, which its content-stream
// interpreter calls every few operators. Once the budget is spent it keeps saying so.
class PageWatch
{
public:
    explicit PageWatch(const PdfDocument::Budget &budget)
        : m_budget(budget)
        , m_startBytes(residentBytes())
    {
    }

    QVariant closure() { return QVariant::fromValue(quintptr(this)); }
    bool isSpent() const { return m_spent; }

    ~PageWatch()
    {
        // A page stopped for its cost may have taken hundreds of megabytes: hand them back at
        // once. Ordinary pages leave theirs to the trim after a burst of files: the resident
        // figure is the whole process's, so other threads' work made it look like a page's,
        // and a trim in the middle of a burst holds the heap's locks against the UI thread.
        if (m_spent)
            malloc_trim(0);
    }

    static bool shouldAbort(const QVariant &closure)
    {
        return reinterpret_cast<PageWatch *>(closure.value<quintptr>())->check();
    }

private:
    // Reading the memory figure costs a system call: look at it every so many calls only.
    static constexpr int callsPerMemoryCheck = 64;

    bool check()
    {
        if (m_spent)
            return true;
        if (std::chrono::steady_clock::now() > m_budget.deadline)
            m_spent = true;
        else if (++m_calls % callsPerMemoryCheck == 0 && m_startBytes > 0
                 && residentBytes() - m_startBytes > m_budget.memoryAllowance)
            m_spent = true;
        return m_spent;
    }

    PdfDocument::Budget m_budget;
    qint64 m_startBytes;
    int m_calls = 0;
    bool m_spent = false;
};

QMutex closingMutex;
std::function<void(QThread *)> closingObserver;

void close(std::unique_ptr<Poppler::Document> document, std::unique_ptr<QFile> file)
{
    // The document reads from the file to its end: it goes first.
    document.reset();
    file.reset();
    const QMutexLocker lock(&closingMutex);
    if (closingObserver)
        closingObserver(QThread::currentThread());
}

bool onUiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}

void PdfDocument::setClosingObserver(std::function<void(QThread *)> observer)
{
    const QMutexLocker lock(&closingMutex);
    closingObserver = std::move(observer);
}

void PdfDocument::noteReader() const
{
    m_reader = QThread::currentThread();
}

std::optional<PdfDocument> PdfDocument::open(const QString &path)
{
    preparePoppler();
    std::unique_ptr<QFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.get());
    if (!document || document->isLocked())
        return std::nullopt;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return PdfDocument(std::move(file), std::move(document));
}

PdfDocument::PdfDocument(std::unique_ptr<QFile> file, std::unique_ptr<Poppler::Document> document)
    : m_file(std::move(file))
    , m_document(std::move(document))
    , m_reader(QThread::currentThread())
{
}

PdfDocument::PdfDocument(PdfDocument &&) noexcept = default;

PdfDocument &PdfDocument::operator=(PdfDocument &&other) noexcept
{
    if (this != &other) {
        PdfDocument dropped(std::move(*this));
        m_file = std::move(other.m_file);
        m_document = std::move(other.m_document);
        m_reader = other.m_reader;
    }
    return *this;
}

PdfDocument::~PdfDocument()
{
    if (!m_document)
        return;
    if (m_reader != QThread::currentThread() && onUiThread()) {
        auto parts = std::make_shared<std::pair<std::unique_ptr<Poppler::Document>, std::unique_ptr<QFile>>>(
            std::move(m_document), std::move(m_file));
        workPool()->start([parts] { close(std::move(parts->first), std::move(parts->second)); });
        return;
    }
    close(std::move(m_document), std::move(m_file));
}

int PdfDocument::pageCount() const
{
    return m_document->numPages();
}

std::optional<QString> PdfDocument::pageText(int index, const Budget &budget) const
{
    if (index < 0 || index >= pageCount())
        return QString();
    noteReader();
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return QString();
    // The word list can be given up part way, and its boxes lay the words out in rows.
    PageWatch watch(budget);
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes
        = page->textList(Poppler::Page::Rotate0, PageWatch::shouldAbort, watch.closure());
    if (watch.isSpent())
        return std::nullopt;
    QList<PageRows::Word> words;
    words.reserve(qsizetype(boxes.size()));
    for (const std::unique_ptr<Poppler::TextBox> &box : boxes)
        words.append({box->text(), box->boundingBox()});
    return PageRows::text(std::move(words));
}

std::optional<QSizeF> PdfDocument::pageSize(int index) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return std::nullopt;
    return page->pageSizeF();
}

QImage PdfDocument::renderPage(int index, QSize pixelSize, const Budget &budget) const
{
    const std::optional<QSizeF> size = pageSize(index);
    if (!size || size->isEmpty() || pixelSize.isEmpty())
        return {};
    noteReader();
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    // poppler draws at a resolution in dots per inch; a point is 1/72 inch.
    const double horizontalResolution = 72.0 * pixelSize.width() / size->width();
    const double verticalResolution = 72.0 * pixelSize.height() / size->height();
    PageWatch watch(budget);
    QImage picture = page->renderToImage(horizontalResolution, verticalResolution, 0, 0, pixelSize.width(),
        pixelSize.height(), Poppler::Page::Rotate0, nullptr, nullptr, PageWatch::shouldAbort, watch.closure());
    return watch.isSpent() ? QImage() : picture;
}
