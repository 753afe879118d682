#pragma once

// Asking the on-device language model about a document the rules could not place: what
// kind it is, who issued it and a short title, from its file name and the start of its
// text. The answer is cleaned and turned into facts with the help of understanding. No
// state; each request makes its own model session. Callable from any thread or task.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentFacts.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Platform/LanguageModel.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace DocumentModelReader {

// The record tag of a document that was put to the model; such documents are not asked again.
inline constexpr QLatin1StringView triedTag{"model-read"};

// What the model may answer: every kind a document can be, other included.
const QList<DocKind> &kinds();

// What the model said about one document.
struct Reading
{
    DocKind kind = DocKind::other; // one of kinds()
    std::optional<QString> sender; // 2 to 40 characters
    std::optional<QString> title;  // cleaned

    bool operator==(const Reading &) const = default;
};

// The fixed question put to the model.
QString instructions();
QString prompt(const QString &text, const QString &fileName);
QList<LanguageModel::AnswerField> answerFields();

bool isAvailable();
bool isAvailable(const LanguageModel &model);

// The model's reading of a document; none when there is no model or the request fails
// (which is logged, without the file's name).
QCoro::Task<std::optional<Reading>> read(QString text, QString fileName);
QCoro::Task<std::optional<Reading>> read(QString text, QString fileName, std::shared_ptr<LanguageModel> model);

// The model's title without a file extension or numeric date, when 1 to 9 words and 3 to
// 70 characters remain that are not a generic word like "Document".
std::optional<QString> cleanTitle(const QString &title);

// Facts of the model's kind, with confidence 0.75 and the rest read by understanding with
// that kind forced, the model's sender and title where usable. None when the model did not
// place the document, its title is garbled, or the kind does not suit the kind of file.
std::optional<DocumentFacts> facts(const Reading &reading, const QString &text, const QString &fileName,
                                   FileKind fileKind, const QDateTime &now = QDateTime::currentDateTimeUtc());
// The same, told where the text came from (a stored document's textSource).
std::optional<DocumentFacts> facts(const Reading &reading, const QString &text, const QString &fileName,
                                   FileKind fileKind, DocumentUnderstanding::TextSource source,
                                   const QDateTime &now = QDateTime::currentDateTimeUtc());

}
