#pragma once

#include "Brenwick/Database/SqlValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brenwick {

// One result row, its columns looked up by name. The typed readers turn whatever the library
// stored into the type asked for, or into nothing when the stored value cannot be that type;
// a stored value of the wrong type never fails a read.
class Row
{
public:
    // The names are shared by every row of one statement.
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values);

    // Throws std::logic_error for a column the query did not select.
    const SqlValue &value(const std::string &column) const;

    // Text as stored; an integer as its decimal text; a real as its shortest text, a whole
    // one keeping ".0". NULL and blobs give nothing.
    std::optional<std::string> string(const std::string &column) const;
    // A real; an integer as a real; a text only when it is wholly one number.
    std::optional<double> real(const std::string &column) const;
    // An integer; a finite real cut toward zero; a text only of an optional sign and digits.
    std::optional<std::int64_t> integer(const std::string &column) const;

private:
    std::shared_ptr<const std::vector<std::string>> m_names;
    std::vector<SqlValue> m_values;
};

// The number-reading rules of the readers, for the tool arguments and the spending sums too.
std::optional<double> numberFromText(const std::string &text);
std::optional<std::int64_t> integerFromText(const std::string &text);
std::string textOfReal(double value);

} // namespace Brenwick
