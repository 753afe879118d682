#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

struct Tools;

// read_file: the stored text and facts of one file the library holds. Only paths of records
// not marked deleted work; the file on disk is never opened.
namespace ReadFileTool {

nlohmann::json definition();
nlohmann::json run(const Tools &tools, const nlohmann::json &arguments);

} // namespace ReadFileTool

} // namespace Brenwick
