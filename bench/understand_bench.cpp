// Understanding over a generated corpus of 5,000 document texts (receipts, invoices,
// payslips, letters and identity papers of 1 to 20 KB). Prints documents per second and the
// slowest single document, then documents per second for each stage alone, each beside the
// same figure for merely splitting the texts into lines, measured in the same run. Target:
// at least 1,000 documents per second on one core.

#include "Documents/DocumentClassification.h"
#include "Documents/DocumentDates.h"
#include "Documents/DocumentSender.h"
#include "Documents/DocumentText.h"
#include "Documents/DocumentTitles.h"
#include "Documents/DocumentUnderstanding.h"
#include "Documents/Money.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

constexpr int documentCount = 5000;

struct Sample
{
    QString text;
    QString fileName;
    FileKind fileKind;
};

class CorpusMaker
{
public:
    explicit CorpusMaker(unsigned seed)
        : m_random(seed)
    {
    }

    QList<Sample> make(int count)
    {
        QList<Sample> samples;
        samples.reserve(count);
        for (int index = 0; index < count; ++index) {
            const qsizetype targetSize = pick(1024, 20 * 1024);
            switch (index % 5) {
            case 0:
                samples.append({receipt(targetSize), QStringLiteral("receipt_%1.pdf").arg(index), FileKind::pdf});
                break;
            case 1:
                samples.append({invoice(targetSize), QStringLiteral("scan_%1.pdf").arg(index), FileKind::pdf});
                break;
            case 2:
                samples.append({payslip(targetSize), QStringLiteral("Payslip %1.pdf").arg(index), FileKind::pdf});
                break;
            case 3:
                samples.append({letter(targetSize), QStringLiteral("letter-%1.docx").arg(index), FileKind::text});
                break;
            default:
                samples.append({identity(targetSize), QStringLiteral("IMG_%1.jpg").arg(index), FileKind::image});
                break;
            }
        }
        return samples;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    template <typename List>
    const auto &oneOf(const List &list)
    {
        return list[pick(0, int(list.size()) - 1)];
    }

    QString day()
    {
        static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        return QStringLiteral("%1 %2 %3").arg(pick(1, 28)).arg(oneOf(months)).arg(pick(2019, 2025));
    }

    QString amount() { return QStringLiteral("%1.%2").arg(pick(1, 2999)).arg(pick(10, 99)); }

    QString sentence()
    {
        static const QStringList words = {"the",     "account", "service", "please",  "payment", "we",
                                          "your",    "period",  "thank",   "you",     "for",     "order",
                                          "delivery", "customer", "support", "contact", "details", "reference",
                                          "balance", "monthly", "charges", "included", "statement", "team"};
        QStringList picked;
        const int length = pick(6, 16);
        for (int index = 0; index < length; ++index)
            picked.append(oneOf(words));
        picked.first()[0] = picked.first()[0].toUpper();
        return picked.join(u' ') + u'.';
    }

    void fill(QStringList &lines, qsizetype targetSize, const std::function<QString()> &nextLine)
    {
        qsizetype size = 0;
        for (const QString &line : std::as_const(lines))
            size += line.size() + 1;
        while (size < targetSize) {
            lines.append(nextLine());
            size += lines.last().size() + 1;
        }
    }

    QString receipt(qsizetype targetSize)
    {
        static const QStringList shops = {"Amazon", "Walmart", "Starbucks", "Corner Grocer", "IKEA"};
        QStringList lines = {oneOf(shops), "Receipt", "Order date: " + day(), "Thank you for your purchase"};
        fill(lines, targetSize - 80, [this] { return QStringLiteral("Item %1 widget   $%2").arg(pick(1, 999)).arg(amount()); });
        lines << "Subtotal $" + amount() << "Order total $" + amount() << "Paid with Visa";
        return lines.join(u'\n');
    }

    QString invoice(qsizetype targetSize)
    {
        QStringList lines = {"Globex Consulting Ltd", "TAX INVOICE", "Invoice number INV-" + QString::number(pick(1000, 9999)),
                             "Invoice date: " + day(), "Due date: " + day(), "Bill to: Initech"};
        fill(lines, targetSize - 80, [this] { return QStringLiteral("Consulting hours %1 x EUR %2").arg(pick(1, 40)).arg(amount()); });
        lines << "Amount due EUR " + amount() << "Payment terms: net 30";
        return lines.join(u'\n');
    }

    QString payslip(qsizetype targetSize)
    {
        QStringList lines = {"Northwind Traders", "Payslip", "Pay period: " + day(), "Employee ID 4411"};
        fill(lines, targetSize - 60, [this] { return QStringLiteral("Allowance %1   %2").arg(pick(1, 99)).arg(amount()); });
        lines << "Gross pay " + amount() << "Deductions " + amount() << "Net pay GBP " + amount();
        return lines.join(u'\n');
    }

    QString letter(qsizetype targetSize)
    {
        QStringList lines = {"City Council Housing Department", "Date: " + day(), "Dear Resident,"};
        fill(lines, targetSize - 40, [this] { return sentence(); });
        lines << "Yours sincerely" << "Housing Team";
        return lines.join(u'\n');
    }

    QString identity(qsizetype targetSize)
    {
        QStringList lines = {"REPUBLIC OF UTOPIA", "PASSPORT", "Nationality: Utopian", "ANNA MARIA LINDQVIST",
                             "Date of birth " + day(), "Date of expiry " + day()};
        fill(lines, targetSize, [this] { return QStringLiteral("P<UTO%1<<<<<<<<").arg(pick(100000, 999999)); });
        return lines.join(u'\n');
    }

    std::mt19937 m_random;
};

struct Timing
{
    double documentsPerSecond = 0;
    double slowestMilliseconds = 0;
};

Timing measure(const QList<Sample> &samples, const std::function<void(const Sample &)> &work)
{
    QElapsedTimer total;
    total.start();
    qint64 slowest = 0;
    for (const Sample &sample : samples) {
        QElapsedTimer one;
        one.start();
        work(sample);
        slowest = std::max(slowest, one.nsecsElapsed());
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    return {double(samples.size()) / seconds, double(slowest) / 1e6};
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QList<Sample> samples = CorpusMaker(20250615).make(documentCount);
    qsizetype characters = 0;
    for (const Sample &sample : samples)
        characters += sample.text.size();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Warm the tables every rule builds on first use (one document of each sort reaches them
    // all, the word list too), so the figures measure steady work.
    for (const Sample &sample : samples.first(5))
        DocumentUnderstanding::understand(sample.text, sample.fileName, sample.fileKind, now);

    qsizetype found = 0;
    const Timing baseline = measure(samples, [&found](const Sample &sample) {
        found += DocumentText::lines(sample.text).size();
    });
    const Timing understanding = measure(samples, [&found, &now](const Sample &sample) {
        found += DocumentUnderstanding::understand(sample.text, sample.fileName, sample.fileKind, now).sender ? 1 : 0;
    });

    // The stages on their own, over lines split and kinds found beforehand.
    QHash<const Sample *, QStringList> linesOf;
    QHash<const Sample *, DocKind> kindOf;
    for (const Sample &sample : samples) {
        linesOf.insert(&sample, DocumentText::lines(sample.text));
        kindOf.insert(&sample, DocumentUnderstanding::classify(sample.text, sample.fileName).kind);
    }
    const auto lines = [&linesOf](const Sample &sample) -> const QStringList & { return linesOf[&sample]; };
    const std::pair<const char *, Timing> stages[] = {
        {"classify", measure(samples, [&found](const Sample &sample) {
             found += int(DocumentUnderstanding::classify(sample.text, sample.fileName).kind);
         })},
        {"sender", measure(samples, [&found, &lines](const Sample &sample) {
             found += DocumentUnderstanding::sender(lines(sample), sample.text, sample.fileName) ? 1 : 0;
         })},
        {"total", measure(samples, [&found, &lines, &kindOf](const Sample &sample) {
             found += DocumentUnderstanding::total(lines(sample), kindOf[&sample]) ? 1 : 0;
         })},
        {"dates", measure(samples, [&found, &lines, &now](const Sample &sample) {
             using namespace DocumentUnderstanding;
             const QList<DatedLine> dated = datedLines(lines(sample), now);
             found += dated.size() + (date(dated, documentDateLabels().nearWords, now, documentDateLabels().avoidWords) ? 1 : 0);
         })},
        {"subject", measure(samples, [&found, &lines](const Sample &sample) {
             found += DocumentUnderstanding::subject(lines(sample), sample.fileName) ? 1 : 0;
         })},
    };

    std::printf("corpus: %d documents, %.1f MB of text (%lld results seen)\n", documentCount,
                double(characters) * 2 / 1e6, static_cast<long long>(found));
    std::printf("understand: %.0f documents per second (baseline, splitting into lines: %.0f; target at least 1000)\n",
                understanding.documentsPerSecond, baseline.documentsPerSecond);
    std::printf("slowest document: %.2f ms (baseline, splitting into lines: %.2f ms)\n",
                understanding.slowestMilliseconds, baseline.slowestMilliseconds);
    for (const auto &[stage, timing] : stages) {
        std::printf("stage %s alone: %.0f documents per second (baseline, splitting into lines: %.0f)\n", stage,
                    timing.documentsPerSecond, baseline.documentsPerSecond);
    }
    return 0;
}
