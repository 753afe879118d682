/*
 * Asks a language model what a document is and turns the reply into facts, checking it at each
 * step. read sends the file name, the start of the text and a closed list of kinds, and readingOf
 * keeps those of the kind, sender and title that pass their own checks. facts is a separate step
 * for the caller: it refuses a whole reading that does not fit the file, or else runs the ordinary
 * understanding with the model's kind and lays the sender and title over the result. A failing
 * model gives an empty result, not an exception.
 */
#include "HalvernCore/Documents/DocumentModelReader.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Documents/Words.h"
#include "HalvernCore/Support/Logging.h"

#include <QRegularExpression>

#include <algorithm>

namespace DocumentModelReader {

namespace {

// Only the start of a document is sent.
constexpr qsizetype promptCharacters = 1800;

// Compared with the whole title in lower case, so "Scan" is refused and "Scan of lease" is not.
// New entries must be in lower case to match.
const QStringList genericTitles = {"document", "file", "pdf", "scan", "image", "untitled", "unknown", "other"};
const QStringList wordProcessorExtensions = {"doc", "docx", "pages", "odt", "rtf"};

QRegularExpression pattern(const char *source, QRegularExpression::PatternOptions options = {})
{
    // Unicode properties are always added, so \b and \s treat accented letters and unusual spaces
    // properly. The source is read as Latin-1: write patterns in plain ASCII.
    return QRegularExpression(QString::fromLatin1(source), options | QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression &whiteSpaceRun()
{
    static const QRegularExpression run = pattern("\\s{2,}");
    return run;
}

// The text without the code points at its ends for which the test holds.
template <typename Test>
QString trimmedOf(const QString &text, Test strip)
{
    // Both ends move by whole characters, two units for a surrogate pair, so a pair is never cut
    // in half. The backward scan asks codePointAt about the second half of a pair and relies on
    // getting the whole character. If everything is stripped, the ends meet and the result is
    // empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(DocumentText::codePointAt(text, begin)))
        begin += QChar::requiresSurrogates(DocumentText::codePointAt(text, begin)) ? 2 : 1;
    while (end > begin && strip(DocumentText::codePointAt(text, end - 1)))
        end -= QChar::requiresSurrogates(DocumentText::codePointAt(text, end - 1)) ? 2 : 1;
    return text.sliced(begin, end - begin);
}

qsizetype letterCount(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::count_if(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::isLetter(c); });
}

// The file may be read as any kind, or only as kinds that are not named after a sender (a
// spreadsheet is no receipt, whatever it says).
bool fileSuits(FileKind fileKind, const QString &fileName, DocKind kind)
{
    // There is no default case: a file kind added later falls through to the strict rule at the
    // end. A "lease.docx" may be any kind, while plain text such as "notes.txt" is held to that
    // rule.
    switch (fileKind) {
    case FileKind::image:
    case FileKind::pdf:
    case FileKind::audio:
    case FileKind::video:
    case FileKind::installer:
    case FileKind::archive:
    case FileKind::other:
        return true;
    case FileKind::text:
        if (wordProcessorExtensions.contains(FileKinds::lowerCasedExtension(fileName)))
            return true;
        break;
    case FileKind::spreadsheet:
    case FileKind::presentation:
        break;
    }
    return !namedBySender(kind) && kind != DocKind::identity;
}

std::optional<QString> cleanSender(const QString &sender)
{
    // An ending needs a space or comma before it, so a name that begins with "Private" keeps the
    // word. "Example Pvt. Ltd." loses both endings and becomes "Example".
    static const QRegularExpression companyEnding = pattern(
        "[\\s,]+(inc|inc\\.|ltd|ltd\\.|limited|llp|llc|pvt|pvt\\.|private|plc|gmbh|co\\.|corp|corp\\.|corporation)\\.?(?=\\s|$)",
        QRegularExpression::CaseInsensitiveOption);
    QString cleaned = sender;
    cleaned.remove(companyEnding);
    cleaned.replace(whiteSpaceRun(), QStringLiteral(" "));
    cleaned = trimmedOf(cleaned, [](char32_t c) { return QChar::isSpace(c) || c == u',' || c == u'.'; });
    // "X Ltd" would shrink to "X", too little to know a sender by, so the full form is kept
    // instead.
    if (DocumentText::characterCount(cleaned) <= 1)
        cleaned = sender;
    if (letterCount(cleaned) < 2)
        return std::nullopt;
    return cleaned;
}

// A sender or title from the model becomes part of a file name and is shown as written:
// one holding a path separator, "..", a control or format character (the bidirectional
// overrides among them) or no letter at all names nothing.
bool isPlainName(const QString &text)
{
    if (text.contains(u'/') || text.contains(u'\\') || text.contains(QLatin1StringView("..")))
        return false;
    bool letter = false;
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            // One forbidden character ends the loop at once, but a letter is merely noted, since a
            // bad character may still follow. Empty text has no letter and is refused.
            letter = letter || QChar::isLetter(c);
        }
    }
    return letter;
}

Reading readingOf(const LanguageModel::Answer &answer)
{
    Reading reading;
    // An unknown kind, or one that was not offered, leaves the reading's default in place.
    const std::optional<DocKind> kind = fromRaw<DocKind>(answer.value(QStringLiteral("kind")));
    if (kind && kinds().contains(*kind))
        reading.kind = *kind;

    // A sender outside 2 to 40 characters is dropped, not shortened.
    const QString sender = answer.value(QStringLiteral("sender")).trimmed();
    const qsizetype senderLength = DocumentText::characterCount(sender);
    if (senderLength >= 2 && senderLength <= 40 && isPlainName(sender))
        reading.sender = sender;

    // Cleaning comes before the check for separators: "Lease 03/04/2026" loses its date and passes
    // as "Lease", where the raw title would fail on the slashes.
    reading.title = cleanTitle(answer.value(QStringLiteral("title")));
    if (reading.title && !isPlainName(*reading.title))
        reading.title.reset();
    return reading;
}

}

const QList<DocKind> &kinds()
{
    // Used both to offer kinds to the model and to check its answer, so the two cannot drift
    // apart.
    static const QList<DocKind> answerable = {
        DocKind::receipt,  DocKind::invoice,   DocKind::bill,     DocKind::bankStatement, DocKind::payslip,
        DocKind::taxForm,  DocKind::ticket,    DocKind::booking,  DocKind::identity,      DocKind::insurance,
        DocKind::warranty, DocKind::contract,  DocKind::medical,  DocKind::resume,        DocKind::letter,
        DocKind::manual,   DocKind::study,     DocKind::other,
    };
    return answerable;
}

QString instructions()
{
    return QStringLiteral(
        "You help sort a person's downloaded files. You see the file name and the start of the text.\n"
        "Say what kind of document it is, who issued it, and give it a short plain title.\n"
        "Code, data tables, notes and unrelated text are other unless they clearly are one of the kinds.");
}

QString prompt(const QString &text, const QString &fileName)
{
    return QStringLiteral("File name: ") + fileName + QStringLiteral("\nText:\n")
           + DocumentText::firstCharacters(text, promptCharacters);
}

QList<LanguageModel::AnswerField> answerFields()
{
    // These raw names come back through fromRaw in readingOf, which also looks the answers up by
    // the same three keys. Change them together.
    QStringList kindNames;
    for (DocKind kind : kinds())
        kindNames.append(toRaw(kind));
    return {
        {QStringLiteral("kind"), QStringLiteral("What kind of document this is. Use other when it is none of these."),
         kindNames},
        {QStringLiteral("sender"),
         QStringLiteral("The company, bank, shop, school or office that issued it, as it is usually written, like "
                        "Uber or HDFC Bank. Empty when there is none."),
         {}},
        {QStringLiteral("title"),
         QStringLiteral("A short, specific title a person would give this file, 2 to 7 words. No dates, no file "
                        "extension, no word like document or file."),
         {}},
    };
}

bool isAvailable()
{
    return isAvailable(*LanguageModel::shared());
}

bool isAvailable(const LanguageModel &model)
{
    return model.isAvailable();
}

QCoro::Task<std::optional<Reading>> read(QString text, QString fileName)
{
    co_return co_await read(std::move(text), std::move(fileName), LanguageModel::shared());
}

// The parameters are taken by value because the coroutine may be suspended long after its caller's
// own variables are gone; the shared pointer likewise keeps the model alive until it answers.
QCoro::Task<std::optional<Reading>> read(QString text, QString fileName, std::shared_ptr<LanguageModel> model)
{
    if (!model->isAvailable())
        co_return std::nullopt;
    LanguageModel::Request request{instructions(), prompt(text, fileName), answerFields()};
    LanguageModel::Answer answer;
    // Any failure of the model is a failed reading, whatever it throws. File names such as
    // "Passport <name>.pdf" are personal: the log never gets them. The task is named before it
    // is awaited: g++ 12 destroys a temporary task twice when its work throws.
    try {
        auto responding = model->respond(std::move(request));
        answer = co_await std::move(responding);
    } catch (const LanguageModelError &error) {
        qCCritical(lcModel, "Model could not read a document: %s", qUtf8Printable(error.description()));
        co_return std::nullopt;
    } catch (const std::exception &error) {
        qCCritical(lcModel, "Model could not read a document: %s", error.what());
        co_return std::nullopt;
    } catch (...) {
        qCCritical(lcModel, "Model could not read a document: an unknown failure");
        co_return std::nullopt;
    }
    co_return readingOf(answer);
}

std::optional<QString> cleanTitle(const QString &title)
{
    static const QRegularExpression fileExtension =
        pattern("\\.(pdf|docx?|png|jpe?g|csv|txt)$", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numericDate = pattern("\\b\\d{1,2}[-/. ]\\d{1,2}[-/. ]\\d{2,4}\\b");

    // Trimming first uncovers an extension inside quotation marks, which the anchored pattern
    // would miss. It can also take the closing bracket of "Lease (signed)", which is why the title
    // passes through balanceBrackets at the end.
    QString cleaned = trimmedOf(title, [](char32_t c) { return QChar::isSpace(c) || QChar::isPunct(c); });
    cleaned.remove(fileExtension);
    cleaned.remove(numericDate);
    cleaned.replace(whiteSpaceRun(), QStringLiteral(" "));
    cleaned = DocumentText::trimWhitespace(cleaned);

    const qsizetype words = cleaned.split(u' ', Qt::SkipEmptyParts).size();
    const qsizetype length = DocumentText::characterCount(cleaned);
    // Allows 1 to 9 words and 3 to 70 characters, looser than the 2 to 7 words asked for. A title
    // that was nothing but a date is empty by now and fails here.
    if (words < 1 || words > 9 || length <= 2 || length > 70 || genericTitles.contains(cleaned.toLower()))
        return std::nullopt;
    return DocumentFiling::balanceBrackets(cleaned);
}

std::optional<DocumentFacts> facts(const Reading &reading, const QString &text, const QString &fileName,
                                   FileKind fileKind, const QDateTime &now)
{
    const auto source = fileKind == FileKind::image ? DocumentUnderstanding::TextSource::recognised
                                                    : DocumentUnderstanding::TextSource::typed;
    return facts(reading, text, fileName, fileKind, source, now);
}

std::optional<DocumentFacts> facts(const Reading &reading, const QString &text, const QString &fileName,
                                   FileKind fileKind, DocumentUnderstanding::TextSource source, const QDateTime &now)
{
    if (reading.kind == DocKind::other)
        return std::nullopt;
    // A title that fails this test discredits the whole reading, kind and sender included; a
    // missing title does not.
    if (reading.title && !Words::lookReal(*reading.title))
        return std::nullopt;
    if (!fileSuits(fileKind, fileName, reading.kind))
        return std::nullopt;

    DocumentFacts result = DocumentUnderstanding::understand(text, fileName, fileKind, source, now, reading.kind);
    // Replaces whatever confidence understand arrived at, so each accepted reading carries the
    // same value.
    result.confidence = 0.75;

    // Where the kind has no sender, or cleaning leaves nothing usable, the sender found by
    // understand stands.
    if (hasSender(reading.kind) && reading.sender) {
        if (const std::optional<QString> sender = cleanSender(*reading.sender))
            result.sender = sender;
    }
    // The model's title fills an empty subject for any kind, but replaces one already found only
    // where the kind is not named by its sender.
    if (reading.title && (!result.subject || !namedBySender(reading.kind)))
        result.subject = reading.title;
    return result;
}

}
