#include "HalvernCore/Services/Documents/LifeAdmin.h"

#include "HalvernCore/Documents/DocKind.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Makes a field safe for a spreadsheet: a text that a spreadsheet would read as a formula
// (or that starts with a tab or carriage return, which some read past) gets an apostrophe
// in front, and such a text, or one holding a comma, quote or line break, is quoted.
QString guarded(const QString &field)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString value = field;
    const bool neutralised = !value.isEmpty() && formulaStarts.contains(value.front());
    if (neutralised)
        value.prepend(u'\'');
    const bool needsQuotes = neutralised || value.contains(u',') || value.contains(u'"') || value.contains(u'\n')
        || value.contains(u'\r');
    if (!needsQuotes)
        return value;
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

QDateTime rowDate(const FactsRow &row)
{
    return row.facts.docDate.value_or(row.item.createdAt);
}

}

QString LifeAdmin::spendingCSV(
    const QList<FactsRow> &rows, const std::optional<QDateTime> &since, const std::optional<QDateTime> &until)
{
    QList<const FactsRow *> kept;
    for (const FactsRow &row : rows) {
        if (!isSpending(row.facts.kind()))
            continue;
        const QDateTime date = rowDate(row);
        if ((since && date < *since) || (until && date > *until))
            continue;
        kept.append(&row);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const FactsRow *a, const FactsRow *b) { return rowDate(*a) < rowDate(*b); });

    QString text = QStringLiteral("Date,From,Kind,Amount,Currency,File\n");
    for (const FactsRow *row : std::as_const(kept)) {
        const FileFacts &facts = row->facts;
        const QString amount = facts.amount && std::isfinite(*facts.amount) ? QString::asprintf("%.2f", *facts.amount) : QString();
        const QStringList fields{
            QLocale::c().toString(rowDate(*row).toLocalTime(), QStringLiteral("yyyy-MM-dd")),
            facts.sender.value_or(QString()),
            nameWord(facts.kind()),
            amount,
            facts.currency.value_or(QString()),
            row->item.filePath,
        };
        QStringList line;
        for (const QString &field : fields)
            line.append(guarded(field));
        text += line.join(u',') + u'\n';
    }
    return text;
}
