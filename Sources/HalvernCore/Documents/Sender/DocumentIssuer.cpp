#include "HalvernCore/Documents/Sender/DocumentIssuer.h"

#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/OrganisationNames.h"
#include "HalvernCore/Documents/Sender/SenderNames.h"
#include "HalvernCore/Documents/WholeWords.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace DocumentUnderstanding {

using namespace SenderReading;

namespace {

constexpr qsizetype searchedLineCount = 400;
// The rows of the letterhead, and of the footer where the legal small print stands.
constexpr qsizetype topLineCount = 8;
constexpr qsizetype footerLineCount = 8;
// The rows under a party's label that name that party and its address.
constexpr qsizetype partyBlockLines = 5;

// Cells that open the block of a party other than the issuer, lower case.
constexpr std::array partyLabels{"bill to", "billed to", "billing address", "ship to", "shipped to", "sold to",
    "invoice to", "invoiced to", "deliver to", "delivered to", "delivery address", "to", "customer",
    "customer details", "client", "account holder", "account name", "employee", "employee name", "employee details",
    "employee's details", "policyholder", "policy holder", "named insured", "insured", "passenger", "passengers",
    "guest", "guest name", "tenant", "tenants", "resident", "patient", "patient name", "member", "cardholder",
    "recipient", "attention", "attn", "buyer", "purchaser", "student", "mortgagee", "agent", "broker",
    "käufer", "kunde", "rechnungsempfänger", "leistungsempfänger", "lieferadresse", "rechnungsadresse",
    "acheteur", "destinataire", "facturé à", "facture à", "adresse de facturation", "adresse de livraison", "klant",
    "factuuradres", "afleveradres", "cliente", "destinatario"};

// Cells that label the issuer, lower case; the value follows the label or stands below it.
constexpr std::array issuerLabels{"employer", "employer's name", "employer name", "company name", "insurer",
    "issued by", "issuer", "carrier", "airline", "provider", "supplier", "seller", "vendor",
    "merchant", "landlord", "lender", "pay to", "remit to", "verkäufer", "lieferant", "rechnungssteller",
    "fournisseur", "vendeur", "émetteur", "leverancier", "verkoper"};

// A line of payment details, whose bank is not the issuer.
constexpr std::array paymentWords{"iban", "bic", "swift", "sort code", "routing", "account no", "account number",
    "beneficiary", "bank details", "bank name", "bank:", "ifsc", "a/c", "bankverbindung", "banque"};

// What a name that merely serves the issuer says of itself, or the line around it.
constexpr std::array intermediaryWords{"underwritten by", "administered by", "processed by", "powered by",
    "payroll", "arranged by", "distributed by", "printed by"};

// What a firm that works for the issuer is named after, or calls itself.
constexpr std::array servingWords{"powered by", "processed by", "underwritten by", "distributed by",
    "printed by", "arranged by"};

// The cell names the firm as one that works for the issuer: a payroll bureau, the software or
// the underwriter named after the words that say so. The firm that administers a plan is the
// one whose plan it is.
bool servesTheIssuer(const QString &lowerCell, const QString &lowerName)
{
    if (containsWord(lowerName, QStringLiteral("payroll")))
        return true;
    return std::any_of(servingWords.begin(), servingWords.end(), [&](const char *words) {
        return lowerCell.contains(QString::fromLatin1(words) + u' ' + lowerName);
    });
}

bool holdsLegalForm(const QString &text)
{
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype index = 1; index < tokens.size(); ++index) {
        if (legalFormAt(tokens, index) > 0)
            return true;
    }
    return false;
}

// Two capitals and nothing else, as a state or province is written after its town ("AB"),
// not a form written with its stops ("P.C.").
bool isRegionCode(const QString &token)
{
    QString letters = token;
    if (letters.endsWith(u','))
        letters.chop(1);
    return letters.size() == 2 && letters[0].isUpper() && letters[1].isUpper();
}

bool containsLetterIn(const QString &word)
{
    return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
}

bool holdsAny(const QString &lower, const auto &words)
{
    return std::any_of(words.begin(), words.end(), [&lower](const char *word) {
        return lower.contains(QString::fromUtf8(word));
    });
}

// A form's box named after its party ("Payer's name and street address"), whose value stands
// below it, not in the box beside it.
bool isFormBox(const QString &cell)
{
    const QString lower = DocumentText::lowerCase(cell);
    const qsizetype owner = lower.indexOf(QLatin1StringView("'s "));
    return owner > 0 && !cell.contains(u':') && lower.indexOf(QLatin1StringView("name"), owner) > owner;
}

// What the cell says after its label, when it opens with one of the labels.
std::optional<QString> afterLabel(const QString &cell, const auto &labels, bool &wholeCell)
{
    QString lower = DocumentText::lowerCase(cell);
    // A form's box letter before its label ("c Employer's name").
    if (lower.size() > 2 && lower[0].isLetter() && lower[1] == u' ' && cell[0].isLower())
        lower.remove(0, 2);
    // "Your broker:", "Your agent:": the party is labelled the same.
    if (lower.startsWith(QLatin1StringView("your ")))
        lower.remove(0, 5);
    const qsizetype offset = cell.size() - lower.size();
    for (const char *label : labels) {
        const QString text = QString::fromUtf8(label);
        if (!lower.startsWith(text))
            continue;
        const QStringView rest = QStringView(lower).sliced(text.size());
        // "Käufer/Leistungsempfänger", "Employee (name)": the label of a block.
        if (rest.isEmpty() || rest.front() == u'/' || rest.startsWith(u" (") || rest.front() == u'(') {
            wholeCell = true;
            return QString();
        }
        if (isFormBox(cell) && rest.startsWith(u"'s ")) {
            wholeCell = true;
            return QString();
        }
        if (rest.front() == u':' || (rest.front() == u' ' && rest.trimmed().startsWith(u':'))
            || rest.front() == u',') {
            wholeCell = rest.front() == u',';
            const qsizetype colon = cell.indexOf(u':', offset + text.size());
            return colon < 0 ? QString() : DocumentText::trimWhitespace(QStringView(cell).sliced(colon + 1));
        }
    }
    return std::nullopt;
}

struct Candidate
{
    QString name;            // the best spelling seen
    qsizetype first = 0;     // line of the first occurrence
    int occurrences = 0;
    bool legal = false;
    bool labelled = false;
    bool organisation = false;
    bool top = false;
    bool footer = false;
    bool party = false;
    bool paymentOnly = true;
    bool intermediary = false;
    bool serves = false; // named as the firm that serves the issuer
    bool tradingName = false;
    bool tradingOwner = false;
    bool registered = false; // opens the line that gives its tax or company number
    bool copyright = false;  // holds the copyright of the page
};

class Ranking
{
public:
    Ranking(const QStringList &lines)
        : m_lines(lines.first(std::min(lines.size(), searchedLineCount)))
    {
        markParties();
        readDomains();
        for (qsizetype index = 0; index < m_lines.size(); ++index) {
            const QStringList cells = m_lines[index].split(u'\t', Qt::SkipEmptyParts);
            for (qsizetype cell = 0; cell < cells.size(); ++cell)
                readCell(index, cell, cells);
        }
    }

    std::optional<QString> best() const
    {
        const Candidate *winner = nullptr;
        int winnerScore = 0;
        for (const Candidate &candidate : m_candidates) {
            const int points = score(candidate);
            if (!winner || points > winnerScore || (points == winnerScore && candidate.first < winner->first)) {
                winner = &candidate;
                winnerScore = points;
            }
        }
        if (!winner || winnerScore < 4)
            return std::nullopt;
        // The whole name where the winner is its tail, cut by a line break ("Natural Gas" of
        // "Northfield Natural Gas").
        const QString winnerKey = key(winner->name);
        for (const Candidate &candidate : m_candidates) {
            const QString longer = key(candidate.name);
            if (!candidate.party && longer.size() > winnerKey.size() && longer.endsWith(winnerKey))
                return candidate.name;
        }
        // The organisation's whole name where the winner is only a word an address spells
        // ("Ballyroe" of ballyroecoco.ie and "Ballyroe County Council").
        if (!winner->legal && !winner->labelled && !winner->organisation && !winner->registered) {
            for (const Candidate &candidate : m_candidates) {
                const QString longer = key(candidate.name);
                if ((candidate.organisation || candidate.legal) && score(candidate) > 0 && !candidate.paymentOnly
                    && longer.size() > winnerKey.size() && longer.startsWith(winnerKey))
                    return candidate.name;
            }
        }
        return winner->name;
    }

    // The name stands in the addressee's block, or for a firm that only serves the issuer.
    bool namesAnotherParty(const QString &name) const
    {
        // "Veld Brokers (Pty)": the bracketed part of a legal form is none of the key.
        const QString nameKey = key(withoutBrackets(name));
        const auto found = m_byKey.constFind(nameKey);
        if (found != m_byKey.constEnd() && (m_candidates[*found].party || m_candidates[*found].serves))
            return true;
        // A payroll bureau is another party though no organisation word names it; so is a
        // product named after a firm that only arranges it ("Tui Bank Car Insurance").
        constexpr qsizetype shortestFirm = 5;
        return containsWord(DocumentText::lowerCase(name), QStringLiteral("payroll"))
            || std::any_of(m_candidates.begin(), m_candidates.end(), [&nameKey](const Candidate &candidate) {
                   const QString firm = key(candidate.name);
                   return candidate.serves && firm.size() >= shortestFirm && nameKey.size() > firm.size()
                       && nameKey.startsWith(firm);
               });
    }

private:
    int score(const Candidate &candidate) const
    {
        const bool named = candidate.legal || candidate.labelled || candidate.organisation || matchesDomain(candidate)
            || candidate.tradingName || candidate.registered || candidate.copyright;
        // A platform, an agent or a processor that works for the issuer is never it.
        if (!named || candidate.party || candidate.serves)
            return 0;
        int points = 0;
        points += candidate.legal ? 3 : 0;
        points += candidate.labelled ? 5 : 0;
        points += candidate.organisation ? 1 : 0;
        points += matchesDomain(candidate) ? 3 : 0;
        points += candidate.top || namedAtTop(candidate) ? 2 : 0;
        points += candidate.footer ? 1 : 0;
        points += candidate.occurrences >= 2 ? 1 : 0;
        points += candidate.tradingName ? 4 : 0;
        points += candidate.registered && !candidate.legal ? 3 : 0;
        points += candidate.copyright ? 3 : 0;
        points -= candidate.tradingOwner ? 3 : 0;
        points -= candidate.paymentOnly ? 4 : 0;
        points -= candidate.intermediary ? 3 : 0;
        return points;
    }

    void markParties()
    {
        for (qsizetype index = 0; index < m_lines.size(); ++index) {
            const QStringList cells = m_lines[index].split(u'\t', Qt::SkipEmptyParts);
            for (qsizetype cell = 0; cell < cells.size(); ++cell) {
                bool wholeCell = false;
                const std::optional<QString> value = afterLabel(cells[cell], partyLabels, wholeCell);
                if (!value)
                    continue;
                m_partyCells.insert({index, cell});
                // A label alone in its cell, its value in the next ("Policyholder<tab>…").
                if (value->isEmpty() && cell + 1 < cells.size())
                    m_partyCells.insert({index, cell + 1});
                // A firm named whole after its label ("Your broker: Acme Brokers Ltd · FSP 4410")
                // is all the block there is.
                if (!value->isEmpty() && (holdsLegalForm(*value) || holdsWholeBlock(cells[cell])))
                    continue;
                // The label's block: its column in the rows below, or the whole row below
                // where the label stands alone.
                for (qsizetype below = index + 1; below <= index + partyBlockLines && below < m_lines.size(); ++below) {
                    // A sentence ends the block: an address is never one.
                    if (!m_lines[below].contains(u'\t') && m_lines[below].count(u' ') >= 5)
                        break;
                    m_partyCells.insert({below, cell});
                    if (cells.size() == 1)
                        m_partyCells.insert({below, -1});
                }
            }
        }
    }

    bool inParty(qsizetype line, qsizetype cell) const
    {
        return m_partyCells.contains({line, cell}) || m_partyCells.contains({line, -1});
    }

    void readDomains()
    {
        static const QRegularExpression address = [] {
            QRegularExpression compiled(
                QStringLiteral(R"((?:@|\bwww\.|https?://|\b)((?:[a-z0-9][a-z0-9-]*\.)+)(com|co|uk|io|net|org|in|de|fr|nl|be|ch|at|ie|au|ca|us|eu|es|it|jp|app|ai|info|biz|example)\b)"),
                QRegularExpression::CaseInsensitiveOption);
            compiled.optimize();
            return compiled;
        }();
        for (qsizetype index = 0; index < m_lines.size(); ++index) {
            if (!m_lines[index].contains(u'.'))
                continue;
            const QStringList cells = m_lines[index].split(u'\t', Qt::SkipEmptyParts);
            for (qsizetype cell = 0; cell < cells.size(); ++cell) {
                if (inParty(index, cell))
                    continue;
                QRegularExpressionMatchIterator matches = address.globalMatch(cells[cell]);
                while (matches.hasNext()) {
                    const QRegularExpressionMatch match = matches.next();
                    // The name is the label before the country's own second level ("co.uk").
                    QStringList labels = match.captured(1).toLower().split(u'.', Qt::SkipEmptyParts);
                    static const QSet<QString> secondLevels{"co", "com", "org", "gov", "ac", "net", "ltd"};
                    while (labels.size() > 1 && secondLevels.contains(labels.last()))
                        labels.removeLast();
                    if (labels.isEmpty())
                        continue;
                    QString name = labels.last();
                    name.remove(u'-');
                    if (name.size() >= 4 && !freeMailDomains().contains(name) && name != u"example")
                        m_domains.insert(name);
                }
            }
        }
    }

    bool matchesDomain(const Candidate &candidate) const
    {
        const QString letters = key(candidate.name);
        const QString firstWord = key(candidate.name.section(u' ', 0, 0));
        return std::any_of(m_domains.begin(), m_domains.end(), [&](const QString &domain) {
            if (letters == domain)
                return true;
            // The address spells the name's front, at least its first word ("alder" of
            // "Alder Audio Works"), or the name and more.
            if (letters.startsWith(domain) && domain.size() >= firstWord.size() && firstWord.size() >= 3)
                return true;
            return domain.startsWith(letters) && letters.size() >= 5;
        });
    }

    // The name's first telling word stands in the letterhead, as a logo prints it.
    bool namedAtTop(const Candidate &candidate) const
    {
        const QString word = DocumentText::lowerCase(bare(candidate.name.section(u' ', 0, 0)));
        if (word.size() < 4)
            return false;
        for (qsizetype index = 0; index < std::min(m_lines.size(), topLineCount); ++index) {
            const QStringList cells = m_lines[index].split(u'\t', Qt::SkipEmptyParts);
            for (qsizetype cell = 0; cell < cells.size(); ++cell) {
                if (!inParty(index, cell) && containsWord(DocumentText::lowerCase(cells[cell]), word))
                    return true;
            }
        }
        return false;
    }

    Candidate &candidate(const QString &name, qsizetype line)
    {
        const QString found = key(name);
        auto existing = m_byKey.constFind(found);
        if (existing == m_byKey.constEnd()) {
            m_candidates.append({.name = name, .first = line});
            existing = m_byKey.insert(found, m_candidates.size() - 1);
        }
        Candidate &entry = m_candidates[*existing];
        // A spelling in mixed case reads better than one in capitals.
        if (entry.name == entry.name.toUpper() && name != name.toUpper())
            entry.name = name;
        return entry;
    }

    void note(const QString &rawName, qsizetype line, qsizetype cell, const QString &cellText, auto &&mark)
    {
        // "© 2026 Acme Ltd": the year before the name is none of it.
        QStringList words = rawName.split(u' ', Qt::SkipEmptyParts);
        while (words.size() > 1 && !containsLetterIn(words.first()))
            words.removeFirst();
        // "Veld Brokers (Pty) Ltd": the bracketed part of the South African form is none of the name.
        while (words.size() > 1 && words.last().startsWith(u'(') && words.last().endsWith(u')')
               && legalFormAt({bare(words.last())}, 0) == 0)
            words.removeLast();
        const std::optional<QString> name = cleanName(words.join(u' '));
        if (!name || key(*name).size() < 3 || !std::any_of(name->begin(), name->end(), [](QChar c) { return c.isLetter(); }))
            return;
        Candidate &entry = candidate(*name, line);
        ++entry.occurrences;
        const QString lower = DocumentText::lowerCase(cellText);
        entry.party = entry.party || inParty(line, cell);
        entry.paymentOnly = entry.paymentOnly && holdsAny(DocumentText::lowerCase(m_lines[line]), paymentWords);
        entry.intermediary = entry.intermediary || holdsAny(lower, intermediaryWords);
        entry.serves = entry.serves || servesTheIssuer(lower, DocumentText::lowerCase(*name));
        entry.top = entry.top || line < topLineCount;
        entry.footer = entry.footer || line >= m_lines.size() - footerLineCount;
        mark(entry);
    }

    void readCell(qsizetype line, qsizetype cellIndex, const QStringList &cells)
    {
        const QString &cell = cells[cellIndex];
        const QStringList tokens = cell.split(u' ', Qt::SkipEmptyParts);

        // Names before a legal form.
        for (qsizetype index = 1; index < tokens.size(); ++index) {
            const qsizetype formLength = legalFormAt(tokens, index);
            if (formLength == 0)
                continue;
            // "the company", "limited" in a sentence are common words, not forms.
            const QString formWord = DocumentText::lowerCase(bare(tokens[index]));
            static const QSet<QString> wordForms{"company", "corporation", "limited", "incorporated", "co"};
            if (!isCapitalised(tokens[index]) && wordForms.contains(formWord))
                continue;
            // "Fort Collins, CO 80521", "Ballyvane, Co. Kerry", "Red Deer, AB T4N 1A1": a state, a
            // province or a county after a town.
            if (formLength == 1 && tokens[index - 1].endsWith(u',')
                && (formWord == u"co" || isRegionCode(tokens[index])))
                continue;
            const QStringList words = nameBefore(tokens, index);
            index += formLength - 1;
            // A form read after another ("CO. (M) SDN BHD") is no name of its own, nor is
            // "the company" of a sentence.
            if (words.isEmpty() || std::all_of(words.begin(), words.end(), [&words](const QString &word) {
                    return legalFormAt(words, qsizetype(&word - words.data())) > 0;
                }))
                continue;
            if (std::none_of(words.begin(), words.end(),
                             [](const QString &word) { return isCapitalised(word) && !isJoiner(word); }))
                continue;
            // "Co" ends a name only at the name's end, not inside "Co-op" or before more words.
            const QString form = bare(tokens[index]).toLower();
            if ((form == u"co" || form == u"company" || form == u"corporation")
                && (words.size() < 2 && organisationWords().contains(DocumentText::lowerCase(bare(words.first())))))
                continue;
            note(words.join(u' '), line, cellIndex, cell, [](Candidate &entry) { entry.legal = true; });
        }

        // Names of organisation words.
        for (const QStringList &run : nameRuns(tokens)) {
            if (run.size() < 2)
                continue;
            const QString last = DocumentText::lowerCase(bare(run.last()));
            const bool ofForm = run.size() >= 3 && std::any_of(run.begin(), run.end() - 1, [](const QString &word) {
                return DocumentText::lowerCase(bare(word)) == u"of";
            });
            // "Electric & Gas", "Water & Sewer": the organisation word may stand before the ampersand.
            const bool pairedForm = run.size() >= 3 && run[run.size() - 2] == u"&"
                && organisationWords().contains(DocumentText::lowerCase(bare(run[run.size() - 3])));
            if (!organisationWords().contains(last) && !ofForm && !pairedForm)
                continue;
            // "Certificate of Insurance", "Statement of Account": the document's own heading;
            // "Department of Cardiology": a part of the organisation.
            if (namesTheDocument(run.join(u' ')) || namesAPartOfIt(run.join(u' ')))
                continue;
            if (namesAField(cell, run))
                continue;
            note(run.join(u' '), line, cellIndex, cell, [](Candidate &entry) { entry.organisation = true; });
        }

        // Names that spell an address of the document ("Alder Audio Works" for alderaudioworks.example).
        if (!m_domains.isEmpty()) {
            for (const QStringList &run : nameRuns(tokens)) {
                for (qsizetype length = std::min<qsizetype>(run.size(), 5); length >= 1; --length) {
                    const QString name = run.first(length).join(u' ');
                    Candidate probe{.name = name};
                    if (key(name).size() >= 4 && matchesDomain(probe)) {
                        note(name, line, cellIndex, cell, [](Candidate &) {});
                        break;
                    }
                }
            }
        }

        // The value of an issuer's label: after it, in the next cell, or in its block below.
        bool wholeCell = false;
        if (const std::optional<QString> value = afterLabel(cell, issuerLabels, wholeCell)) {
            if (!value->isEmpty())
                noteLabelled(*value, line, cellIndex);
            else if (cellIndex + 1 < cells.size() && !isFormBox(cell))
                noteLabelled(cells[cellIndex + 1], line, cellIndex + 1);
            else
                noteBlockName(line, cellIndex);
        }

        // "Harbour Joinery · 4 Quay St · ABN 12 345 678 901": the name the line of a tax or
        // company number opens with is the firm that number registers.
        if (cellIndex == 0 && opensWithRegisteredName(cell))
            noteRegistered(tokens, line, cell);

        // "Bookly Ltd acts as booking agent for the host": a firm that only sells for the issuer.
        // So does a marketplace or an intermediary between the buyer and the seller.
        static const QRegularExpression agent(
            QStringLiteral(R"(\s+(?:(?:acts|is acting)\s+as\s+(?:an?\s+)?(?:\w+\s+)?(?:agent|intermediary)\b|)"
                           R"((?:is|are)\s+(?:an?|the)\s+(?:online\s+)?marketplace\b))"),
            QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = agent.match(cell); match.hasMatch())
            markAgent(cell.left(match.capturedStart()), line);

        // "Sold by Tripfinder on behalf of Harbour Ferries": the first sells for the second.
        static const QRegularExpression onBehalf(
            QStringLiteral(R"(\b(?:sold|issued|booked|processed|collected|sent)\s+by\s+(.+?)\s+on\s+behalf\s+of\s+)"),
            QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = onBehalf.match(cell); match.hasMatch()) {
            markAgent(match.captured(1), line);
            noteLabelled(cell.sliced(match.capturedEnd()), line, cellIndex);
        }
        // So does the firm that sold the tickets "as agent for" another, its address after its name.
        static const QRegularExpression soldAsAgent(
            QStringLiteral(R"(\b(?:sold|booked)\s+by\s+(.+?),?\s+as\s+(?:an?\s+)?(?:\w+\s+)?agent\s+for\s+)"),
            QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = soldAsAgent.match(cell); match.hasMatch()) {
            if (const QStringList seller = openingName(match.captured(1)); !seller.isEmpty())
                markAgent(seller.join(u' '), line);
            noteLabelled(cell.sliced(match.capturedEnd()), line, cellIndex);
        }

        // "Make cheques payable to X", "issued by X", a marketplace's "Sold by X": the issuer,
        // wherever the sentence stands; a field "… sold by:" is the labelled line's to read.
        static const QRegularExpression payable(
            QStringLiteral(R"(\b(?:(?:payable|remit(?:tance)?s?)\s+to|issued\s+by|hosted\s+by|sold\s+by(?!\s*:))\b\s*:?\s*)"),
            QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = payable.match(cell); match.hasMatch())
            noteLabelled(cell.sliced(match.capturedEnd()), line, cellIndex);

        // The owner named after "operated by" or "a subsidiary of" stands behind the issuer.
        static const QRegularExpression owner(
            QStringLiteral(R"(\b(?:operated|owned|managed) by\b|\ba (?:subsidiary|division|member) of\b)"),
            QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = owner.match(cell); match.hasMatch())
            markOwner(cell.sliced(match.capturedEnd()), line);

        // "© 2026 Cedar Valley Water": the firm whose page it is, unless a service's line names it.
        static const QRegularExpression copyright(
            QStringLiteral(R"((?:©|\(c\)|\bcopyright\b)\s*(?:\d{4}(?:\s*[-–]\s*\d{2,4})?\s+)?)"),
            QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = copyright.match(cell); match.hasMatch())
            noteCopyright(cell.sliced(match.capturedEnd()), line, cellIndex, cell);

        // "Marlowe Holdings Pty Ltd t/a Saltbush Bakery": the second is the name the person knows.
        static const QRegularExpression tradingAs(QStringLiteral(R"(\s+(?:t/a|trading\s+as)\s+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = tradingAs.match(cell); match.hasMatch()) {
            markOwnerBefore(cell.left(match.capturedStart()), line);
            noteTradingName(cell.sliced(match.capturedEnd()), line, cellIndex, cell);
        }

        // "X is a trading name of Y": X is the name the person knows.
        static const QRegularExpression trading(
            QStringLiteral(R"(\b(?:is|are) a trading (?:name|style|division) of\b)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = trading.match(cell);
        if (match.hasMatch()) {
            const QStringList before = cell.left(match.capturedStart()).split(u' ', Qt::SkipEmptyParts);
            const QStringList words = nameBefore(before, before.size());
            if (!words.isEmpty())
                note(words.join(u' '), line, cellIndex, cell, [](Candidate &entry) { entry.tradingName = true; });
            markOwner(cell.sliced(match.capturedEnd()), line);
        }
    }

    // The line gives a tax or company number and opens with a name before its first part.
    static bool opensWithRegisteredName(const QString &cell)
    {
        static const QRegularExpression number(
            QStringLiteral(R"(\b(?:abn|acn|gst(?:in)?|hst|vat(?: reg(?:istration)?)?|uen|cin|ein|company|reg(?:istration)?|)"
                           R"(registered in \w+)\b[\s:#.]*(?:no\.?\s*|number\s*)?[A-Z]{0,4}\s?)"
                           R"((?:\d[\d -]{5,}\d|(?=[A-Z0-9]*\d)[A-Z0-9]{8,}))"),
            QRegularExpression::CaseInsensitiveOption);
        return number.match(cell).hasMatch();
    }

    void noteRegistered(const QStringList &tokens, qsizetype line, const QString &cell)
    {
        static const QSet<QString> numberLabels{"abn", "acn", "gst", "gstin", "hst", "vat", "uen", "cin", "ein",
            "company", "reg", "registration", "registered", "no", "number", "tax"};
        QStringList words;
        for (const QString &token : tokens) {
            if (!(isCapitalised(token) || (!words.isEmpty() && isJoiner(token))) || words.size() >= longestNameWords
                || numberLabels.contains(DocumentText::lowerCase(bare(token))))
                break;
            words.append(token);
            if (endsPhrase(token))
                break;
        }
        // A name ends before the line's next part ("· 4 Quay St"); its joiner at the end is none of it.
        while (!words.isEmpty() && isJoiner(words.last()))
            words.removeLast();
        // "Karve Road, Pune · GSTIN …": a street opens the line, not a name.
        if (words.size() >= 2 && !namesTheDocument(words.join(u' ')) && !namesADepartment(words.join(u' '))
            && !namesAStreet(words.join(u' ')))
            note(words.join(u' '), line, 0, cell, [](Candidate &entry) { entry.registered = true; });
    }

    // The name a copyright notice opens with.
    void noteCopyright(const QString &text, qsizetype line, qsizetype cell, const QString &cellText)
    {
        const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);
        QStringList words;
        for (qsizetype index = 0; index < tokens.size() && words.size() < longestNameWords; ++index) {
            const QString &token = tokens[index];
            if (legalFormAt(tokens, index) > 0 || !(isCapitalised(token) || (!words.isEmpty() && isJoiner(token))))
                break;
            words.append(token);
            if (endsPhrase(token))
                break;
        }
        while (!words.isEmpty() && isJoiner(words.last()))
            words.removeLast();
        if (!words.isEmpty())
            note(words.join(u' '), line, cell, cellText, [](Candidate &entry) { entry.copyright = true; });
    }

    // The trading name after "t/a": its capitalised words, in capitals or not.
    void noteTradingName(const QString &text, qsizetype line, qsizetype cell, const QString &cellText)
    {
        // "… trading as Rosella Books ABN 33 118 …": the name ends before its number's label.
        static const QSet<QString> numberLabels{"abn", "acn", "gst", "gstin", "hst", "vat", "uen", "cin", "ein",
            "reg", "registered", "company", "no"};
        QStringList words;
        for (const QString &token : text.split(u' ', Qt::SkipEmptyParts)) {
            if (!(isCapitalised(token) || (!words.isEmpty() && isJoiner(token))) || words.size() >= longestNameWords
                || numberLabels.contains(DocumentText::lowerCase(bare(token))))
                break;
            words.append(token);
            if (endsPhrase(token))
                break;
        }
        if (!words.isEmpty())
            note(words.join(u' '), line, cell, cellText, [](Candidate &entry) { entry.tradingName = true; });
    }

    // The firm named before "acts as agent" sells for the issuer.
    void markAgent(const QString &text, qsizetype line)
    {
        const QStringList before = text.split(u' ', Qt::SkipEmptyParts);
        // Its legal form at the end, of one token or more ("Pty Ltd", "(Pty) Ltd"), is none of its name.
        qsizetype end = before.size();
        for (bool stripped = true; stripped && end > 1;) {
            stripped = false;
            for (qsizetype at = std::max<qsizetype>(1, end - 3); at < end && !stripped; ++at) {
                if (legalFormAt(before, at) == end - at
                    || (at == end - 1 && before[at].startsWith(u'(') && before[at].endsWith(u')'))) {
                    end = at;
                    stripped = true;
                }
            }
        }
        const QStringList words = nameBefore(before, end);
        if (const std::optional<QString> name = words.isEmpty() ? std::nullopt : cleanName(words.join(u' ')))
            candidate(*name, line).serves = true;
    }

    // The name the text ends with, its legal form left out, belongs to the issuer's owner.
    void markOwnerBefore(const QString &text, qsizetype line)
    {
        const QStringList before = text.split(u' ', Qt::SkipEmptyParts);
        qsizetype end = before.size();
        for (qsizetype index = 1; index < before.size(); ++index) {
            if (legalFormAt(before, index) > 0) {
                end = index;
                break;
            }
        }
        const QStringList owner = nameBefore(before, end);
        if (const std::optional<QString> name = owner.isEmpty() ? std::nullopt : cleanName(owner.join(u' ')))
            candidate(*name, line).tradingOwner = true;
    }

    // The legal name the text opens with belongs to the issuer's owner.
    void markOwner(const QString &text, qsizetype line)
    {
        const QStringList after = text.split(u' ', Qt::SkipEmptyParts);
        for (qsizetype index = 1; index < after.size(); ++index) {
            if (legalFormAt(after, index) == 0)
                continue;
            const QStringList owner = nameBefore(after, index);
            if (const std::optional<QString> name = owner.isEmpty() ? std::nullopt : cleanName(owner.join(u' ')))
                candidate(*name, line).tradingOwner = true;
            break;
        }
    }

    // The name words a label's value opens with.
    static QStringList openingName(const QString &value)
    {
        const QStringList tokens = value.split(u' ', Qt::SkipEmptyParts);
        QStringList words;
        for (const QString &token : tokens) {
            if (!words.isEmpty() && legalFormAt(tokens, words.size()) > 0)
                break;
            if (!(isCapitalised(token) || (!words.isEmpty() && isJoiner(token))) || words.size() >= longestNameWords)
                break;
            words.append(token);
            if (endsPhrase(token))
                break;
        }
        return words;
    }

    void noteLabelled(const QString &value, qsizetype line, qsizetype cell)
    {
        const QStringList words = openingName(value);
        if (!words.isEmpty())
            note(words.join(u' '), line, cell, value, [](Candidate &entry) { entry.labelled = true; });
    }

    // The name in the block under a label that stands alone ("Seller", then its fields): the
    // value of its name field, else its first line that is no field.
    void noteBlockName(qsizetype line, qsizetype cell)
    {
        static const QSet<QString> nameFields{"name", "company", "firma", "nom", "raison sociale", "naam", "nombre"};
        for (qsizetype below = line + 1; below <= line + partyBlockLines && below < m_lines.size(); ++below) {
            const QStringList cells = m_lines[below].split(u'\t', Qt::SkipEmptyParts);
            if (cells.isEmpty())
                continue;
            const qsizetype column = std::min(cell, cells.size() - 1);
            const QString &text = cells[column];
            const qsizetype colon = text.indexOf(u':');
            if (colon < 0) {
                noteLabelled(text, below, column);
                return;
            }
            const QString field = DocumentText::lowerCase(DocumentText::trimWhitespace(QStringView(text).first(colon)));
            if (!nameFields.contains(field))
                continue;
            const QString value = DocumentText::trimWhitespace(QStringView(text).sliced(colon + 1));
            if (!value.isEmpty())
                noteLabelled(value, below, column);
            else if (column + 1 < cells.size())
                noteLabelled(cells[column + 1], below, column + 1);
            return;
        }
    }

    QStringList m_lines;
    QSet<std::pair<qsizetype, qsizetype>> m_partyCells; // (line, cell); cell -1 for the whole line
    QSet<QString> m_domains;
    QList<Candidate> m_candidates;
    QHash<QString, qsizetype> m_byKey;
};

}

std::optional<QString> issuer(const QStringList &lines, TextSource)
{
    return Ranking(lines).best();
}

SenderMend mendAnotherParty(const QStringList &lines, const QString &name)
{
    const Ranking ranking(lines);
    if (!ranking.namesAnotherParty(name))
        return {};
    std::optional<QString> best = ranking.best();
    if (best && ranking.namesAnotherParty(*best))
        best.reset();
    return {.replaced = true, .issuer = best};
}

}
