/*
 * Makes, reads and writes 16-byte identifiers. Reading and writing both take the high four bits of
 * a byte as its first digit, so a parsed identifier is written back with the same digits, in upper
 * case and with dashes at fixed places.
 */
#include "Brenwick/Support/Uuid.h"

#include <random>

namespace Brenwick {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Uuid Uuid::random()
{
    static thread_local std::mt19937_64 generator{ std::random_device{}() };
    Uuid uuid;
    for (std::size_t index = 0; index < uuid.bytes.size(); index += 8) {
        const auto value = generator();
        for (std::size_t offset = 0; offset < 8; ++offset)
            uuid.bytes[index + offset] = static_cast<unsigned char>(value >> (offset * 8));
    }
    // The high four bits of byte 6 hold the version and the top two of byte 8 the variant: a
    // random 0xF3 becomes 0x43 in the first and 0xB3 in the second.
    uuid.bytes[6] = static_cast<unsigned char>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<unsigned char>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<Uuid> Uuid::fromText(std::string_view text)
{
    Uuid uuid;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '-')
            continue;
        const int value = hexValue(c);
        // The digit limit is tested before the write, since a 33rd digit would index bytes[16].
        if (value < 0 || digits >= 32)
            return std::nullopt;
        auto &byte = uuid.bytes[digits / 2];
        // For "3F", 3 is stored as 0x30, then 0x30 | 15 gives 0x3F.
        byte = static_cast<unsigned char>(digits % 2 == 0 ? value << 4 : byte | value);
        ++digits;
    }
    if (digits != 32)
        return std::nullopt;
    return uuid;
}

std::string Uuid::text() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            result.push_back('-');
        result.push_back(digits[bytes[index] >> 4]);
        result.push_back(digits[bytes[index] & 0x0F]);
    }
    return result;
}

} // namespace Brenwick
