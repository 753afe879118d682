// The library record of a new file, its two hashes and the language of a piece of code.

#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Platform/ImageFile.h"
#include "HalvernCore/Support/Background.h"

#include <QFileInfo>

#include <array>

namespace {

// A difference hash: the picture in grey, averaged into 9 × 8 cells, one bit per pair of
// neighbouring cells in a row, set when the right one is brighter. Averaging whole cells
// of a picture decoded at a few hundred pixels keeps re-encoding noise from flipping bits.
constexpr int hashColumns = 9;
constexpr int hashRows = 8;
constexpr int hashDecodeSide = 288;

// Returns nothing when the picture cannot be decoded. Otherwise the brightness of each cell is
// summed, the sums are turned into averages, and neighbours are compared row by row from the top
// left, the first comparison ending up in the highest bit.
std::optional<QString> differenceHash(const QString &filePath)
{
    const auto decoded = ImageFile::readScaled(filePath, hashDecodeSide);
    if (!decoded)
        return std::nullopt;
    QImage grey = decoded->convertToFormat(QImage::Format_Grayscale8);
    // Each cell needs at least one pixel, or its average below would be zero divided by zero. Only
    // a side that is too short grows: 200 × 5 becomes 200 × 8.
    if (grey.width() < hashColumns || grey.height() < hashRows)
        grey = grey.scaled(std::max(grey.width(), hashColumns), std::max(grey.height(), hashRows), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    const int width = grey.width();
    const int height = grey.height();

    std::array<std::array<double, hashColumns>, hashRows> sums{};
    std::array<std::array<int, hashColumns>, hashRows> counts{};
    for (int y = 0; y < height; ++y) {
        const uchar *line = grey.constScanLine(y);
        // Maps a pixel row to its cell row by integer division. At a height of 100, row 12 gives
        // 96 / 100 = 0 and row 13 gives 104 / 100 = 1; the last, 99, gives 792 / 100 = 7, so the
        // index stays below hashRows.
        auto &rowSums = sums[size_t(y * hashRows / height)];
        auto &rowCounts = counts[size_t(y * hashRows / height)];
        for (int x = 0; x < width; ++x) {
            const size_t column = size_t(x * hashColumns / width);
            rowSums[column] += line[x];
            ++rowCounts[column];
        }
    }

    quint64 bits = 0;
    for (size_t row = 0; row < hashRows; ++row) {
        for (size_t column = 0; column + 1 < hashColumns; ++column) {
            // The pixel count is kept per cell because cells differ in size when a side does not
            // divide evenly; comparing bare sums would favour the larger cell.
            const double left = sums[row][column] / counts[row][column];
            const double right = sums[row][column + 1] / counts[row][column + 1];
            // Eight rows of eight pairs fill the 64 bits exactly. Equal neighbours give 0, so a
            // picture of one flat colour hashes to zero.
            bits = (bits << 1) | (right > left ? 1 : 0);
        }
    }
    // Padded with leading zeros to 16 hex digits, so every hash has the same length whatever its
    // high bits are.
    return QStringLiteral("%1").arg(bits, 16, 16, QLatin1Char('0'));
}

// Linux keeps a birth time on most file systems; where it does not, the date a screenshot
// tool wrote into the name, and failing that the last change of the file's metadata.
QDateTime creationTime(const QFileInfo &info)
{
    const QDateTime birth = info.birthTime();
    if (birth.isValid())
        return birth;
    if (const auto named = FileKinds::screenshotNameDate(info.fileName()))
        return *named;
    return info.metadataChangeTime();
}

}

// The path comes by value and is copied into the work, so neither the suspended coroutine nor the
// background thread depends on the caller's string.
QCoro::Task<ProcessingPipeline::Hashes> ProcessingPipeline::computeHashes(QString filePath)
{
    auto work = [filePath] { return computeHashesBlocking(filePath); };
    auto hashing = runInBackground(std::move(work));
    co_return co_await std::move(hashing);
}

// Reads the file on the calling thread, once for each hash. The two are independent: a file that
// does not decode as a picture still gets its content hash, with the perceptual one left empty.
ProcessingPipeline::Hashes ProcessingPipeline::computeHashesBlocking(const QString &filePath)
{
    return {DocumentPipeline::sha256(filePath), differenceHash(filePath)};
}

// Builds the record from the file's metadata, the given hashes and, if there is one, the source
// context. Nothing is stored here. A file that has gone missing still yields a record, with size 0
// and both dates set to now.
Screenshot ProcessingPipeline::createScreenshotRecord(const QString &filePath, const QString &cryptoHash,
                                                      const std::optional<QString> &perceptualHash,
                                                      const std::optional<SourceContext> &context)
{
    // Taken once, so that a record lacking both dates gets the same instant for each.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfo info(filePath);
    const bool readable = info.exists();
    const QDateTime created = readable ? creationTime(info) : QDateTime();
    const QDateTime modified = readable ? info.lastModified() : QDateTime();
    // A picture whose size cannot be read is recorded as 0 × 0 instead of failing the record.
    const QSize size = ImageFile::pixelSize(filePath).value_or(QSize(0, 0));

    Screenshot record;
    record.filePath = filePath;
    record.fileName = info.fileName();
    record.fileSize = readable ? info.size() : 0;
    record.createdAt = created.isValid() ? created.toUTC() : now;
    record.modifiedAt = modified.isValid() ? modified.toUTC() : now;
    // Follows the extension and not the contents: "Shot.PNG" gives "image/png".
    record.mimeType = QStringLiteral("image/") + FileKinds::lowerCasedExtension(filePath);
    record.width = size.width();
    record.height = size.height();
    record.perceptualHash = perceptualHash;
    record.cryptographicHash = cryptoHash;
    if (context) {
        record.sourceApp = context->bundleID;
        record.sourceAppName = context->appName;
        record.sourceWindowTitle = context->windowTitle;
        record.sourceURL = context->url;
        record.sourceBundleID = context->bundleID;
        record.sourcePID = context->pid;
        record.displayID = context->displayID;
        record.spaceID = context->spaceID;
        record.codeFilePath = context->codeFilePath;
        record.codeLineRange = context->codeLineRange;
        record.codeLanguage = context->codeLanguage;
        record.gitRepo = context->gitRepo;
        record.gitBranch = context->gitBranch;
        record.gitCommit = context->gitCommit;
        record.terminalCommand = context->terminalCommand;
        record.terminalOutput = context->terminalOutput;
    }
    return record;
}

// Looks for telltale pieces as plain, case-sensitive substrings. The first language in the table
// with any match wins, so the order of the rows decides mixed cases: "private func load()" is
// swift, because "func " is tried before "private ". With no match the answer is "text".
QString ProcessingPipeline::detectLanguage(const QString &code)
{
    static const struct {
        std::initializer_list<const char *> pieces;
        const char *language;
    } tests[] = {
        {{"func ", "let ", "var "}, "swift"},
        {{"def ", "import "}, "python"},
        {{"function ", "const ", "=>"}, "javascript"},
        {{"fn "}, "rust"},
        {{"public class ", "private "}, "java"},
    };
    for (const auto &test : tests) {
        for (const char *piece : test.pieces) {
            if (code.contains(QLatin1String(piece)))
                return QString::fromLatin1(test.language);
        }
    }
    return QStringLiteral("text");
}
