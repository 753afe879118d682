#pragma once

#include <nlohmann/json.hpp>

namespace Brenwick {

struct Tools;

// spending_summary: amounts of receipts, invoices and bills added up per currency and per sender, never
// across currencies.
namespace SpendingSummaryTool {

nlohmann::json definition();
nlohmann::json run(const Tools &tools, const nlohmann::json &arguments);

} // namespace SpendingSummaryTool

} // namespace Brenwick
