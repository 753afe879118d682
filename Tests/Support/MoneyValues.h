#pragma once

// Amounts of money as the tests write them, and how a failed expectation prints one.

#include "HalvernCore/Documents/Money.h"

#include <ostream>

namespace DocumentUnderstanding {
inline void PrintTo(const Money &value, std::ostream *out)
{
    *out << value.amount.toString().toStdString() << ' ' << value.currency.toStdString();
}
}

inline DocumentUnderstanding::Money amount(const char *number, const char *currency)
{
    return DocumentUnderstanding::Money{*Decimal::fromString(QString::fromLatin1(number)),
                                        QString::fromLatin1(currency)};
}
