#include "Platform/TesseractTextRecognizer.h"

#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Screens are read as 96 dpi images; Tesseract sizes its noise filters by resolution.
constexpr int screenResolution = 96;
// Below this width a portrait image is taken for a scan of paper: receipts, letters.
constexpr int scanWidthLimit = 1200;
// Narrow scans are enlarged before thresholding; their small print then keeps its shape.
constexpr double scanEnlargement = 1.5;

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
// libgomp reads it once when it is loaded, long before main(). Limiting the active
// parallel levels to none makes every team a single thread from now on. Tesseract brings
// libgomp with it, so the call is looked up there; a build without OpenMP needs nothing.
void keepEnginesSingleThreaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using SetMaxActiveLevels = void (*)(int);
        if (auto setMaxActiveLevels =
                reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            setMaxActiveLevels(0);
    });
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

// The initialised engines of the calling thread, by language set and dictionary choice.
std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> &threadEngines()
{
    thread_local std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> engines;
    return engines;
}

tesseract::TessBaseAPI &engineFor(const QString &languages, bool usesDictionary)
{
    const QString key = languages + (usesDictionary ? "|dictionary" : "|plain");
    auto &engines = threadEngines();
    if (auto found = engines.find(key); found != engines.end())
        return *found->second;

    keepEnginesSingleThreaded();
    // Tesseract writes progress and warnings of every page to stderr; nobody reads them.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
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

    // Most pixels dark: a dark-mode screen or a negative; light text on dark reads badly.
    qint64 darkPixels = 0;
    qint64 sampledPixels = 0;
    const int step = std::max(1, std::min(grey.width(), grey.height()) / 256);
    for (int y = 0; y < grey.height(); y += step) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); x += step) {
            darkPixels += row[x] < 128;
            ++sampledPixels;
        }
    }
    if (darkPixels * 2 > sampledPixels)
        grey.invertPixels();
    return grey;
}

struct Pass
{
    tesseract::PageSegMode segmentation = tesseract::PSM_AUTO;
    double scale = 1;
};

Pass passFor(const QSize &size, TextRecognizer::Level level)
{
    const bool looksLikeScan = size.width() < scanWidthLimit && size.height() > size.width();
    if (level == TextRecognizer::Level::accurate && looksLikeScan)
        return {tesseract::PSM_SINGLE_BLOCK, scanEnlargement};
    return {tesseract::PSM_AUTO, 1};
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

}

TesseractTextRecognizer::TesseractTextRecognizer()
{
    keepEnginesSingleThreaded();
}

std::optional<QList<TextRecognizer::Line>> TesseractTextRecognizer::recognizeText(const QImage &image,
                                                                                 const Request &request)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return QList<Line>{};

    const bool usesDictionary = request.level == Level::accurate && request.usesLanguageCorrection;
    tesseract::TessBaseAPI &engine = engineFor(engineLanguages(request.languages), usesDictionary);

    const Pass pass = passFor(image.size(), request.level);
    QImage prepared = prepareForRecognition(image);
    if (pass.scale != 1)
        prepared = prepared.scaled(prepared.size() * pass.scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Clear keeps the engine initialised but drops this image and its results.
    struct ClearOnExit
    {
        tesseract::TessBaseAPI &engine;
        ~ClearOnExit() { engine.Clear(); }
    } clearOnExit{engine};

    engine.SetPageSegMode(pass.segmentation);
    // Tesseract also tries low-confidence lines inverted; that doubles the work on noisy
    // screens for little gain, and the fast level does without it.
    engine.SetVariable("tessedit_do_invert", request.level == Level::accurate ? "1" : "0");
    engine.SetImage(prepared.constBits(), prepared.width(), prepared.height(), 1,
                    static_cast<int>(prepared.bytesPerLine()));
    engine.SetSourceResolution(static_cast<int>(screenResolution * pass.scale));
    if (engine.Recognize(nullptr) != 0)
        throw TextRecognizerError(QStringLiteral("Tesseract could not read the image"));
    return readLines(engine, prepared.size());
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
