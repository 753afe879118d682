#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

struct Tools;

// upcoming: due and expiry dates from today to a number of days ahead, with what fell due or expired in the
// past year listed apart.
namespace UpcomingTool {

nlohmann::json definition();
nlohmann::json run(const Tools &tools, const nlohmann::json &arguments);

} // namespace UpcomingTool

} // namespace Brenwick
