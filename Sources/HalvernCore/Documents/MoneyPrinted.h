#pragma once

// An amount as a line prints it, with its figure as written and where it stands: read in
// Money.cpp, weighed in MoneyTotal.cpp when the total is chosen. Pure; any thread.

#include "HalvernCore/Documents/Money.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace DocumentUnderstanding::MoneyReading {

// One amount as the line prints it.
struct Printed
{
    Money money;
    QString number;     // the figure as written
    qsizetype start = 0; // where the match, mark included, starts and ends in the line
    qsizetype end = 0;
};

// The symbols and codes as alternatives of a pattern, in the table's order.
QString symbolAlternatives();
bool isAscii(QStringView text);
// No money pattern can match a line of ASCII without a digit; most lines are such.
bool cannotHoldMoney(QStringView line);
const CurrencySymbol *symbolRow(const QString &symbol);
QList<Printed> printedMoney(const QString &line);
QList<Money> amountsOf(const QList<Printed> &found);

}
