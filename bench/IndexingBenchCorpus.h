/*
 * Builds the text of one document's two pages and paints it into an in-memory PDF. The entry
 * point, pdf, asks detail::document for the text; that seeds a single generator from the index,
 * draws the facts the layouts share, picks one of eight layouts by the index modulo 8 and ends the
 * second page with random prose. The helpers take that same generator by reference, so adding,
 * removing or moving one draw changes what is drawn after it in the document. Apart from constant
 * word lists, nothing is kept between calls.
 */
#pragma once

// Two-page text PDFs of the everyday kinds a person's downloads hold (invoices, bills, bank
// statements, payslips, insurance notices, bookings, receipts, letters), each from its index
// alone: invented issuers, people and streets, their own dates, amounts and references, and a
// second page of terms and prose, so no two files share their text.

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace IndexingBenchCorpus {

namespace detail {

// The list must not be empty: bounded leaves out its upper end, so the position runs from 0 to
// size - 1. The result is a copy, which lets callers pass a braced list that is gone once the
// expression ends.
inline QString pick(QRandomGenerator &random, const QStringList &choices)
{
    return choices[random.bounded(qsizetype(choices.size()))];
}

// The whole part stops one short of highest, which must be above lowest, and the pence are padded
// to two digits: 5 and 120 give amounts from 5.00 to 119.99.
inline QString money(QRandomGenerator &random, int lowest, int highest)
{
    return QStringLiteral("%1.%2").arg(lowest + random.bounded(highest - lowest)).arg(random.bounded(100), 2, 10, QLatin1Char('0'));
}

inline QString company(QRandomGenerator &random)
{
    static const QStringList first{ "Harrowgate", "Bellmoor", "Quillon", "Fenwick", "Ashcombe", "Marlowe", "Tenbury",
        "Corrigan", "Vessel", "Brightwater", "Kestrel", "Oakhurst", "Penrose", "Halden", "Wrenfield", "Calder" };
    static const QStringList second{ "Supplies", "Energy", "Telecom", "Insurance", "Water", "Office", "Logistics",
        "Print", "Garden Services", "Software", "Building Society", "Hardware" };
    static const QStringList legal{ "Ltd", "Limited", "plc", "GmbH", "LLC" };
    // Three separate draws give 16 x 12 x 5 = 960 possible names, so issuers can repeat across a
    // large corpus. The trade word is not tied to the layout: a payslip may come from an insurer.
    return pick(random, first) + u' ' + pick(random, second) + u' ' + pick(random, legal);
}

inline QString person(QRandomGenerator &random)
{
    static const QStringList given{ "Ada", "Tomas", "Imogen", "Rafael", "Priya", "Oskar", "Lena", "Callum", "Noor",
        "Felix", "Maren", "Jonah", "Saoirse", "Emil", "Yara", "Declan" };
    static const QStringList family{ "Whitlow", "Brannigan", "Okafor", "Lindqvist", "Duarte", "Petrakis", "Hollis",
        "Marchetti", "Szabo", "Fairclough", "Adeyemi", "Kowalczyk", "Ferreira", "Ashdown" };
    return pick(random, given) + u' ' + pick(random, family);
}

inline QString street(QRandomGenerator &random)
{
    static const QStringList names{ "Harbour Road", "Mill Lane", "Station Street", "Elm Grove", "Quarry Hill",
        "Kingsway", "Orchard Close", "Canal Walk", "Bridge End", "Foundry Row" };
    static const QStringList towns{ "Bristol", "Leeds", "Norwich", "Exeter", "York", "Derby", "Bath", "Carlisle" };
    // House numbers run from 1 to 180. The number fills %1 first, then the two-string arg fills %2
    // and %3 in a single pass.
    return QStringLiteral("%1 %2, %3").arg(1 + random.bounded(180)).arg(pick(random, names), pick(random, towns));
}

// One count adds an opening, a middle and a full stop, then a closing phrase, so a count of 6
// reads as about twelve sentences. A count of zero gives an empty string.
inline QString prose(QRandomGenerator &random, int sentences)
{
    static const QStringList openings{ "Please note that", "We would like to remind you that", "As agreed,",
        "For your records,", "In line with our terms,", "Following your request,", "We are pleased to confirm that" };
    static const QStringList middles{ "payment is due within thirty days of the date above",
        "your account will be reviewed at the end of the quarter", "any change of address should reach us in writing",
        "the charges shown include all applicable taxes", "our offices are closed on public holidays",
        "a copy of this document is kept for six years", "late payments may incur a fee of 2% a month",
        "questions about this statement can be sent to our service team", "the cover described continues until renewed",
        "the items listed were delivered to the address shown" };
    static const QStringList endings{ "Thank you for your custom.", "We appreciate your prompt attention.",
        "No further action is needed.", "Kind regards from the whole team.", "We look forward to hearing from you." };
    QStringList text;
    for (int sentence = 0; sentence < sentences; ++sentence)
        text << pick(random, openings) + u' ' + pick(random, middles) + QStringLiteral(". ") + pick(random, endings);
    return text.join(u' ');
}

struct Pages
{
    QString first;
    QString second;
};

inline Pages document(int index)
{
    // The multiplication wraps modulo 2^32, and because the factor is odd, different indexes get
    // different seeds. Index 0 starts from seed 17.
    QRandomGenerator random(quint32(index) * 2246822519u + 17);
    const QString issuer = company(random);
    const QString customer = person(random);
    // The offset is 0 to 699 days, so dates fall between 1 January 2024 and 30 November 2025. Due
    // dates, cover periods and stays are counted from this one and may lie later.
    const QDate date = QDate(2024, 1, 1).addDays(random.bounded(700));
    const QString dateText = date.toString(QStringLiteral("d MMMM yyyy"));
    // The number carries the index, so references differ even where the letter and all names
    // agree: index 42 ends in 100042.
    const QString reference = QStringLiteral("%1-%2").arg(QChar(u'A' + random.bounded(26))).arg(100000 + index);
    const QString address = street(random);
    QString first;
    QString second;
    // Neighbouring indexes get different layouts, and eight consecutive ones cover the whole set;
    // 7, 15 and so on reach the letter in the default branch.
    switch (index % 8) {
    case 0: {
        // Drawn before the first page although it is printed on the second, so it takes the first
        // value from the generator after the address.
        const QString net = money(random, 40, 900);
        first = QStringLiteral("INVOICE\n%1\n%2\n\nBill to: %3\n%4\n\nInvoice number %5\nInvoice date %6\n"
                               "Customer number %7\n\nDescription                 Qty   Price\n")
                    .arg(issuer, street(random), customer, address, reference, dateText)
                    .arg(50000 + random.bounded(40000));
        // The bound is drawn again at each test, not fixed once. Six items are certain; from then
        // on each test may end the loop, and it must end at eleven, since 6 + 5 is the highest
        // bound.
        for (int line = 0; line < 6 + random.bounded(6); ++line)
            first += QStringLiteral("Item %1 %2    %3 x %4 GBP\n")
                         .arg(line + 1)
                         .arg(pick(random, { "paper reams", "toner cartridge", "desk lamp", "cable set", "storage boxes", "monitor arm" }))
                         .arg(1 + random.bounded(5))
                         .arg(money(random, 5, 120));
        // The percent sign after 20 is followed by a line break, not a digit, so arg does not take
        // it for a placeholder. The total is a draw of its own and does not add up from the
        // subtotal and VAT.
        second = QStringLiteral("Subtotal %1 GBP\nVAT 20%\nTotal due %2 GBP\nPlease pay by %3 to sort code 20-45-77, "
                                "account 4310 8812, quoting %4.\n\n")
                     .arg(net, money(random, 50, 1100), date.addDays(30).toString(QStringLiteral("d MMMM yyyy")), reference);
        break;
    }
    case 1:
        first = QStringLiteral("%1\nYour electricity bill\n\n%2\n%3\n\nAccount number %4\nBill date %5\n"
                               "Billing period %6 to %7\n\nPrevious balance %8 GBP\nPayment received, thank you\n"
                               "Energy used %9 kWh\n")
                    .arg(issuer, customer, address, reference, dateText,
                        date.addDays(-31).toString(QStringLiteral("d MMM yyyy")), date.toString(QStringLiteral("d MMM yyyy")),
                        money(random, 20, 300))
                    .arg(200 + random.bounded(900));
        second = QStringLiteral("Amount due %1 GBP\nDue date %2\nWe will collect this by Direct Debit.\n\n")
                     .arg(money(random, 30, 400), date.addDays(14).toString(QStringLiteral("d MMMM yyyy")));
        break;
    case 2: {
        first = QStringLiteral("%1\nStatement of account\n\n%2\n%3\n\nAccount %4\nStatement date %5\n\n"
                               "Date        Description                    Amount     Balance\n")
                    .arg(issuer, customer, address, reference, dateText);
        // Between 14 and 23 rows, by the same redrawn bound as the invoice items. Rows step back
        // one day at a time from the statement date, and each balance is drawn alone, so it does
        // not follow from the amounts.
        for (int line = 0; line < 14 + random.bounded(10); ++line)
            first += QStringLiteral("%1  %2 %3    -%4    %5\n")
                         .arg(date.addDays(-line).toString(QStringLiteral("dd/MM/yyyy")),
                             pick(random, { "Card payment", "Direct debit", "Transfer to", "Standing order" }),
                             pick(random, { "Greengrocer", "Rail fares", "Bookshop", "Pharmacy", "Cafe", "Fuel" }),
                             money(random, 2, 200), money(random, 400, 6000));
        second = QStringLiteral("Closing balance %1 GBP\nOverdraft limit 500.00 GBP\n\n").arg(money(random, 400, 6000));
        break;
    }
    case 3:
        first = QStringLiteral("%1\nPayslip\n\nEmployee %2\nEmployee number %3\nPay date %4\nTax code 1257L\n\n"
                               "Basic pay %5 GBP\nOvertime %6 GBP\nIncome tax -%7 GBP\nNational Insurance -%8 GBP\n"
                               "Pension -%9 GBP\n")
                    .arg(issuer, customer, reference, dateText, money(random, 1800, 4200), money(random, 0, 400),
                        money(random, 200, 700), money(random, 100, 300), money(random, 50, 200));
        // Net pay is not computed from the figures on the first page. Adding 1000 keeps the
        // account ending at four digits without padding.
        second = QStringLiteral("Net pay %1 GBP\nPaid to account ending %2\n\n")
                     .arg(money(random, 1400, 3200)).arg(1000 + random.bounded(9000));
        break;
    case 4:
        // Cover lasts 365 days from its start: a notice dated 1 January 2024 runs from 21 January
        // 2024 to 20 January 2025.
        first = QStringLiteral("%1\nHome insurance renewal\n\nPolicyholder %2\n%3\n\nPolicy number %4\nDate %5\n"
                               "Cover starts %6\nCover ends %7\nBuildings cover 350,000 GBP\nContents cover 60,000 GBP\n")
                    .arg(issuer, customer, address, reference, dateText,
                        date.addDays(20).toString(QStringLiteral("d MMMM yyyy")),
                        date.addDays(385).toString(QStringLiteral("d MMMM yyyy")));
        second = QStringLiteral("Annual premium %1 GBP\nExcess 250.00 GBP\n\n").arg(money(random, 180, 900));
        break;
    case 5:
        first = QStringLiteral("%1\nBooking confirmation\n\nGuest %2\nBooking reference %3\nBooked on %4\n"
                               "Check-in %5 from 15:00\nCheck-out %6 by 11:00\nRoom: double, breakfast included\n")
                    .arg(issuer, customer, reference, dateText, date.addDays(40).toString(QStringLiteral("d MMMM yyyy")),
                        date.addDays(43).toString(QStringLiteral("d MMMM yyyy")));
        second = QStringLiteral("Total paid %1 GBP\nCancellation is free until 48 hours before arrival.\n\n")
                     .arg(money(random, 150, 900));
        break;
    case 6: {
        // The three strings fill %1 to %3 together, then the chained calls fill the lowest
        // placeholder left: an hour from 8 to 19, a padded minute, the reference.
        first = QStringLiteral("%1\n%2\nRECEIPT\n\nDate %3 %4:%5\nTill 3  Receipt %6\n\n")
                    .arg(issuer, street(random), dateText)
                    .arg(8 + random.bounded(12))
                    .arg(random.bounded(60), 2, 10, QLatin1Char('0'))
                    .arg(reference);
        for (int line = 0; line < 8 + random.bounded(8); ++line)
            first += QStringLiteral("%1    %2\n").arg(pick(random, { "Bread", "Milk 2L", "Apples", "Coffee beans",
                                                                         "Batteries", "Notebook", "Olive oil", "Tea" }),
                money(random, 1, 12));
        second = QStringLiteral("TOTAL %1 GBP\nPaid by card ending %2\nKeep your receipt for returns within 28 days.\n\n")
                     .arg(money(random, 10, 90)).arg(1000 + random.bounded(9000));
        break;
    }
    default:
        first = QStringLiteral("%1\n%2\n\n%3\n%4\n\n%5\n\nDear %6,\n\nYour reference %7\n\n")
                    .arg(issuer, street(random), customer, address, dateText, customer, reference);
        first += prose(random, 6);
        second = QStringLiteral("Yours sincerely,\n%1\nCustomer Relations, %2\n\n").arg(person(random), issuer);
        break;
    }
    // Shared by all layouts, so the second page gains 8 to 15 rounds of prose. Here the count is
    // drawn once, before prose starts.
    second += prose(random, 8 + random.bounded(8));
    return { first, second };
}

} // namespace detail

// The PDF of the given index: two A4 pages with a text layer.
inline QByteArray pdf(int index)
{
    const detail::Pages pages = detail::document(index);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QPdfWriter writer(&bytes);
    // At 72 dots an inch one painter unit is one point, so the 515 x 760 area below fits an A4
    // sheet of 595 x 842. Resolution and page size are set before the painter starts, so they hold
    // from the first page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QString());
    QPainter painter(&writer);
    // Fonts need a running QGuiApplication, so the caller must have created one.
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QRectF area(40, 40, 515, 760);
    painter.drawText(area, Qt::TextWordWrap, pages.first);
    // The painter stays active over the page change and keeps its font, so both pages are set
    // alike.
    writer.newPage();
    painter.drawText(area, Qt::TextWordWrap, pages.second);
    // Ending the painter writes the closing parts of the PDF into the buffer; bytes taken before
    // this would be an incomplete file.
    painter.end();
    return bytes.data();
}

} // namespace IndexingBenchCorpus
