#include "Brenwick/Support/Json.h"

namespace Brenwick::Json {

namespace {

// Deep enough for any real message; shallow enough that echoing an "id" cannot exhaust the
// stack (writing JSON recurses).
constexpr int maximumDepth = 128;

// Counts brackets outside strings in one pass. A parser callback could check the depth as well,
// but nlohmann's callback path is quadratic on an array of many objects, and a line of
// 400,000 "{}" would hold the server for a minute and a half.
bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

std::optional<nlohmann::json> parse(std::string_view text)
{
    // Text that is no JSON may count wrongly here; the parser refuses it anyway.
    if (nestsDeeperThan(text, maximumDepth))
        return std::nullopt;
    try {
        nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

std::string compact(const nlohmann::json &value)
{
    return value.dump();
}

std::string indented(const nlohmann::json &value)
{
    return value.dump(2);
}

} // namespace Brenwick::Json
