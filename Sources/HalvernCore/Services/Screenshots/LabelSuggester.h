#pragma once

// Label suggestions for screenshots the classifier leaves unsure: the on-device language
// model is asked which of eleven words fits what the record knows (application, window
// title, link, recognised text). The answer is only stored as the record's suggested
// label. Never fails: the setting off, no model, a failed or unexpected reply and the
// answer "unsure" all give no suggestion, silently. No state; any thread or task.

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Platform/LanguageModel.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace LabelSuggester {

// Whether the language model answers at all (Linux has none).
bool isAvailable();

// The suggested label, asked of the shared model, or of the one given.
QCoro::Task<std::optional<Screenshot::Category>> suggest(Screenshot record);
QCoro::Task<std::optional<Screenshot::Category>> suggest(Screenshot record, std::shared_ptr<LanguageModel> model);

// The question for a record: its source and the lines of its text that are not only
// menu-bar words, cut to 1,200 characters.
QString prompt(const Screenshot &record);

}
