#include "Json.h"

namespace Brenwick::Json {

namespace {

// Deep enough for any real message; shallow enough that echoing an "id" cannot exhaust the
// stack (writing JSON recurses).
constexpr int maximumDepth = 128;

struct TooDeep
{
};

} // namespace

std::optional<nlohmann::json> parse(std::string_view text)
{
    const nlohmann::json::parser_callback_t limitDepth
        = [](int depth, nlohmann::json::parse_event_t, nlohmann::json &) {
              if (depth > maximumDepth)
                  throw TooDeep{};
              return true;
          };
    try {
        nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), limitDepth, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const TooDeep &) {
        return std::nullopt;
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
