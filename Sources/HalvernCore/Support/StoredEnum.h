#pragma once

// Enumerations that the library, the settings and the server store by name.
//
// Each such enumeration declares its cases in their fixed order, starting at 0 with no
// gaps, and specialises StoredEnumNames with the stored text of every case in that same
// order. toRaw, fromRaw and allCases then work for it; the stored texts live in one table
// per enumeration, so a case can never map to another case's name.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

template <typename E>
struct StoredEnumNames; // static constexpr std::array<const char *, N> names;

template <typename E>
concept StoredEnumeration = requires { StoredEnumNames<E>::names; };

template <StoredEnumeration E>
QString toRaw(E value)
{
    return QString::fromLatin1(StoredEnumNames<E>::names[static_cast<std::size_t>(value)]);
}

// The case whose stored text equals the text exactly (case-sensitive, no trimming).
template <StoredEnumeration E>
std::optional<E> fromRaw(QStringView text)
{
    const auto &names = StoredEnumNames<E>::names;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (text == QLatin1StringView(names[index]))
            return static_cast<E>(index);
    }
    return std::nullopt;
}

template <StoredEnumeration E>
constexpr auto allCases()
{
    constexpr std::size_t count = StoredEnumNames<E>::names.size();
    std::array<E, count> cases{};
    for (std::size_t index = 0; index < count; ++index)
        cases[index] = static_cast<E>(index);
    return cases;
}
