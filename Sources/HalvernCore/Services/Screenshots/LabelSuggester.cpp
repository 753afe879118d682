/*
 * Asks a language model for one label for a screenshot and turns the reply into a category. The
 * public suggest() checks the setting and the model, prompt() builds the question from the record,
 * and the inner Model::suggest() sends it and waits. The reply is a plain word that label() checks
 * against the same list that was offered to the model. Each refusal or failure on this path ends
 * as an empty optional.
 */
#include "HalvernCore/Services/Screenshots/LabelSuggester.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Models/AppSettings.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace LabelSuggester {

namespace {

constexpr qsizetype promptTextLength = 1'200;

// Words of an application's menu bar, which say nothing about what a screenshot shows.
const QSet<QString> &menuWords()
{
    // Pieces are put in lower case before the lookup, so entries must be in lower case too.
    static const QSet<QString> words{"file",  "edit",  "view",     "history", "bookmarks", "window",
                                     "help",  "go",    "tools",    "profiles", "tab"};
    return words;
}

// The model's side: the instructions, the one answer field and its eleven words.
namespace Model {

// Serves twice: as the choices offered in the request and as the check on the reply. Apart from
// "interface" and "unsure", which label() handles itself, each word goes to fromRaw() and so has
// to be a raw value of Screenshot::Category. A new word also needs its line in instructions().
const QStringList &answers()
{
    static const QStringList values{"code",      "bug",      "documentation", "design", "data",  "terminal",
                                    "meeting",   "reference", "interface",    "personal", "unsure"};
    return values;
}

const QString &instructions()
{
    static const QString text = QStringList{
        "You sort screenshots on a Mac. Pick one label for what the screenshot is about, not the app it was taken in.",
        "code: source code, pull requests, a code editor showing code.",
        "bug: error messages, crashes, stack traces, failing checks, bug reports.",
        "documentation: docs, tutorials, API references, READMEs.",
        "design: mockups, design tools, visual inspiration.",
        "data: charts, dashboards, spreadsheets, metrics.",
        "terminal: a command line session.",
        "meeting: a video call or slides being presented, even if a document is shared in it.",
        "reference: articles, social media posts, videos, web pages kept to read later.",
        "interface: an app's own windows, settings, or file browser shown as they are.",
        "personal: email, chats, receipts, shopping, bills, personal accounts.",
        "unsure: not enough evidence.",
        "An email about a payment or a plan is personal, not a bug.",
        "Menu bar words such as File, Edit, View are noise. If the text is mostly noise, answer unsure.",
    }.join(QLatin1Char('\n'));
    return text;
}

// An answer outside the eleven values (another case, spaces) is no answer.
std::optional<Screenshot::Category> label(const QString &answer)
{
    if (!answers().contains(answer) || answer == QLatin1String("unsure"))
        return std::nullopt;
    // The model is offered "interface" where the category is called ui, so this word is translated
    // by hand.
    if (answer == QLatin1String("interface"))
        return Screenshot::Category::ui;
    return fromRaw<Screenshot::Category>(answer);
}

// Prompt and model are taken by value: the coroutine's own shared pointer keeps the model alive
// while the reply is awaited.
QCoro::Task<std::optional<Screenshot::Category>> suggest(QString prompt, std::shared_ptr<LanguageModel> model)
{
    LanguageModel::Request request{
        instructions(),
        std::move(prompt),
        {{QStringLiteral("label"), QStringLiteral("The one label that best describes what the screenshot is about"),
          answers()}},
        LanguageModel::Sampling::greedy,
        // A suggestion waits for no other request: without one the screenshot is only unsure.
        LanguageModel::WhenBusy::skip,
    };
    LanguageModel::Answer answer;
    // Both the call and the wait are inside the block, since a coroutine can deliver its exception
    // only when it is awaited.
    try {
        auto responding = model->respond(std::move(request));
        answer = co_await std::move(responding);
    } catch (...) {
        // Whatever the model throws is no suggestion; nothing is logged, the prompt holds
        // the person's text.
        co_return std::nullopt;
    }
    co_return label(answer.value(QStringLiteral("label")));
}

}

}

bool isAvailable()
{
    return LanguageModel::shared()->isAvailable();
}

QCoro::Task<std::optional<Screenshot::Category>> suggest(Screenshot record)
{
    auto suggesting = suggest(std::move(record), LanguageModel::shared());
    co_return co_await std::move(suggesting);
}

QCoro::Task<std::optional<Screenshot::Category>> suggest(Screenshot record, std::shared_ptr<LanguageModel> model)
{
    // The null test must come before isAvailable(), which is called through the pointer. Leaving
    // here also means that no prompt is built from the person's text while the setting is off.
    if (!AppSettings::shared().suggestWithAppleIntelligence || !model || !model->isAvailable())
        co_return std::nullopt;
    auto asking = Model::suggest(prompt(record), std::move(model));
    co_return co_await std::move(asking);
}

QString prompt(const Screenshot &record)
{
    // Matches a carriage return and line feed together as one break, so such text gives no extra
    // empty lines.
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    QStringList kept;
    for (const QString &line : record.ocrText.value_or(QString()).split(lineBreak)) {
        const QString trimmed = DocumentText::trimSpacesAndTabs(line);
        const QStringList pieces = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // One word outside the menu list keeps the whole line: "File Edit View" is dropped, "Edit
        // profile" stays. A blank line has no pieces, so the test is false and it goes too. The
        // line is kept in its original case.
        if (std::any_of(pieces.begin(), pieces.end(),
                        [](const QString &piece) { return !menuWords().contains(piece.toLower()); }))
            kept << trimmed;
    }
    // Cut by user-perceived characters, never inside one.
    const QString text = DocumentText::firstCharacters(kept.join(QLatin1Char('\n')), promptTextLength);
    // The four headings are present for each record. A missing application reads "unknown", while
    // a missing title, link or text leaves its place empty.
    return QStringLiteral("App: ") + record.sourceAppName.value_or(QStringLiteral("unknown"))
        + QStringLiteral("\nWindow title: ") + record.sourceWindowTitle.value_or(QString())
        + QStringLiteral("\nLink: ") + record.sourceURL.value_or(QString())
        + QStringLiteral("\nText in the screenshot:\n") + text;
}

}
