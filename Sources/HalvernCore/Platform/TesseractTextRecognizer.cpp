#include "Platform/TesseractTextRecognizer.h"

#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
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

    // Tesseract writes progress and warnings of every page to stderr; nobody reads them.
    // Dark grounds are turned light before recognition, so Tesseract's own second reading of
    // doubtful lines inverted would only cost time.
    std::vector<std::string> names{"debug_file", "tessedit_do_invert"};
    std::vector<std::string> values{"/dev/null", "0"};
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

// Light text on a dark ground (a dark-mode window, a terminal panel in a light one) reads
// badly: turn every dark surrounding light. Whether a pixel's surroundings are dark is
// told by the mean of a window about 44 pixels across, measured in cells of 4 × 4 pixels;
// text is a minority of any such window, so the mean follows the ground.
void invertDarkSurroundings(QImage &grey)
{
    constexpr int cell = 4;
    constexpr int radius = 5; // in cells
    const int width = (grey.width() + cell - 1) / cell;
    const int height = (grey.height() + cell - 1) / cell;
    std::vector<quint32> cellMeans(size_t(width) * height, 0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        quint32 *cells = cellMeans.data() + size_t(y / cell) * width;
        for (int x = 0; x < grey.width(); ++x)
            cells[x / cell] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        const int cellHeight = std::min(cell, grey.height() - y * cell);
        for (int x = 0; x < width; ++x)
            cellMeans[size_t(y) * width + x] /= quint32(cellHeight * std::min(cell, grey.width() - x * cell));
    }
    // Sums of the cell means from the origin: one row and column more than the cells.
    std::vector<quint32> sums(size_t(width + 1) * (height + 1), 0);
    const auto sumAt = [&](int row, int column) -> quint32 & { return sums[size_t(row) * (width + 1) + column]; };
    for (int y = 0; y < height; ++y) {
        quint32 rowSum = 0;
        for (int x = 0; x < width; ++x) {
            rowSum += cellMeans[size_t(y) * width + x];
            sumAt(y + 1, x + 1) = sumAt(y, x + 1) + rowSum;
        }
    }
    std::vector<bool> darkGround(size_t(width) * height);
    bool anyDark = false;
    for (int y = 0; y < height; ++y) {
        const int top = std::max(0, y - radius), bottom = std::min(height, y + radius + 1);
        for (int x = 0; x < width; ++x) {
            const int left = std::max(0, x - radius), right = std::min(width, x + radius + 1);
            const quint64 sum = quint64(sumAt(bottom, right)) + sumAt(top, left) - sumAt(top, right) - sumAt(bottom, left);
            const bool dark = sum < quint64(128) * (bottom - top) * (right - left);
            darkGround[size_t(y) * width + x] = dark;
            anyDark |= dark;
        }
    }
    if (!anyDark)
        return;
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        const size_t cells = size_t(y / cell) * width;
        for (int x = 0; x < grey.width(); ++x) {
            if (darkGround[cells + x / cell])
                row[x] = 255 - row[x];
        }
    }
}

// A grey copy with dark text on a light ground, as Tesseract reads best.
QImage prepareForRecognition(const QImage &image)
{
    QImage source = image;
    if (source.hasAlphaChannel()) {
        // Transparent parts would turn black in the grey copy.
        QImage flattened(source.size(), QImage::Format_RGB32);
        flattened.fill(Qt::white);
        QPainter painter(&flattened);
        painter.drawImage(0, 0, source);
        painter.end();
        source = flattened;
    }
    QImage grey = source.convertToFormat(QImage::Format_Grayscale8);

    invertDarkSurroundings(grey);
    return grey;
}

struct Pass
{
    tesseract::PageSegMode segmentation = tesseract::PSM_AUTO;
    double scale = 1;
};

constexpr Pass screenPass{tesseract::PSM_AUTO, 1};
// The fast level reads a smaller copy: Tesseract's time follows the image's size, and
// code and terminal text stays readable at three quarters (a quarter less time for about
// two points less character accuracy on desktop screenshots).
constexpr Pass fastPass{tesseract::PSM_AUTO, 0.75};

// Receipts read as one block keep each item on one line with its amount; automatic
// segmentation splits them into a column of names and a column of amounts.
std::optional<Pass> scanPass(const QSize &size)
{
    if (size.width() >= scanWidthLimit || size.height() <= size.width())
        return std::nullopt;
    return Pass{tesseract::PSM_SINGLE_BLOCK, size.width() < smallPrintWidthLimit ? smallPrintEnlargement : 1};
}

// Tesseract's pixel box (top-left origin) as a box normalised to the image with its
// origin at the lower left.
QRectF normalisedBox(int left, int top, int right, int bottom, const QSize &scaledSize)
{
    const double width = scaledSize.width();
    const double height = scaledSize.height();
    const double x = std::clamp(left / width, 0.0, 1.0);
    const double y = std::clamp((height - bottom) / height, 0.0, 1.0);
    const double boxWidth = std::clamp((right - left) / width, 0.0, 1.0 - x);
    const double boxHeight = std::clamp((bottom - top) / height, 0.0, 1.0 - y);
    return {x, y, boxWidth, boxHeight};
}

QList<TextRecognizer::Line> readLines(tesseract::TessBaseAPI &engine, const QSize &scaledSize)
{
    QList<TextRecognizer::Line> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (!iterator)
        return lines;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        if (iterator->Empty(level))
            continue;
        const std::unique_ptr<char[]> utf8(iterator->GetUTF8Text(level));
        const QString text = QString::fromUtf8(utf8.get()).trimmed();
        int left = 0, top = 0, right = 0, bottom = 0;
        if (text.isEmpty() || !iterator->BoundingBox(level, &left, &top, &right, &bottom))
            continue;
        const float confidence = std::clamp(iterator->Confidence(level) / 100.0f, 0.0f, 1.0f);
        lines.append({text, confidence, normalisedBox(left, top, right, bottom, scaledSize)});
    } while (iterator->Next(level));
    return lines;
}

// Confidence per character read, so a long line counts for more than a stray mark.
float meanConfidence(const QList<TextRecognizer::Line> &lines)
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
    const QSize scaledSize(std::max(1, int(prepared.width() * pass.scale)),
                           std::max(1, int(prepared.height() * pass.scale)));
    const QImage scaled = pass.scale == 1
        ? prepared
        : prepared.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Clear keeps the engine initialised but drops this image and its results.
    struct ClearOnExit
    {
        tesseract::TessBaseAPI &engine;
        ~ClearOnExit() { engine.Clear(); }
    } clearOnExit{engine};

    engine.SetPageSegMode(pass.segmentation);
    engine.SetImage(scaled.constBits(), scaled.width(), scaled.height(), 1, static_cast<int>(scaled.bytesPerLine()));
    engine.SetSourceResolution(static_cast<int>(screenResolution * pass.scale));
    if (engine.Recognize(nullptr) != 0)
        throw TextRecognizerError(QStringLiteral("Tesseract could not read the image"));
    return readLines(engine, scaled.size());
}

}

std::optional<QList<TextRecognizer::Line>> TesseractTextRecognizer::recognizeText(const QImage &image,
                                                                                 const Request &request)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return QList<Line>{};

    tesseract::TessBaseAPI &engine = engineFor(engineLanguages(request.languages), request.usesLanguageCorrection);

    const QImage prepared = prepareForRecognition(image);
    if (request.level == Level::fast)
        return runPass(engine, prepared, fastPass);
    const auto scan = scanPass(image.size());
    QList<Line> lines = runPass(engine, prepared, scan.value_or(screenPass));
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
