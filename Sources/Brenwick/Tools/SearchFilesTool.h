#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

struct Tools;

// search_files: the best full-text matches among the files not marked deleted, each with its
// facts and a snippet of its text around the first word found.
namespace SearchFilesTool {

nlohmann::json definition();
nlohmann::json run(const Tools &tools, const nlohmann::json &arguments);

} // namespace SearchFilesTool

} // namespace Brenwick
