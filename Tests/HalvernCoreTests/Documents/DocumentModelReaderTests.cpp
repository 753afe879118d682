/*
 * Checks the two steps that turn a language model's answer into facts about a document. The first,
 * read, sends the file name and the start of the text to a model and checks the answer's kind,
 * sender and title into a Reading; it is run through runTask against a fake whose answer, failure
 * and availability the test sets. The second, facts, asks no model: it takes a Reading with the
 * text, file name and file kind, and either refuses or returns what understand finds under the
 * Reading's kind, adjusted by the model's sender and title. The logging tests share one list of
 * captured messages, so they clear it and install the handler before reading, then put the old
 * handler back.
 */
#include "HalvernCore/Documents/DocumentModelReader.h"

#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "FakeLanguageModel.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace DocumentModelReader;

namespace {

// A fixed moment handed to both facts and understand, so that results do not shift with the day
// the tests run.
const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

// The answer uses the same three field names that the request asks for. A test that cares only
// about the kind leaves sender and title empty, which read turns into absent values, not into a
// failed reading.
std::shared_ptr<FakeLanguageModel> modelAnswering(const QString &kind, const QString &sender = {},
                                                  const QString &title = {})
{
    auto model = std::make_shared<FakeLanguageModel>();
    model->answer = LanguageModel::Answer{{"kind", kind}, {"sender", sender}, {"title", title}};
    return model;
}

// Kept at namespace scope because a Qt message handler is a plain function pointer and can carry
// no state of its own. It grows until a test clears it.
QStringList capturedMessages;

// Keeps only the text, so the tests can judge what a message says but not its severity or
// category.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}

}

TEST(DocumentModelReader, asksTheFixedQuestionWithTheStartOfTheText)
{
    auto model = modelAnswering("invoice");
    // The text is cut at 1800 characters as a reader sees them, not as QString stores them: 1799
    // x's plus an e with a combining accent make 1800 visible characters but 1801 code units.
    // Cutting at 1800 units would strip the accent from its letter, and the prompt expected below
    // would no longer match.
    const QString text = QString(u'x').repeated(1799) + QStringLiteral("e\u0301") + "beyond";

    runTask(read(text, "scan_0042.pdf", model));

    ASSERT_EQ(model->requests.size(), 1);
    const LanguageModel::Request &request = model->requests.first();
    // Length, line breaks and opening words pin the instructions without repeating them here, so
    // rewording them usually means updating these numbers too.
    EXPECT_EQ(request.instructions.size(), 268);
    EXPECT_EQ(request.instructions.count(u'\n'), 2);
    EXPECT_TRUE(request.instructions.startsWith("You help sort a person's downloaded files."));
    EXPECT_EQ(request.prompt,
              "File name: scan_0042.pdf\nText:\n" + QString(u'x').repeated(1799) + QStringLiteral("e\u0301"));
    EXPECT_EQ(request.sampling, LanguageModel::Sampling::standard);

    ASSERT_EQ(request.fields.size(), 3);
    EXPECT_EQ(request.fields[0].name, "kind");
    EXPECT_EQ(request.fields[0].description, "What kind of document this is. Use other when it is none of these.");
    // The choices are closed and end with the catch-all. A kind that is not offered, such as
    // installer, is also not accepted when a model answers it anyway, as the next test shows.
    ASSERT_EQ(request.fields[0].choices.size(), 18);
    EXPECT_EQ(request.fields[0].choices.first(), "receipt");
    EXPECT_EQ(request.fields[0].choices.last(), "other");
    EXPECT_FALSE(request.fields[0].choices.contains("installer"));
    EXPECT_EQ(request.fields[1].name, "sender");
    // No choices means free text, which is why the sender needs the checks on length and
    // characters tested further down.
    EXPECT_TRUE(request.fields[1].choices.isEmpty());
    EXPECT_EQ(request.fields[2].name, "title");
    EXPECT_TRUE(request.fields[2].description.startsWith("A short, specific title"));
}

TEST(DocumentModelReader, readsTheKindOnlyWhenItIsExactlyOneOfTheKinds)
{
    // The match is exact, with no trimming and no folding of case, so " receipt" and "Invoice"
    // both become other. An unknown kind still gives a reading; only a model that is unavailable
    // or fails gives none.
    const struct {
        const char *answered;
        DocKind kind;
    } cases[] = {
        {"invoice", DocKind::invoice},
        {"bankStatement", DocKind::bankStatement},
        {"Invoice", DocKind::other},
        {"installer", DocKind::other},
        {"photo", DocKind::other},
        {" receipt", DocKind::other},
        {"", DocKind::other},
    };
    for (const auto &testCase : cases) {
        const std::optional<Reading> reading = runTask(read("text", "a.pdf", modelAnswering(testCase.answered)));
        ASSERT_TRUE(reading.has_value()) << testCase.answered;
        EXPECT_EQ(reading->kind, testCase.kind) << testCase.answered;
    }
}

TEST(DocumentModelReader, keepsASenderOfTwoToFortyCharacters)
{
    // Surrounding white space goes before the length is judged. Both bounds are inclusive, and a
    // sender of 41 characters is dropped whole, not shortened to 40.
    const struct {
        QString answered;
        std::optional<QString> sender;
    } cases[] = {
        {"  HDFC Bank\n", QStringLiteral("HDFC Bank")},
        {"A", std::nullopt},
        {"", std::nullopt},
        {"AB", QStringLiteral("AB")},
        {QString(u'a').repeated(40), QString(u'a').repeated(40)},
        {QString(u'a').repeated(41), std::nullopt},
    };
    for (const auto &testCase : cases) {
        const auto reading = runTask(read("text", "a.pdf", modelAnswering("receipt", testCase.answered)));
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->sender, testCase.sender) << testCase.answered.toStdString();
    }
    // The title passes through cleaning on its way into the Reading, which is why the extension is
    // gone.
    const auto titled = runTask(read("text", "a.pdf", modelAnswering("receipt", "Uber", "Trip to the airport.pdf")));
    EXPECT_EQ(titled, (Reading{DocKind::receipt, QStringLiteral("Uber"), QStringLiteral("Trip to the airport")}));
}

TEST(DocumentModelReader, refusesASenderOrTitleThatIsNoPlainName)
{
    // One bad character or sequence loses the whole value; it is not stripped out and the rest
    // kept. Refused are path separators, two dots in a row, control and invisible formatting
    // characters, line separators, and values without a single letter. Letters outside ASCII are
    // fine.
    const struct {
        QString answered;
        bool kept;
    } cases[] = {
        {"../../../../outside/pwned", false},
        {"Acme/Supplies", false},
        {"Acme\\Supplies", false},
        {"Acme..Supplies", false},
        {QStringLiteral("Acme \u202Efdp.exe"), false}, // right-to-left override
        {QStringLiteral("Acme\u2066 Supplies"), false}, // left-to-right isolate
        {QStringLiteral("Acme\u200B Supplies"), false}, // zero-width space
        {QStringLiteral("Acme\u2028Supplies"), false},
        {"Acme\u0007 Supplies", false},
        {"4711 2024", false},
        {"## --", false},
        {QStringLiteral("M\u00fcller & S\u00f6hne"), true},
        {"Acme Supplies", true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.answered.toStdString());
        const auto asSender = runTask(read("text", "a.pdf", modelAnswering("receipt", testCase.answered)));
        ASSERT_TRUE(asSender.has_value());
        EXPECT_EQ(asSender->sender.has_value(), testCase.kept);
        // The sender is a valid one here, so only the title varies.
        const auto asTitle = runTask(read("text", "a.pdf", modelAnswering("receipt", "Acme", testCase.answered)));
        ASSERT_TRUE(asTitle.has_value());
        EXPECT_EQ(asTitle->title.has_value(), testCase.kept);
    }
}

TEST(DocumentModelReader, noModelGivesNoReadingSilently)
{
    auto model = modelAnswering("invoice");
    // An unavailable model must be noticed before asking: no request reaches it and nothing is
    // logged, unlike a request that fails.
    model->available = false;
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    EXPECT_FALSE(isAvailable(*model));
    EXPECT_FALSE(runTask(read("text", "a.pdf", model)).has_value());

    qInstallMessageHandler(previous);
    EXPECT_TRUE(model->requests.isEmpty());
    EXPECT_TRUE(capturedMessages.isEmpty());
    // Without a model argument the default one is used, so these two lines expect that none is
    // available where the tests run.
    EXPECT_FALSE(isAvailable());
    EXPECT_FALSE(runTask(read("text", "a.pdf")).has_value());
}

TEST(DocumentModelReader, aFailedRequestIsLoggedWithoutTheFileName)
{
    // A null pointer makes the fake fail with its own failure text; otherwise the given exception
    // is thrown and its reason is the one logged. The thrown int does not derive from
    // std::exception, so a handler for that type alone would let it escape from read.
    const struct {
        const char *name;
        std::exception_ptr thrown;
        const char *reason;
    } cases[] = {
        {"the model's own error", nullptr, "The context window was exceeded."},
        {"memory running out", std::make_exception_ptr(std::bad_alloc()), "bad_alloc"},
        {"a runtime error of a real model", std::make_exception_ptr(std::runtime_error("session lost")), "session lost"},
        {"something that is no standard exception", std::make_exception_ptr(42), "unknown"},
    };
    for (const auto &testCase : cases) {
        auto model = std::make_shared<FakeLanguageModel>();
        model->failure = "The context window was exceeded.";
        model->thrown = testCase.thrown;
        capturedMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

        const auto reading = runTask(read("text", "Passport Anna Lindqvist.pdf", model));

        // The handler is process-wide, so it is put back before the assertions: a failing ASSERT
        // leaves the test at once and would otherwise keep it installed for later tests.
        qInstallMessageHandler(previous);
        EXPECT_FALSE(reading.has_value()) << testCase.name;
        ASSERT_EQ(capturedMessages.size(), 1) << testCase.name;
        EXPECT_TRUE(capturedMessages.first().contains("Model could not read")) << testCase.name;
        EXPECT_TRUE(capturedMessages.first().contains(testCase.reason)) << capturedMessages.first().toStdString();
        // A file name can hold a person's name, so the log gives the reason and leaves the file
        // name out.
        EXPECT_FALSE(capturedMessages.first().contains("Lindqvist")) << testCase.name;
    }
}

TEST(DocumentModelReader, cleanTitleKeepsShortSpecificTitles)
{
    // Cleaning drops the extension, a trailing date, surrounding quotes and doubled spaces, and
    // closes an open bracket: "Invoice 12.03.24" becomes "Invoice". Titles too long are refused,
    // not cut: nine words pass and ten do not, 70 characters pass and 71 do not.
    const struct {
        QString title;
        std::optional<QString> cleaned;
    } cases[] = {
        {"Tax Return 2023.pdf", QStringLiteral("Tax Return 2023")},
        {"Invoice 12.03.24", QStringLiteral("Invoice")},
        {"Scan 12/03/2024.pdf", std::nullopt},
        {"Document", std::nullopt},
        {"one two three four five six seven eight nine ten", std::nullopt},
        {"one two three four five six seven eight nine", QStringLiteral("one two three four five six seven eight nine")},
        {"  \"Water bill (March\"  \n", QStringLiteral("Water bill (March)")},
        {"Rent  for   June", QStringLiteral("Rent for June")},
        {"ab", std::nullopt},
        {QString(u'a').repeated(71), std::nullopt},
        {QString(u'a').repeated(70), QString(u'a').repeated(70)},
        {"", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(cleanTitle(testCase.title), testCase.cleaned) << testCase.title.toStdString();
}

TEST(DocumentModelReader, factsNeedAKindThatSuitsTheFile)
{
    const QString text = "Some text about the thing";
    const struct {
        // The file kind alone does not decide: march.docx and march.txt are both FileKind::text,
        // yet only the first may be an invoice, so the file name's extension counts too.
        const char *name;
        DocKind kind;
        const char *fileName;
        FileKind fileKind;
        bool facts;
    } cases[] = {
        {"a spreadsheet is no invoice", DocKind::invoice, "march.xlsx", FileKind::spreadsheet, false},
        {"a spreadsheet may be a contract", DocKind::contract, "march.xlsx", FileKind::spreadsheet, true},
        {"a slide file is no identity paper", DocKind::identity, "id.pptx", FileKind::presentation, false},
        {"a word-processor file may be an invoice", DocKind::invoice, "march.docx", FileKind::text, true},
        {"a plain text file is no invoice", DocKind::invoice, "march.txt", FileKind::text, false},
        {"a picture may be anything", DocKind::identity, "scan.png", FileKind::image, true},
        {"other places nothing", DocKind::other, "scan.pdf", FileKind::pdf, false},
    };
    for (const auto &testCase : cases) {
        const std::optional<DocumentFacts> facts =
            DocumentModelReader::facts(Reading{testCase.kind, std::nullopt, std::nullopt}, text, testCase.fileName,
                                       testCase.fileKind, now);
        EXPECT_EQ(facts.has_value(), testCase.facts) << testCase.name;
        if (facts) {
            EXPECT_EQ(facts->kind, testCase.kind) << testCase.name;
            // Facts from a model carry this fixed confidence whatever the kind, and it must stay
            // high enough for shouldFile to agree.
            EXPECT_EQ(facts->confidence, 0.75) << testCase.name;
            EXPECT_TRUE(facts->shouldFile()) << testCase.name;
        }
    }
}

// A title of letter runs that form no words casts doubt on the whole reading, so facts refuses
// everything instead of dropping just the title.
TEST(DocumentModelReader, aGarbledTitleGivesNoFacts)
{
    const Reading reading{DocKind::receipt, std::nullopt, QStringLiteral("xqzvb wrtpq plkmn")};
    EXPECT_FALSE(DocumentModelReader::facts(reading, "text", "scan.pdf", FileKind::pdf, now).has_value());
}

TEST(DocumentModelReader, factsAreUnderstoodWithTheModelsKindForced)
{
    // The text opens as a receipt but speaks of net pay, so the result shows that the Reading's
    // kind is the one used. With no sender or title from the model, the facts equal those of
    // understand except for the confidence.
    const QString text = "Receipt\nNet pay EUR 2,500.00";
    const DocumentFacts expected = DocumentUnderstanding::understand(text, "march.pdf", FileKind::pdf, now, DocKind::payslip);

    const auto facts = DocumentModelReader::facts(Reading{DocKind::payslip, std::nullopt, std::nullopt}, text,
                                                  "march.pdf", FileKind::pdf, now);
    ASSERT_TRUE(facts.has_value());
    DocumentFacts withModelConfidence = expected;
    withModelConfidence.confidence = 0.75;
    EXPECT_EQ(*facts, withModelConfidence);
    // Makes sure the equality above compares facts that hold something.
    EXPECT_TRUE(facts->amount.has_value());
}

TEST(DocumentModelReader, theModelsSenderIsCleanedOfCompanyEndings)
{
    const QString text = "Your order from Amazon\nOrder total $12.00";
    const auto understood = DocumentUnderstanding::understand(text, "order.pdf", FileKind::pdf, now, DocKind::receipt);
    // The text must yield a sender by itself, or the fallback in the last row below would prove
    // nothing.
    ASSERT_EQ(understood.sender, "Amazon");

    // Several endings can go at once, as in "Pvt. Ltd.", but a name is not emptied: "Co." keeps
    // "Co". "A." comes down to one character, too short for a sender, so the one found in the text
    // stays.
    const struct {
        const char *answered;
        QString sender;
    } cases[] = {
        {"Acme Pvt. Ltd.", "Acme"},
        {"Globex Corporation, Inc.", "Globex Corporation"},
        {"  Initech   Holdings LLC ", "Initech Holdings"},
        {"Co.", "Co"},
        {"A.", "Amazon"},
    };
    for (const auto &testCase : cases) {
        const Reading reading{DocKind::receipt, QString::fromUtf8(testCase.answered), std::nullopt};
        const auto facts = DocumentModelReader::facts(reading, text, "order.pdf", FileKind::pdf, now);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->sender, testCase.sender) << testCase.answered;
    }

    // A kind without a sender takes none from the model either.
    const Reading letter{DocKind::letter, QStringLiteral("Acme"), std::nullopt};
    EXPECT_FALSE(DocumentModelReader::facts(letter, text, "order.pdf", FileKind::pdf, now)->sender.has_value());
}

TEST(DocumentModelReader, theModelsTitleBecomesTheSubjectUnlessANamedKindHasOne)
{
    // The contract's text opens with a heading of its own, and the model's title still becomes the
    // subject. The receipt below takes its subject from the model in the same way.
    const QString contractText = "Tenancy Agreement for the Garden Flat\nThe parties agree.";
    const auto contract = DocumentModelReader::facts(
        Reading{DocKind::contract, std::nullopt, QStringLiteral("Garden flat lease")}, contractText, "lease.pdf",
        FileKind::pdf, now);
    ASSERT_TRUE(contract.has_value());
    EXPECT_EQ(contract->subject, "Garden flat lease");

    const QString receiptText = "Amazon\nOrder total $12.00";
    const auto receipt = DocumentModelReader::facts(
        Reading{DocKind::receipt, std::nullopt, QStringLiteral("Kitchen scales order")}, receiptText, "order.pdf",
        FileKind::pdf, now);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->subject, "Kitchen scales order");
}
