#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

struct Tools;

// list_documents: documents the app has recognised, newest first, filtered by kind and by the day of their
// date.
namespace ListDocumentsTool {

nlohmann::json definition();
nlohmann::json run(const Tools &tools, const nlohmann::json &arguments);

} // namespace ListDocumentsTool

} // namespace Brenwick
