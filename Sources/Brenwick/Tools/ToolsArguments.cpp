// The argument readers of Tools: every tool takes its arguments through these, so each
// argument fails with the same words whichever tool reads it.

#include "Brenwick/Tools/Tools.h"

#include "Brenwick/Tools/QueryPieces.h"
#include "Brenwick/Support/Dates.h"
#include "Brenwick/Support/Text.h"
#include "Brenwick/Support/ToolError.h"

#include <algorithm>
#include <cmath>

namespace Brenwick {

namespace {

ToolError argumentError(const std::string &name, const char *tail)
{
    return ToolError("\"" + name + "\"" + tail);
}

const nlohmann::json *member(const nlohmann::json &arguments, const std::string &name)
{
    if (!arguments.is_object())
        return nullptr;
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null())
        return nullptr;
    return &*found;
}

} // namespace

std::optional<std::string> Tools::string(const nlohmann::json &arguments, const std::string &name)
{
    const nlohmann::json *value = member(arguments, name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw argumentError(name, " must be a string.");
    std::string trimmed = Text::trimmedWhitespace(value->get_ref<const std::string &>());
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

std::int64_t Tools::integer(
    const nlohmann::json &arguments, const std::string &name, std::int64_t defaultValue, std::int64_t maximum)
{
    const nlohmann::json *value = member(arguments, name);
    if (!value)
        return defaultValue;

    // true and false are no numbers here: a client sending them has made a mistake worth
    // hearing about.
    std::int64_t number = 0;
    if (value->is_number_unsigned()) {
        const auto unsignedNumber = value->get<std::uint64_t>();
        if (unsignedNumber > static_cast<std::uint64_t>(maximum))
            return maximum;
        number = static_cast<std::int64_t>(unsignedNumber);
    } else if (value->is_number_integer()) {
        number = value->get<std::int64_t>();
    } else if (value->is_number_float()) {
        const double real = value->get<double>();
        if (std::isnan(real) || std::trunc(real) != real)
            throw argumentError(name, " must be a whole number.");
        // Compare before converting: a huge real has no integer to convert to.
        if (real < 1)
            throw argumentError(name, " must be 1 or more.");
        if (real >= static_cast<double>(maximum))
            return maximum;
        number = static_cast<std::int64_t>(real);
    } else if (value->is_string()) {
        const auto parsed = integerFromText(value->get_ref<const std::string &>());
        if (!parsed)
            throw argumentError(name, " must be a whole number.");
        number = *parsed;
    } else {
        throw argumentError(name, " must be a whole number.");
    }

    if (number < 1)
        throw argumentError(name, " must be 1 or more.");
    return std::min(number, maximum);
}

std::optional<std::string> Tools::day(const nlohmann::json &arguments, const std::string &name)
{
    const auto text = string(arguments, name);
    if (!text)
        return std::nullopt;
    if (auto valid = Dates::validDay(*text))
        return valid;
    throw argumentError(name, " must be a date like 2025-03-31.");
}

std::vector<std::string> Tools::kinds(
    const nlohmann::json &arguments, const std::string &name, const std::string &fallback)
{
    const auto text = string(arguments, name);
    std::vector<std::string> candidates = kindCandidates(text ? *text : fallback);
    // Checked with the other arguments, before the library is opened; the limit keeps the
    // query far below SQLite's own limit on arguments.
    if (candidates.size() > maximumKinds)
        throw argumentError(name, " lists too many kinds.");
    return candidates;
}

} // namespace Brenwick
