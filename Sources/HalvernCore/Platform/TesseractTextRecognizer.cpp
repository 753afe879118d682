#include "HalvernCore/Platform/TesseractTextRecognizer.h"

#include "HalvernCore/Platform/RecognisedText.h"
#include "HalvernCore/Platform/RecognitionImage.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <QRegularExpression>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Screens are read as 96 dpi images; Tesseract sizes its noise filters by resolution.
constexpr int screenResolution = 96;
// Below this width a portrait image is taken for a scan of paper: a receipt, a letter.
constexpr int scanWidthLimit = 1200;
// Scans narrower than this carry small print; enlarged, it keeps its shape when Tesseract
// thresholds it. Wider portrait images (phone screens) carry large text already.
constexpr int smallPrintWidthLimit = 1000;
constexpr double smallPrintEnlargement = 1.5;
// A scan read as one block with less confidence than this is read again with automatic
// page segmentation, and the better reading is kept.
constexpr float confidentReading = 0.6f;

// Documents whose shorter side is under this many pixels are small print (a till receipt of
// 1,080 pixels prints 15 pixels high): enlarged until the shorter side has this many pixels,
// at most twice. Its 5s then no longer read as 6s.
constexpr int smallDocumentSide = 1300;
constexpr int enlargedDocumentSide = 2000;
constexpr double smallDocumentEnlargement = 2.0;
// Documents are read as pages of this many dots per inch, which they are after scaling.
constexpr int documentResolution = 300;
// Bands of ink the first reading missed that are read again: at most this many, each at
// least this many pixels high, and what they give is kept from this confidence on.
constexpr int maximumUnreadBands = 8;
constexpr int smallestUnreadBand = 12;
constexpr float unreadBandConfidence = 0.5f;
// A band thinner than this share of the body's line height holds a dashed rule, a row of dots
// or the edge of a line already read, never a line of text. Read, Tesseract stretches it to
// the height its line recogniser reads, which makes it the costliest band of all, for noise.
constexpr double thinnestTextBand = 0.4;
// Lines of one row further apart than this many line heights stand in separate columns.
constexpr int columnGapLineHeights = 2;
// Lines where one misread character costs the most (the letterhead's first few, where the
// issuer's name stands, and those that print a date) are read again one by one, enlarged half
// as much again (as good as twice on real receipts, in less time), when their first reading is
// less sure than this; the new reading is kept when it is surer by a margin: one barely surer
// is as often worse (a D read again as an O). Lines read surer than this were
// seldom read better again, and a reading kept there found nothing the first had missed on real
// receipts and invoices, for a third of the time spent reading again. A line read with less
// confidence than the floor is a logo, a stamp or a smudge, and read again it gives other noise.
constexpr int letterheadLines = 5;
constexpr double rereadEnlargement = 1.5;
constexpr float sureReading = 0.8f;
constexpr float surerBy = 0.05f;
constexpr float doubtfulReadingFloor = 0.3f;

// Set while this thread's engine recognises; see pixWriteMem below.
thread_local bool recognising = false;

struct LanguageName
{
    const char *code;   // the platform's language code
    const char *engine; // the name of Tesseract's traineddata
};

// Full codes come before their bare language, so "zh-Hant" is found before "zh".
constexpr std::array languageNames{
    LanguageName{"en", "eng"},       LanguageName{"de", "deu"},      LanguageName{"fr", "fra"},
    LanguageName{"es", "spa"},       LanguageName{"it", "ita"},      LanguageName{"pt", "por"},
    LanguageName{"nl", "nld"},       LanguageName{"sv", "swe"},      LanguageName{"da", "dan"},
    LanguageName{"nb", "nor"},       LanguageName{"no", "nor"},      LanguageName{"fi", "fin"},
    LanguageName{"pl", "pol"},       LanguageName{"cs", "ces"},      LanguageName{"sk", "slk"},
    LanguageName{"hu", "hun"},       LanguageName{"ro", "ron"},      LanguageName{"tr", "tur"},
    LanguageName{"el", "ell"},       LanguageName{"ru", "rus"},      LanguageName{"uk", "ukr"},
    LanguageName{"ja", "jpn"},       LanguageName{"ko", "kor"},      LanguageName{"zh-hant", "chi_tra"},
    LanguageName{"zh-hans", "chi_sim"}, LanguageName{"zh", "chi_sim"}, LanguageName{"ar", "ara"},
    LanguageName{"he", "heb"},       LanguageName{"hi", "hin"},      LanguageName{"vi", "vie"},
    LanguageName{"th", "tha"},       LanguageName{"id", "ind"},
};

std::optional<QString> engineName(const QString &code)
{
    QString normalised = code.trimmed().toLower().replace('_', '-');
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto &name : languageNames) {
            if (normalised == QLatin1StringView(name.code))
                return QString::fromLatin1(name.engine);
        }
        normalised = normalised.section('-', 0, 0);
    }
    return std::nullopt;
}

// Tesseract's LSTM code opens OpenMP teams of its own. Several engines at once then spin
// against each other and run tens of times slower. OMP_THREAD_LIMIT cannot help here:
// libgomp reads it once when it is loaded, long before main(). Allowing no active
// parallel level makes every team a single thread; libgomp keeps that setting per
// thread, so each thread that recognises sets it before its first engine. Tesseract
// brings libgomp with it, so the call is looked up there; a build without OpenMP needs
// nothing.
void keepThisThreadSingleThreaded()
{
    using SetMaxActiveLevels = void (*)(int);
    static const auto setMaxActiveLevels =
        reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels)
        setMaxActiveLevels(0);
}

QStringList installedEngineLanguages()
{
    static const QStringList installed = [] {
        QStringList names;
        tesseract::TessBaseAPI probe;
        if (probe.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0) {
            std::vector<std::string> available;
            probe.GetAvailableLanguagesAsVector(&available);
            for (const auto &name : available)
                names.append(QString::fromStdString(name));
        }
        return names;
    }();
    return installed;
}

// The initialised engines of the calling thread, by language set and word-list choice.
struct ThreadEngines
{
    ThreadEngines() { keepThisThreadSingleThreaded(); }
    std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> engines;
};

std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> &threadEngines()
{
    thread_local ThreadEngines threadEngines;
    return threadEngines.engines;
}

tesseract::TessBaseAPI &engineFor(const QString &languages, bool usesDictionary)
{
    const QString key = languages + (usesDictionary ? "|dictionary" : "|plain");
    auto &engines = threadEngines();
    if (auto found = engines.find(key); found != engines.end())
        return *found->second;

    // Tesseract writes progress and warnings of every page to stderr, and leptonica beneath it
    // reports every box it clips; nobody reads them.
    static std::once_flag quietLeptonica;
    std::call_once(quietLeptonica, [] { setMsgSeverity(L_SEVERITY_NONE); });
    // Dark grounds are turned light before recognition, so Tesseract's own second reading of
    // doubtful lines inverted would only cost time.
    // Table finding costs about a tenth of the time and changes nothing we read: columns far
    // apart on a row are joined afterwards.
    std::vector<std::string> names{"debug_file", "tessedit_do_invert", "textord_tabfind_find_tables"};
    std::vector<std::string> values{"/dev/null", "0", "0"};
    if (!usesDictionary) {
        // Only these two are the word lists; the number and punctuation patterns stay.
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray languageNamesUtf8 = languages.toUtf8();
    if (engine->Init(nullptr, languageNamesUtf8.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                     false)
        != 0)
        throw TextRecognizerError(QStringLiteral("Tesseract could not start with the language data \"%1\"")
                                      .arg(languages));
    return *engines.emplace(key, std::move(engine)).first->second;
}

struct Pass
{
    tesseract::PageSegMode segmentation = tesseract::PSM_AUTO;
    double scale = 1;
    int resolution = screenResolution; // of the copy that is read
};

constexpr Pass screenPass{tesseract::PSM_AUTO, 1};
// The fast level reads a smaller copy: Tesseract's time follows the image's size, and
// code and terminal text stays readable at three quarters (a quarter less time for about
// two points less character accuracy on desktop screenshots).
constexpr Pass fastPass{tesseract::PSM_AUTO, 0.75, int(screenResolution * 0.75)};
// Text drawn at two device pixels a point or more reads as well at three quarters of its size,
// where Tesseract finds its lines in little more than half the pixels; it is still larger there
// than a screen at one device pixel a point draws it.
constexpr Pass largePrintPass{tesseract::PSM_AUTO, 0.75};

// Receipts read as one block keep each item on one line with its amount; automatic
// segmentation splits them into a column of names and a column of amounts.
std::optional<Pass> scanPass(const QSize &size)
{
    if (size.width() >= scanWidthLimit || size.height() <= size.width())
        return std::nullopt;
    const double scale = size.width() < smallPrintWidthLimit ? smallPrintEnlargement : 1;
    return Pass{tesseract::PSM_SINGLE_BLOCK, scale, int(screenResolution * scale)};
}

// A recognised line in the pixels of the picture that was read.
struct ReadLine
{
    QString text;
    float confidence = 0;
    QRect box;
};

QImage scaledCopy(const QImage &image, double scale)
{
    if (scale == 1)
        return image;
    const QSize size(std::max(1, int(image.width() * scale)), std::max(1, int(image.height() * scale)));
    return RecognitionImage::scaled(image, size);
}

// The line's words, joined by a space, or by a tab where a gap of more than a few line
// heights parts two columns of one row.
QString wordsOfLine(tesseract::ResultIterator &iterator, int lineHeight)
{
    QString text;
    int previousRight = -1;
    do {
        const std::unique_ptr<char[]> utf8(iterator.GetUTF8Text(tesseract::RIL_WORD));
        int left = 0, top = 0, right = 0, bottom = 0;
        const QString word = QString::fromUtf8(utf8.get()).trimmed();
        if (!word.isEmpty() && iterator.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
            if (!text.isEmpty())
                text += left - previousRight > columnGapLineHeights * lineHeight ? u'\t' : u' ';
            text += word;
            previousRight = right;
        }
        if (iterator.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD))
            break;
    } while (iterator.Next(tesseract::RIL_WORD));
    return text;
}

QList<ReadLine> recognise(tesseract::TessBaseAPI &engine, const QImage &picture, tesseract::PageSegMode segmentation,
                          int resolution, bool partsColumns = false)
{
    // Clear keeps the engine initialised but drops this image and its results.
    struct ClearOnExit
    {
        tesseract::TessBaseAPI &engine;
        ~ClearOnExit() { engine.Clear(); }
    } clearOnExit{engine};

    struct RecognisingOnThisThread
    {
        RecognisingOnThisThread() { recognising = true; }
        ~RecognisingOnThisThread() { recognising = false; }
    } recognisingOnThisThread;

    engine.SetPageSegMode(segmentation);
    engine.SetImage(picture.constBits(), picture.width(), picture.height(), 1,
                    static_cast<int>(picture.bytesPerLine()));
    engine.SetSourceResolution(resolution);
    if (engine.Recognize(nullptr) != 0)
        throw TextRecognizerError(QStringLiteral("Tesseract could not read the image"));

    QList<ReadLine> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (!iterator)
        return lines;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        if (iterator->Empty(level))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!iterator->BoundingBox(level, &left, &top, &right, &bottom))
            continue;
        const float confidence = std::clamp(iterator->Confidence(level) / 100.0f, 0.0f, 1.0f);
        QString text;
        if (partsColumns) {
            text = wordsOfLine(*iterator, bottom - top);
        } else {
            const std::unique_ptr<char[]> utf8(iterator->GetUTF8Text(level));
            text = QString::fromUtf8(utf8.get()).trimmed();
        }
        if (text.isEmpty())
            continue;
        lines.append({text, confidence, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
    } while (iterator->Next(level));
    return lines;
}

// A box in the pixels of the picture read as a box normalised to it, origin at the lower left.
QRectF normalisedBox(const QRect &box, const QSize &pictureSize)
{
    const double width = pictureSize.width();
    const double height = pictureSize.height();
    const double x = std::clamp(box.left() / width, 0.0, 1.0);
    const double y = std::clamp((height - box.bottom() - 1) / height, 0.0, 1.0);
    const double boxWidth = std::clamp(box.width() / width, 0.0, 1.0 - x);
    const double boxHeight = std::clamp(box.height() / height, 0.0, 1.0 - y);
    return {x, y, boxWidth, boxHeight};
}

QList<TextRecognizer::Line> normalised(const QList<ReadLine> &lines, const QSize &pictureSize)
{
    QList<TextRecognizer::Line> result;
    result.reserve(lines.size());
    for (const ReadLine &line : lines)
        result.append({line.text, line.confidence, normalisedBox(line.box, pictureSize)});
    return result;
}

// Confidence per character read, so a long line counts for more than a stray mark.
template <typename Line>
float meanConfidence(const QList<Line> &lines)
{
    double weighted = 0;
    qsizetype characters = 0;
    for (const auto &line : lines) {
        weighted += double(line.confidence) * line.text.size();
        characters += line.text.size();
    }
    return characters ? float(weighted / characters) : 0.0f;
}

QList<TextRecognizer::Line> runPass(tesseract::TessBaseAPI &engine, const QImage &prepared, const Pass &pass)
{
    const QImage scaled = scaledCopy(prepared, pass.scale);
    return normalised(recognise(engine, scaled, pass.segmentation, pass.resolution), scaled.size());
}

// Documents

// The size documents are read at: small print enlarged, large scans read as a page of 300
// dots per inch (A4 is 2,480 pixels wide there), so that text is some 25 to 35 pixels high.
double documentScale(const QSize &size)
{
    const int shorter = std::min(size.width(), size.height());
    if (shorter < smallDocumentSide)
        return std::min(smallDocumentEnlargement, double(enlargedDocumentSide) / shorter);
    if (shorter > TextRecognizer::documentShorterSide)
        return double(TextRecognizer::documentShorterSide) / shorter;
    return 1;
}

// The middle height of the lines read, of those long enough to be text.
int bodyLineHeight(const QList<ReadLine> &lines)
{
    std::vector<int> heights;
    for (const ReadLine &line : lines) {
        if (line.text.size() >= 3)
            heights.push_back(line.box.height());
    }
    if (heights.empty())
        return 0;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

// Rows of the page that hold ink but no line that was read. Read as one block, a page loses
// text of another size than its body (a shop's name in large letters above small print);
// each such band is read again on its own.
QList<QRect> unreadBands(const QImage &page, const QList<ReadLine> &lines)
{
    // QImage's size getters are calls into Qt, too slow to ask once a pixel.
    const int width = page.width();
    const int height = page.height();
    const double thinBand = thinnestTextBand * bodyLineHeight(lines);
    std::int64_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = page.constScanLine(y);
        std::int64_t rowSum = 0;
        for (int x = 0; x < width; ++x)
            rowSum += row[x];
        sum += rowSum;
    }
    const int ink = int(0.6 * double(sum) / (double(width) * height));
    std::vector<bool> covered(height, false);
    for (const ReadLine &line : lines) {
        for (int y = std::max(0, line.box.top() - 2); y <= std::min(height - 1, line.box.bottom() + 2); ++y)
            covered[y] = true;
    }
    const auto holdsInk = [&](int y) {
        if (covered[y])
            return false;
        const uchar *row = page.constScanLine(y);
        int dark = 0;
        for (int x = 0; x < width && dark < 3; ++x)
            dark += row[x] < ink;
        return dark >= 3;
    };
    QList<QRect> bands;
    // Thin bands count towards the most that are read, though they are not read, so that a page
    // ruled by dashes still has only its first few bands read.
    int found = 0;
    for (int y = 0; y < height && found < maximumUnreadBands;) {
        if (!holdsInk(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < height && holdsInk(y))
            ++y;
        const int bandHeight = y - top;
        if (bandHeight < smallestUnreadBand || bandHeight > height / 3)
            continue;
        ++found;
        if (bandHeight < thinBand)
            continue;
        const int margin = bandHeight / 3;
        bands.append(QRect(0, std::max(0, top - margin), width,
                           std::min(height, y + margin) - std::max(0, top - margin)));
    }
    return bands;
}

// Lines that share a row (their vertical centres within half a line height, side by side)
// joined into one, left to right, so that a label and its value in another column read as
// one line; the rows top to bottom.
QList<ReadLine> joinedRows(QList<ReadLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ReadLine &a, const ReadLine &b) { return a.box.top() < b.box.top(); });
    QList<ReadLine> rows;
    for (ReadLine &line : lines) {
        ReadLine *shared = nullptr;
        // Only the last few rows can share one with a line further down the page.
        for (qsizetype index = rows.size() - 1; index >= 0 && index >= rows.size() - 3; --index) {
            const ReadLine &row = rows[index];
            const int half = std::min(row.box.height(), line.box.height()) / 2;
            const bool sameRow = std::abs(row.box.center().y() - line.box.center().y()) <= half;
            const bool sideBySide = line.box.left() > row.box.right() || line.box.right() < row.box.left();
            if (sameRow && sideBySide) {
                shared = &rows[index];
                break;
            }
        }
        if (!shared) {
            rows.append(std::move(line));
            continue;
        }
        const bool first = line.box.left() < shared->box.left();
        const qsizetype sharedLength = shared->text.size();
        shared->confidence = float((double(shared->confidence) * sharedLength + double(line.confidence) * line.text.size())
                                   / double(std::max<qsizetype>(1, sharedLength + line.text.size())));
        // Columns far apart are told apart by a tab, so that a name in one column is not read
        // as part of a label or a number in the next.
        const int gap = first ? shared->box.left() - line.box.right() : line.box.left() - shared->box.right();
        const QChar between = gap > columnGapLineHeights * std::min(shared->box.height(), line.box.height()) ? u'\t' : u' ';
        shared->text = first ? line.text + between + shared->text : shared->text + between + line.text;
        shared->box = shared->box.united(line.box);
    }
    return rows;
}

// A doubtful line read again on its own, enlarged; the new reading replaces the first when it
// is surer by the margin and about as long (a reading that lost words is no better one).
void rereadLine(tesseract::TessBaseAPI &engine, const QImage &page, ReadLine &line)
{
    if (line.confidence >= sureReading || line.confidence < doubtfulReadingFloor
        || line.box.height() > page.height() / 8)
        return;
    const int margin = std::max(4, line.box.height() / 3);
    const QRect area = line.box.adjusted(-2 * margin, -margin, 2 * margin, margin).intersected(page.rect());
    const QList<ReadLine> again = recognise(engine, scaledCopy(page.copy(area), rereadEnlargement),
                                            tesseract::PSM_SINGLE_LINE,
                                            int(documentResolution * rereadEnlargement), true);
    if (again.size() != 1 || again.front().confidence <= line.confidence + surerBy
        || again.front().text.size() < line.text.size() * 9 / 10)
        return;
    line.text = again.front().text;
    line.confidence = again.front().confidence;
}

// A date as a till or an invoice prints it: 15/03/2018, 18-11-18, 24-MAR-2018.
const QRegularExpression &printedDate()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral(R"(\d{1,2}\s?[/.-]\s?(\d{1,2}|[A-Za-z]{3})\s?[/.-]\s?\d{2,4})"));
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// The letterhead: the page's top lines, by their index.
QList<qsizetype> letterheadOf(const QList<ReadLine> &lines)
{
    QList<qsizetype> top;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (lines[index].text.size() >= 3)
            top.append(index);
    }
    std::stable_sort(top.begin(), top.end(),
                     [&](qsizetype a, qsizetype b) { return lines[a].box.top() < lines[b].box.top(); });
    if (top.size() > letterheadLines)
        top.resize(letterheadLines);
    return top;
}

// The letterhead's top lines and every line that prints a date, read again where doubtful.
void rereadDoubtfulLines(tesseract::TessBaseAPI &engine, const QImage &page, QList<ReadLine> &lines)
{
    const QList<qsizetype> top = letterheadOf(lines);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (top.contains(index) || lines[index].text.contains(printedDate()))
            rereadLine(engine, page, lines[index]);
    }
}

QList<TextRecognizer::Line> readDocument(tesseract::TessBaseAPI &engine, const QImage &prepared)
{
    const double scale = documentScale(prepared.size());
    const QImage page = scaledCopy(prepared, scale);
    QList<ReadLine> lines = recognise(engine, page, tesseract::PSM_SINGLE_BLOCK, documentResolution, true);
    const QList<qsizetype> letterhead = letterheadOf(lines);
    const qsizetype firstReading = lines.size();
    for (const QRect &band : unreadBands(page, lines)) {
        // The band's margins reach into lines already read: blanked, they are not read again,
        // but for the letterhead's, whose second reading can get the issuer's name right where the
        // first did not.
        QImage unread = page.copy(band);
        for (qsizetype index = 0; index < firstReading; ++index) {
            if (letterhead.contains(index))
                continue;
            const QRect known = lines[index].box.intersected(band).translated(-band.topLeft());
            for (int y = known.top(); y <= known.bottom(); ++y)
                std::fill_n(unread.scanLine(y) + known.left(), known.width(), uchar(255));
        }
        for (ReadLine &line : recognise(engine, unread, tesseract::PSM_SINGLE_BLOCK, documentResolution, true)) {
            // What reads with little confidence here is a stamp, a logo or a smudge.
            if (line.confidence < unreadBandConfidence || line.text.size() < 3)
                continue;
            line.box.translate(band.topLeft());
            // A letterhead line read again the same adds nothing but a second copy of it.
            const QString reading = line.text.simplified();
            const bool readAlready = std::any_of(letterhead.begin(), letterhead.end(), [&](qsizetype index) {
                return lines[index].box.intersects(line.box) && lines[index].text.simplified() == reading;
            });
            if (!readAlready)
                lines.append(std::move(line));
        }
    }
    rereadDoubtfulLines(engine, page, lines);
    for (ReadLine &line : lines)
        line.text = RecognisedText::mendLegalForms(line.text);
    return normalised(joinedRows(std::move(lines)), page.size());
}

}

// Tesseract hands every text line to its line recogniser as an in-memory PNG that it writes
// and reads straight back: compressing pictures that live for a moment took a tenth of all
// recognition time, and PNM, which leptonica writes and reads a byte at a time, still took
// some 7 % on receipts. While one of our engines recognises on this thread, leptonica writes
// them in its own serialised form instead, a copy of the picture's memory that Tesseract reads
// back as well (its reader knows every format by its first bytes); every pixel is kept, so the
// same text is read. Defined here, this function comes before leptonica's own for Tesseract,
// and hands every other write on to leptonica's.
extern "C" l_ok pixWriteMem(l_uint8 **data, size_t *size, PIX *pix, l_int32 format)
{
    using WriteMem = l_ok (*)(l_uint8 **, size_t *, PIX *, l_int32);
    static const auto leptonicasOwn = reinterpret_cast<WriteMem>(dlsym(RTLD_NEXT, "pixWriteMem"));
    if (recognising && format == IFF_PNG)
        return pixWriteMemSpix(data, size, pix);
    return leptonicasOwn ? leptonicasOwn(data, size, pix, format) : 1;
}

std::optional<QList<TextRecognizer::Line>> TesseractTextRecognizer::recognizeText(QImage image, const Request &request)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return QList<Line>{};

    // Documents are read without the word lists: shop names, codes and amounts are no
    // dictionary words, and on scans the lists cost as much time again for no gain in what
    // is read (measured on real receipts and invoices).
    const bool usesDictionary = request.usesLanguageCorrection && request.content == Content::screen;
    tesseract::TessBaseAPI &engine = engineFor(engineLanguages(request.languages), usesDictionary);

    const QSize size = image.size();
    // A screenshot's colours take four times its grey copy, and a page's render tens of megabytes.
    const QImage prepared = RecognitionImage::prepared(std::exchange(image, QImage()));
    if (request.level == Level::fast)
        return runPass(engine, prepared, fastPass);
    if (request.content == Content::document)
        return readDocument(engine, prepared);
    const auto scan = scanPass(size);
    const Pass pass = scan ? *scan : RecognitionImage::isLargePrint(prepared) ? largePrintPass : screenPass;
    QList<Line> lines = runPass(engine, prepared, pass);
    if (scan && meanConfidence(lines) < confidentReading) {
        QList<Line> automatic = runPass(engine, prepared, screenPass);
        if (meanConfidence(automatic) > meanConfidence(lines))
            lines = std::move(automatic);
    }
    return lines;
}

QString TesseractTextRecognizer::engineLanguages(const QStringList &languages)
{
    QStringList names;
    for (const QString &code : languages) {
        const auto name = engineName(code);
        if (!name || names.contains(*name))
            continue;
        // English is always installed with the engine; others only when their data is.
        if (*name == QLatin1StringView("eng") || installedEngineLanguages().contains(*name))
            names.append(*name);
    }
    return names.isEmpty() ? QStringLiteral("eng") : names.join('+');
}
