#pragma once

// The five read-only tools of brenwick, with what they share: the catalogue the client lists,
// the argument readers and their exact messages, and the pieces every library query is built
// from. Each tool is a handler of its own (SearchFilesTool and the others); one table in
// Tools.cpp maps names to them. Tools keep no state between calls.

#include "Brenwick/Database/Row.h"
#include "Brenwick/Database/SqlValue.h"
#include "Brenwick/Library/Library.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Brenwick {

using Clock = std::function<std::chrono::system_clock::time_point()>;

Clock systemClock();

struct Tools
{
    std::shared_ptr<Library> library;
    Clock now;
    std::string baseSelect;

    // The base columns of every query that returns library items, from "screenshots" as s.
    static const std::string standardBaseSelect;

    // Running a tool. Throws ToolError for what the person should read, DatabaseError when
    // the library cannot be read.
    nlohmann::json call(const std::string &name, const nlohmann::json &arguments) const;

    // The catalogue
    static const nlohmann::json &definitions();
    static const std::vector<std::string> &names();

    // Argument readers; each throws ToolError naming the argument.
    static std::optional<std::string> string(const nlohmann::json &arguments, const std::string &name);
    static std::int64_t integer(const nlohmann::json &arguments, const std::string &name,
        std::int64_t defaultValue, std::int64_t maximum);
    static std::optional<std::string> day(const nlohmann::json &arguments, const std::string &name);
    // The kind candidates of a "kind"-like argument (or of the fallback text when it is absent).
    static std::vector<std::string> kinds(
        const nlohmann::json &arguments, const std::string &name, const std::string &fallback = {});

    // Query pieces
    static nlohmann::json item(const Row &row);
    // " AND lower(expression) IN (?, ...)" with the kinds as its arguments; empty without kinds.
    static constexpr std::size_t maximumKinds = 64;
    static std::pair<std::string, std::vector<SqlValue>> kindClause(
        const std::vector<std::string> &kinds, const std::string &expression);
};

} // namespace Brenwick
