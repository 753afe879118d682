/*
 * Checks the table that LifeAdmin::spendingCSV writes from rows of facts: which kinds count as
 * spending, how rows are dated, ordered and bounded, and how fields are guarded. Plain cases are
 * compared with the exact text. The cases with hostile text or with date bounds go through
 * readStrictly instead, which turns the text back into records and gives none as soon as the
 * quoting is broken. A bad field thus shows up as a failed parse or a wrong number of records or
 * fields.
 */
#include "HalvernCore/Services/Documents/LifeAdmin.h"

#include "QtPrinters.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Noon in UTC falls on the same calendar day in any zone up to eleven hours away, so the tests
// that set no time zone do not depend on the machine's.
QDateTime noonOn(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

// The record's own date is fixed at 2025-01-01, well before the document dates used here, so a row
// that falls back on it is easy to tell.
FactsRow rowOf(const QString &kind, std::optional<QDateTime> docDate, std::optional<double> amount = 10,
    std::optional<QString> sender = QStringLiteral("Acme"), QString path = QStringLiteral("/home/someone/a.pdf"))
{
    FactsRow row;
    row.facts.docKind = kind;
    row.facts.docDate = docDate;
    row.facts.amount = amount;
    row.facts.currency = QStringLiteral("EUR");
    row.facts.sender = std::move(sender);
    row.item.filePath = std::move(path);
    row.item.createdAt = noonOn(2025, 1, 1);
    return row;
}

// A strict reader of comma-separated values (RFC 4180 with line feeds between records): a
// field is bare (no comma, quote or line break) or quoted with doubled quotes inside.
// None for any text that breaks those rules.
std::optional<QList<QStringList>> readStrictly(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype index = 0;
    // The last record needs its line feed too, so an empty text is refused. This also keeps the
    // reads after a field within the text, since a field that ends properly has at least that line
    // feed behind it.
    if (!text.endsWith(u'\n'))
        return std::nullopt;
    while (index < text.size()) {
        if (text[index] == u'"') {
            ++index;
            for (;;) {
                if (index >= text.size())
                    return std::nullopt;
                if (text[index] == u'"') {
                    // A doubled quote stands for one quote and the field goes on: "a""b" in the
                    // table reads as a"b. A single quote closes the field.
                    if (index + 1 < text.size() && text[index + 1] == u'"') {
                        field += u'"';
                        index += 2;
                        continue;
                    }
                    ++index;
                    break;
                }
                field += text[index++];
            }
            // After the closing quote only a comma or a line feed may follow; anything else means
            // a quote inside was not doubled.
            if (index < text.size() && text[index] != u',' && text[index] != u'\n')
                return std::nullopt;
        } else {
            while (index < text.size() && text[index] != u',' && text[index] != u'\n') {
                if (text[index] == u'"' || text[index] == u'\r')
                    return std::nullopt;
                field += text[index++];
            }
        }
        // A field is added at each separator, even an empty one, so "a," before a line feed gives
        // two fields, the second empty.
        record.append(field);
        field.clear();
        if (text[index] == u'\n') {
            records.append(record);
            record.clear();
        }
        ++index;
    }
    return records;
}

} // namespace

TEST(LifeAdminSpending, withNothingToExportGivesTheHeaderAlone)
{
    EXPECT_EQ(LifeAdmin::spendingCSV({}, std::nullopt, std::nullopt), "Date,From,Kind,Amount,Currency,File\n");
    // None of these kinds is spending, and "spaceship", which is no known kind, is left out like
    // the rest.
    const QList<FactsRow> noSpending{ rowOf("payslip", noonOn(2026, 1, 2)), rowOf("bankStatement", noonOn(2026, 1, 3)),
        rowOf("contract", noonOn(2026, 1, 4)), rowOf("other", noonOn(2026, 1, 5)), rowOf("spaceship", noonOn(2026, 1, 6)) };

    EXPECT_EQ(LifeAdmin::spendingCSV(noSpending, std::nullopt, std::nullopt), "Date,From,Kind,Amount,Currency,File\n");
}

TEST(LifeAdminSpending, writesReceiptsInvoicesAndBillsOldestFirst)
{
    ScopedTimeZone zone("Europe/Berlin");
    // The invoice's 23:30 UTC on 1 February is 00:30 on 2 February in Berlin, so its day is
    // written in local time. Its missing sender and amount become empty fields. Amounts get two
    // decimals, 80.456 as 80.46 and 4.5 as 4.50, and the payslip is dropped.
    const QList<FactsRow> rows{
        rowOf("bill", noonOn(2026, 3, 5), 80.456, "Stadtwerke"),
        rowOf("payslip", noonOn(2026, 1, 1), 3000),
        rowOf("receipt", std::nullopt, 4.5, "Bakery"), // dated by its record: 2025-01-01
        rowOf("invoice", QDateTime(QDate(2026, 2, 1), QTime(23, 30), Qt::UTC), std::nullopt, std::nullopt),
    };

    EXPECT_EQ(LifeAdmin::spendingCSV(rows, std::nullopt, std::nullopt),
        "Date,From,Kind,Amount,Currency,File\n"
        "2025-01-01,Bakery,receipt,4.50,EUR,/home/someone/a.pdf\n"
        "2026-02-02,,invoice,,EUR,/home/someone/a.pdf\n"
        "2026-03-05,Stadtwerke,bill,80.46,EUR,/home/someone/a.pdf\n");
}

TEST(LifeAdminSpending, guardsFieldsAgainstFormulasAndBrokenRows)
{
    // Spreadsheets may run a field that starts with =, +, - or @ as a formula. An apostrophe in
    // front makes it text, and a field guarded this way is also quoted. It holds for amounts too:
    // -12.5 becomes '-12.50 in quotes. An amount that is not a number leaves its field empty.
    const struct {
        const char *name;
        FactsRow row;
        QString line;
    } cases[] = {
        { "negative amount", rowOf("receipt", noonOn(2026, 1, 1), -12.5), "2026-01-01,Acme,receipt,\"'-12.50\",EUR,/home/someone/a.pdf" },
        { "formula sender", rowOf("receipt", noonOn(2026, 1, 1), 1, "=SUM(A1)"), "2026-01-01,\"'=SUM(A1)\",receipt,1.00,EUR,/home/someone/a.pdf" },
        { "plus sender", rowOf("receipt", noonOn(2026, 1, 1), 1, "+1 Mobile"), "2026-01-01,\"'+1 Mobile\",receipt,1.00,EUR,/home/someone/a.pdf" },
        { "at sender", rowOf("receipt", noonOn(2026, 1, 1), 1, "@home"), "2026-01-01,\"'@home\",receipt,1.00,EUR,/home/someone/a.pdf" },
        { "comma sender", rowOf("receipt", noonOn(2026, 1, 1), 1, "Acme, Inc"), "2026-01-01,\"Acme, Inc\",receipt,1.00,EUR,/home/someone/a.pdf" },
        { "quoting sender", rowOf("receipt", noonOn(2026, 1, 1), 1, "Joe \"The Shop\""),
            "2026-01-01,\"Joe \"\"The Shop\"\"\",receipt,1.00,EUR,/home/someone/a.pdf" },
        { "tab sender", rowOf("receipt", noonOn(2026, 1, 1), 1, "\tAcme"), "2026-01-01,\"'\tAcme\",receipt,1.00,EUR,/home/someone/a.pdf" },
        { "carriage return inside", rowOf("receipt", noonOn(2026, 1, 1), 1, "Acme\rInc"),
            "2026-01-01,\"Acme\rInc\",receipt,1.00,EUR,/home/someone/a.pdf" },
        { "comma path", rowOf("receipt", noonOn(2026, 1, 1), 1, "Acme", "/home/someone/a,b.pdf"),
            "2026-01-01,Acme,receipt,1.00,EUR,\"/home/someone/a,b.pdf\"" },
        { "amount not finite", rowOf("receipt", noonOn(2026, 1, 1), std::numeric_limits<double>::quiet_NaN()),
            "2026-01-01,Acme,receipt,,EUR,/home/someone/a.pdf" },
    };
    for (const auto &test : cases) {
        EXPECT_EQ(LifeAdmin::spendingCSV({ test.row }, std::nullopt, std::nullopt),
            "Date,From,Kind,Amount,Currency,File\n" + test.line + "\n")
            << test.name;
    }
}

TEST(LifeAdminSpending, hostileSendersAndPathsNeverChangeTheShapeOfTheTable)
{
    const QStringList hostile{
        "=cmd|' /C calc'!A0", "Acme\nInc", "Acme\r\nInc", "\r=1+1", "a\"b", "\"", ",", "\t\t", "-", "@SUM(1)",
        "x\x01y\x1Fz", "Acme\u2028Inc", "", "\"\",\"\"", "\n",
    };
    QList<FactsRow> rows;
    for (const QString &text : hostile) {
        // The same text goes into the sender, the path and the currency, so three fields of each
        // row are put to the test at once.
        FactsRow row = rowOf("invoice", noonOn(2026, 1, 1), 5, text, "/tmp/" + text + ".pdf");
        row.facts.currency = text;
        rows.append(row);
    }

    const std::optional<QList<QStringList>> table = readStrictly(LifeAdmin::spendingCSV(rows, std::nullopt, std::nullopt));

    ASSERT_TRUE(table);
    // One record for each row plus the header: a line break that escaped its quotes would raise
    // the count.
    ASSERT_EQ(table->size(), hostile.size() + 1);
    EXPECT_EQ(table->front(), (QStringList{ "Date", "From", "Kind", "Amount", "Currency", "File" }));
    for (qsizetype index = 0; index < hostile.size(); ++index) {
        const QStringList &record = table->at(index + 1);
        ASSERT_EQ(record.size(), 6) << hostile[index].toStdString();
        const QString text = hostile[index];
        // The guard depends on the first character alone. Asking for it is only allowed once the
        // text is known not to be empty, and a leading line feed is not among the guarded
        // characters.
        const bool guardedStart = !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front());
        EXPECT_EQ(record[1], guardedStart ? "'" + text : text);
        EXPECT_EQ(record[4], guardedStart ? "'" + text : text);
        // The path starts with a slash whatever the text is, so it gets no apostrophe and must
        // come back unchanged.
        EXPECT_EQ(record[5], "/tmp/" + text + ".pdf");
    }
}

TEST(LifeAdminSpending, keepsRowsOnTheBoundsAndTheOrderOfEqualDates)
{
    // The rows are given out of order. "First" and "Second" share a date and must keep the order
    // they have here, while "Before" and "After" lie one day outside the bounds.
    const QList<FactsRow> rows{
        rowOf("bill", noonOn(2026, 3, 1), 3, "Third"),
        rowOf("bill", noonOn(2026, 2, 1), 1, "First"),
        rowOf("bill", noonOn(2026, 2, 1), 2, "Second"),
        rowOf("bill", noonOn(2026, 1, 31), 0, "Before"),
        rowOf("bill", noonOn(2026, 3, 2), 0, "After"),
    };

    // The bounds equal the dates of the first and last rows to be kept, so both ends have to count
    // as inside.
    const auto table = readStrictly(LifeAdmin::spendingCSV(rows, noonOn(2026, 2, 1), noonOn(2026, 3, 1)));

    ASSERT_TRUE(table);
    QStringList senders;
    // Starts at 1 to skip the header; field 1 is the "From" column.
    for (qsizetype index = 1; index < table->size(); ++index)
        senders.append(table->at(index)[1]);
    EXPECT_EQ(senders, (QStringList{ "First", "Second", "Third" }));
}
