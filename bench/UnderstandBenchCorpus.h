/*
 * Builds synthetic documents as lists of lines, then damages the finished text. One public call
 * draws a target length, has one of five writers compose a clean document, and passes the result
 * through the noise step last. The writers share one order: header clutter, sender and details,
 * filler up to the length, then closing lines. All random choices come from a single generator in
 * the class, so a text depends on the seed and on the sequence of draws before it. Adding,
 * dropping or reordering a draw changes what follows it.
 */
#pragma once

// The generated corpus of the understanding benchmark: texts such as people file, as read
// from scans and exported PDFs. Receipts, invoices, bills, payslips and letters of 0.5 to
// 5 KB, with the recogniser's noise (words broken apart, letters misread, stray symbols),
// the sender often below a logo line, an address or a page header, and dates written every
// way people write them. Everything is made from a seed, so runs compare.

#include "HalvernCore/Documents/FileKind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <random>

namespace UnderstandBenchCorpus {

// The text is already noisy. The file name and kind are set to suit the document, with receipts as
// images and the rest as PDFs.
struct Sample
{
    QString text;
    QString fileName;
    FileKind fileKind;
};

class Maker
{
public:
    explicit Maker(unsigned seed)
        : m_random(seed)
    {
    }

    // Kinds rotate by index, so any five samples in a row hold one of each. The generator is not
    // reset between calls: a second call on the same Maker gives new texts, but its file names
    // start over from index 0.
    QList<Sample> make(int count)
    {
        QList<Sample> samples;
        samples.reserve(count);
        for (int index = 0; index < count; ++index) {
            // A target in characters, both ends included, not an exact length: the filler may
            // overshoot it and noise adds a little more.
            const qsizetype size = pick(512, 5 * 1024);
            // Index 0 gives IMG_4000.jpg, 1 gives scan_1.pdf, 3 gives payslip-3.pdf and 5 is a
            // receipt again, IMG_4005.jpg. Only the payslip and letter names tell what the
            // document is.
            switch (index % 5) {
            case 0:
                samples.append({noisy(receipt(size)), QStringLiteral("IMG_%1.jpg").arg(4000 + index), FileKind::image});
                break;
            case 1:
                samples.append({noisy(invoice(size)), QStringLiteral("scan_%1.pdf").arg(index), FileKind::pdf});
                break;
            case 2:
                samples.append({noisy(bill(size)), QStringLiteral("Document %1.pdf").arg(index), FileKind::pdf});
                break;
            case 3:
                samples.append({noisy(payslip(size)), QStringLiteral("payslip-%1.pdf").arg(index), FileKind::pdf});
                break;
            default:
                samples.append({noisy(letter(size)), QStringLiteral("letter_%1.pdf").arg(index), FileKind::pdf});
                break;
            }
        }
        return samples;
    }

private:
    // Both ends can come up, and low must not exceed high, or the distribution's behaviour is
    // undefined.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double probability) { return std::bernoulli_distribution(probability)(m_random); }

    // Returns a reference into the list, so the list must outlive its use; the callers pass static
    // ones. It must not be empty, since the range would then be 0 to -1. std::size lets it take
    // plain arrays too, as noisy needs.
    template <typename List>
    const auto &oneOf(const List &list)
    {
        return list[pick(0, int(std::size(list)) - 1)];
    }

    QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); }

    // One day, written as a scan of some country's paper would show it.
    QString day()
    {
        static const QStringList shortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        static const QStringList longMonths{"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
        // Stopping at 28 makes the day valid in every month, February included, without a calendar
        // check.
        const int dayOfMonth = pick(1, 28);
        const int month = pick(1, 12);
        const int year = pick(2018, 2025);
        // For 5 March 2021 the forms are, in order: 05/03/2021, 05.03.21, 2021-03-05, 5 Mar 2021,
        // March 5, 2021, 05-MAR-2021 and 5 March 2021. The first two put the day before the month,
        // and the second drops the century.
        switch (pick(0, 6)) {
        case 0:
            return twoDigits(dayOfMonth) + u'/' + twoDigits(month) + u'/' + QString::number(year);
        case 1:
            return twoDigits(dayOfMonth) + u'.' + twoDigits(month) + u'.' + twoDigits(year % 100);
        case 2:
            return QString::number(year) + u'-' + twoDigits(month) + u'-' + twoDigits(dayOfMonth);
        case 3:
            return QStringLiteral("%1 %2 %3").arg(dayOfMonth).arg(shortMonths[month - 1]).arg(year);
        case 4:
            return QStringLiteral("%1 %2, %3").arg(longMonths[month - 1]).arg(dayOfMonth).arg(year);
        case 5:
            return QStringLiteral("%1-%2-%3").arg(twoDigits(dayOfMonth), shortMonths[month - 1].toUpper()).arg(year);
        default:
            return QStringLiteral("%1 %2 %3").arg(dayOfMonth).arg(longMonths[month - 1]).arg(year);
        }
    }

    QString clock() { return twoDigits(pick(7, 22)) + u':' + twoDigits(pick(0, 59)); }
    // The limit bounds the whole part only, so amount(40) runs from 1.00 to 40.99. Pence are
    // padded: 7 and 5 give 7.05.
    QString amount(int high = 300) { return QStringLiteral("%1.%2").arg(pick(1, high)).arg(twoDigits(pick(0, 99))); }
    // Built as text rather than from a number, so leading zeros stay and the length is exactly
    // count.
    QString digits(int count)
    {
        QString text;
        for (int index = 0; index < count; ++index)
            text += QChar(u'0' + pick(0, 9));
        return text;
    }

    QString sentence()
    {
        static const QStringList words{
            "the",     "account",  "service", "please",   "payment", "we",       "your",      "period",
            "thank",   "you",      "for",     "order",    "delivery", "customer", "support",   "contact",
            "details", "reference", "balance", "monthly", "charges", "included", "statement", "team",
            "our",     "records",  "show",    "that",     "this",    "letter",   "confirms",  "changes",
            "to",      "from",     "will",    "be",       "made",    "on",       "with",      "any",
            "questions", "regarding", "policy", "renewal", "address", "tenancy", "council",   "tax"};
        QStringList picked;
        // At least seven words, so the list has a first word to capitalise below. Words may
        // repeat.
        const int length = pick(7, 18);
        for (int index = 0; index < length; ++index)
            picked.append(oneOf(words));
        // Changes this sentence's own copy of the word; the shared static list keeps its lower
        // case.
        picked.first()[0] = picked.first()[0].toUpper();
        return picked.join(u' ') + u'.';
    }

    // What often stands above the sender on a scan: a logo read as symbols, a page header,
    // a web address.
    void headerNoise(QStringList &lines)
    {
        static const QStringList headers{"| ~ ,", "Page 1 of 2", "www.example-shop.co.uk", "»  ·", "ORIGINAL",
                                         "Customer copy", "=== ==="};
        // Four documents in ten get no clutter; the others get one or two lines, which may be the
        // same one twice. Writers call this first, so the sender's position shifts from text to
        // text.
        const int count = chance(0.6) ? pick(1, 2) : 0;
        for (int index = 0; index < count; ++index)
            lines.append(oneOf(headers));
    }

    QString address()
    {
        static const QStringList streets{"High Street", "Station Road", "Mill Lane", "Rue de la Paix", "Market Square"};
        static const QStringList towns{"Leeds LS1 4AP", "Bristol BS1 5TR", "Lyon 69002", "Manchester M1 1AE"};
        return QStringLiteral("%1 %2, %3").arg(pick(1, 240)).arg(oneOf(streets), oneOf(towns));
    }

    // Appends lines until the text, with what is already in it, reaches size. Callers pass the
    // target less an allowance for their closing lines. When the head alone is long enough nothing
    // is added: an invoice drawn at 512 passes 112, which its fixed lines already exceed, so it
    // has no item lines.
    void fill(QStringList &lines, qsizetype size, const std::function<QString()> &nextLine)
    {
        qsizetype written = 0;
        // The extra one stands for the newline that join puts in later. Lines of 10 and 5
        // characters count as 17; with a size of 40 and new lines of 12, the count goes 30, 43 and
        // stops after two. It also ends the loop if nextLine returns empty text.
        for (const QString &line : std::as_const(lines))
            written += line.size() + 1;
        while (written < size) {
            lines.append(nextLine());
            written += lines.last().size() + 1;
        }
    }

    QString receipt(qsizetype size)
    {
        static const QStringList shops{"TESCO STORES LTD", "Boots UK", "Pret A Manger", "CORNER BAKERY",
                                       "Shell Station 41", "MR K.I.Y. (M) SDN BHD"};
        static const QStringList items{"Milk 1L", "Bread wholemeal", "Bananas loose", "Coffee beans 250g",
                                       "Paracetamol 16", "Hand soap", "Notebook A5", "Cheddar 400g",
                                       "Batteries AA x4", "Unleaded", "Flat white", "Croissant"};
        QStringList lines;
        headerNoise(lines);
        lines << oneOf(shops) << address() << QStringLiteral("Tel: 0%1 %2").arg(digits(3), digits(6))
              << QStringLiteral("VAT No: GB %1 %2 %3").arg(digits(3), digits(4), digits(2));
        // Half the receipts give the date bare and half with a label, so a reader cannot count on
        // the word Date.
        lines << (chance(0.5) ? day() + u' ' + clock() : QStringLiteral("Date: %1  Time: %2").arg(day(), clock()));
        lines << QStringLiteral("Receipt No: %1-%2").arg(digits(4), digits(6));
        fill(lines, size - 220, [this] {
            return QStringLiteral("%1 x %2   %3").arg(pick(1, 4)).arg(oneOf(items), amount(40));
        });
        // Each figure here is drawn on its own. The total is not the sum of the items, the VAT is
        // not a fifth of anything, and the card line can differ from the total.
        lines << "SUBTOTAL  " + amount() << "VAT 20%  " + amount(60) << "TOTAL  £" + amount()
              << "VISA DEBIT  " + amount() << QStringLiteral("Card: ************%1").arg(digits(4))
              << QStringLiteral("Auth code: %1  Terminal %2").arg(digits(6), digits(8))
              << "Thank you for shopping with us" << "Please keep your receipt";
        return lines.join(u'\n');
    }

    QString invoice(qsizetype size)
    {
        static const QStringList companies{"Globex Consulting Ltd", "Initrode GmbH", "Acme Web Services",
                                           "Luc Exemple SARL", "Northwind Traders"};
        static const QStringList services{"Consulting hours", "Software licence", "Hosting (monthly)",
                                          "Support contract", "Design work", "Travel expenses"};
        QStringList lines;
        headerNoise(lines);
        if (chance(0.4))
            lines << "INVOICE";
        // The company may have INVOICE above it as well as header clutter, so it can be anywhere
        // from the first line to the fourth. The TAX INVOICE line below is a separate draw, so a
        // text can have both titles or neither.
        lines << oneOf(companies) << address() << "VAT reg. " + digits(9);
        if (chance(0.6))
            lines << "TAX INVOICE";
        lines << QStringLiteral("Invoice No: INV-%1-%2").arg(pick(2018, 2025)).arg(digits(4))
              << "Invoice date: " + day() << "Due date: " + day() << "Bill to:" << "Initech Limited" << address()
              << "Description  Qty  Unit price  Amount";
        // About one filler line in seven is prose, which breaks up the run of table rows.
        fill(lines, size - 400, [this] {
            if (chance(0.15))
                return sentence();
            return QStringLiteral("%1  %2  %3  %4").arg(oneOf(services)).arg(pick(1, 40)).arg(amount(), amount(2000));
        });
        lines << "Subtotal  " + amount(5000) << "VAT @ 20%  " + amount(1000) << "Total due  EUR " + amount(6000)
              << "Payment terms: 30 days from the invoice date"
              << QStringLiteral("IBAN GB%1 BARC %2 %3 %4").arg(digits(2), digits(4), digits(4), digits(4))
              << "Thank you for your business.";
        return lines.join(u'\n');
    }

    QString bill(qsizetype size)
    {
        static const QStringList providers{"British Gas", "Thames Water Utilities", "Vodafone UK", "EDF Energy",
                                           "Leeds City Council"};
        QStringList lines;
        headerNoise(lines);
        // Three dates and part of the charges' context come before the filler, while the pay-by
        // date comes after it; together they give four dates that must be told apart by their
        // labels.
        lines << oneOf(providers) << "Your bill" << "Account number " + digits(10) << "Statement date " + day()
              << QStringLiteral("Billing period %1 - %2").arg(day(), day()) << "Mr J Smith" << address();
        fill(lines, size - 300, [this] {
            switch (pick(0, 3)) {
            case 0:
                return sentence();
            case 1:
                return QStringLiteral("Meter reading %1 kWh  (%2)").arg(digits(5), chance(0.5) ? "estimated" : "actual");
            case 2:
                return QStringLiteral("Standing charge %1 days @ %2p  £%3").arg(pick(28, 31)).arg(amount(60), amount(40));
            default:
                return QStringLiteral("Unit rate %1 kWh @ %2p  £%3").arg(digits(3)).arg(amount(40), amount(200));
            }
        });
        // Two separately drawn amounts, so the charges for the period and the amount due nearly
        // always differ.
        lines << "Total charges this period  £" + amount() << "Amount due  £" + amount() << "Pay by " + day()
              << "Direct Debit will be taken on or after the due date.";
        return lines.join(u'\n');
    }

    QString payslip(qsizetype size)
    {
        static const QStringList employers{"Northwind Traders Ltd", "Contoso Retail plc", "St Mary's NHS Trust",
                                           "Hooli Europe"};
        static const QStringList earnings{"Basic pay", "Overtime 1.5x", "Holiday pay", "Bonus", "Shift allowance",
                                          "Pension 5%", "Student loan", "Income tax", "National Insurance"};
        QStringList lines;
        headerNoise(lines);
        lines << oneOf(employers) << "PAYSLIP" << "Employee: Anna Lindqvist  No. " + digits(5)
              << "Pay date: " + day() << "Tax period: " + QString::number(pick(1, 12)) << "Tax code 1257L"
              << QStringLiteral("NI number QQ %1 %2 %3 C").arg(digits(2), digits(2), digits(2));
        // Pay and deductions come from one list in random order, each with two figures. Only the
        // label tells them apart, and the same label can appear many times.
        fill(lines, size - 200, [this] {
            return QStringLiteral("%1  %2  %3").arg(oneOf(earnings), amount(3000), amount(30000));
        });
        lines << "Total gross pay  " + amount(5000) << "Total deductions  " + amount(1500)
              << "Net pay  £" + amount(4000) << "Paid by BACS to account ****" + digits(4);
        return lines.join(u'\n');
    }

    QString letter(qsizetype size)
    {
        static const QStringList senders{"Leeds City Council", "HM Revenue & Customs", "Aviva Insurance Limited",
                                         "Northern Housing Association", "Dr A. Patel, Riverside Surgery"};
        QStringList lines;
        headerNoise(lines);
        // Half the letters carry an address above the sender, so the first meaningful line is not
        // reliably the sender's name.
        if (chance(0.5))
            lines << address();
        lines << oneOf(senders) << address() << "Our ref: " + digits(3) + "/" + digits(5);
        lines << (chance(0.5) ? day() : "Date: " + day()) << "Mrs K. Jones" << address() << "Dear Mrs Jones,";
        // The body is prose alone, so a letter states no amount of money. The 60 covers the two
        // closing lines, which take about 40.
        fill(lines, size - 60, [this] { return sentence(); });
        lines << "Yours sincerely," << "Customer Services Team";
        return lines.join(u'\n');
    }

    // Misreadings of a recogniser on a plain scan: a few words broken in two or with a letter
    // taken for a look-alike, now and then a stray mark between words.
    QString noisy(const QString &text)
    {
        static const QStringList strays{"|", "~", "'", "`", ",", "»", "·", "_", "°", "—"};
        // Each pair turns a letter into its look-alike, never a digit into something else, so
        // figures are not misread, though a space can still split them.
        static const std::pair<QChar, QChar> lookAlikes[] = {
            {u'o', u'0'}, {u'l', u'1'}, {u'I', u'l'}, {u'e', u'c'}, {u'S', u'5'}, {u'a', u'o'}, {u'B', u'8'},
        };
        QStringList lines = text.split(u'\n');
        for (QString &line : lines) {
            // Columns are set apart by two spaces, which split into an empty word between them.
            // The size checks below skip it and join restores the gap.
            QStringList words = line.split(u' ');
            for (QString &word : words) {
                // The position runs from 1 to size - 1, so both halves hold at least one
                // character: Total can become T otal or Tota l. The pieces stay one list entry, so
                // the next step may still alter either.
                if (word.size() > 3 && chance(0.03))
                    word.insert(pick(1, int(word.size()) - 1), u' ');
                // The real rate is below three in a hundred, as a word without the drawn letter
                // stays as it is. Only the first match changes, and case counts: Total may become
                // T0tal, Tota1 or Totol.
                if (word.size() > 1 && chance(0.03)) {
                    const auto &[from, to] = oneOf(lookAlikes);
                    const qsizetype at = word.indexOf(from);
                    if (at >= 0)
                        word[at] = to;
                }
            }
            // At most one stray mark a line. The upper bound is size, not size - 1, so the mark
            // can also land after the last word.
            if (chance(0.06))
                words.insert(pick(0, int(words.size())), oneOf(strays));
            line = words.join(u' ');
        }
        return lines.join(u'\n');
    }

    // Shared by every draw, so the writers cannot be const, and a copied Maker repeats the
    // sequence of the original from that point.
    std::mt19937 m_random;
};

}
