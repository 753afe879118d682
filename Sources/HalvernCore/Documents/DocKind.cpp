/*
 * Answers every per-kind question from one compile-time table with a row per DocKind. A query
 * turns the kind into its enum value, uses that as the row index and returns one column, so no
 * search or switch is needed. This works only while the rows follow the enum's declaration order,
 * which a compile-time check enforces. The table is constant, so the queries share no mutable
 * state and can be called in any order.
 */
#include "HalvernCore/Documents/DocKind.h"

#include <array>
#include <cstddef>

namespace {

using Category = Screenshot::Category;

// The texts are plain C strings so that the whole table can be a constant expression; they become
// QString only when asked for.
struct KindTraits
{
    DocKind kind;
    const char *folderName;
    const char *nameWord;
    Category category;
    bool hasSender;
    bool hasAmount;
    bool namedBySender;
    bool filesByYear;
    bool isSpending;
};

constexpr bool yes = true;
constexpr bool no = false;

// clang-format off
constexpr std::array<KindTraits, 23> traitsTable{{
    // kind                   folder        name word    label                 sender amount named  byYear spending
    {DocKind::receipt,       "Receipts",   "receipt",   Category::finance,    yes,   yes,   yes,   yes,   yes},
    {DocKind::invoice,       "Invoices",   "invoice",   Category::finance,    yes,   yes,   yes,   yes,   yes},
    {DocKind::bill,          "Bills",      "bill",      Category::finance,    yes,   yes,   yes,   yes,   yes},
    {DocKind::bankStatement, "Statements", "statement", Category::finance,    yes,   no,    yes,   yes,   no },
    {DocKind::payslip,       "Payslips",   "payslip",   Category::finance,    yes,   yes,   yes,   yes,   no },
    {DocKind::taxForm,       "Tax",        "tax form",  Category::finance,    yes,   no,    yes,   yes,   no },
    {DocKind::ticket,        "Tickets",    "ticket",    Category::travel,     yes,   no,    yes,   yes,   no },
    {DocKind::booking,       "Bookings",   "booking",   Category::travel,     yes,   no,    yes,   yes,   no },
    {DocKind::identity,      "IDs",        "ID",        Category::identity,   no,    no,    no,    no,    no },
    {DocKind::insurance,     "Insurance",  "insurance", Category::finance,    yes,   no,    yes,   no,    no },
    {DocKind::warranty,      "Warranties", "warranty",  Category::home,       yes,   no,    yes,   no,    no },
    {DocKind::contract,      "Contracts",  "contract",  Category::work,       no,    no,    no,    no,    no },
    {DocKind::medical,       "Medical",    "medical",   Category::health,     no,    no,    no,    yes,   no },
    {DocKind::resume,        "CVs",        "resume",    Category::work,       no,    no,    no,    no,    no },
    {DocKind::letter,        "Letters",    "letter",    Category::home,       no,    no,    no,    no,    no },
    {DocKind::manual,        "Manuals",    "manual",    Category::home,       no,    no,    no,    no,    no },
    {DocKind::study,         "Study",      "study",     Category::work,       no,    no,    no,    no,    no },
    {DocKind::installer,     "Installers", "installer", Category::installer,  no,    no,    no,    no,    no },
    {DocKind::archive,       "Archives",   "archive",   Category::archive,    no,    no,    no,    no,    no },
    {DocKind::photo,         "Photos",     "photo",     Category::media,      no,    no,    no,    no,    no },
    {DocKind::audio,         "Recordings", "audio",     Category::media,      no,    no,    no,    no,    no },
    {DocKind::video,         "Videos",     "video",     Category::media,      no,    no,    no,    no,    no },
    {DocKind::other,         "Other",      "other",     Category::unknown,    yes,   no,    no,    no,    no },
}};
// clang-format on

constexpr bool tableFollowsDeclarationOrder()
{
    // A row's position must equal its enum value: bill is 2, so it must sit at index 2. Swapping
    // two rows fails here instead of silently giving both kinds each other's traits.
    for (std::size_t index = 0; index < traitsTable.size(); ++index) {
        if (static_cast<std::size_t>(traitsTable[index].kind) != index)
            return false;
    }
    // Ties the row count to the stored names, so a name added without a row stops the build.
    return traitsTable.size() == StoredEnumNames<DocKind>::names.size();
}
static_assert(tableFollowsDeclarationOrder(), "one row per kind, in declaration order");

const KindTraits &traits(DocKind kind)
{
    // The index is not range-checked, so kind must be a declared enumerator, not a number cast
    // from elsewhere.
    return traitsTable[static_cast<std::size_t>(kind)];
}

}

QString folderName(DocKind kind)
{
    // Decoded as Latin-1, so a table text with characters outside ASCII would come out garbled
    // from a UTF-8 source.
    return QString::fromLatin1(traits(kind).folderName);
}

QString nameWord(DocKind kind)
{
    return QString::fromLatin1(traits(kind).nameWord);
}

Screenshot::Category category(DocKind kind)
{
    return traits(kind).category;
}

bool hasSender(DocKind kind)
{
    return traits(kind).hasSender;
}

bool hasAmount(DocKind kind)
{
    // Also affects classification: for these kinds, classify halves the everyday wording's score
    // when the text shows no amount.
    return traits(kind).hasAmount;
}

bool namedBySender(DocKind kind)
{
    // Each row with this set also has hasSender set; the reverse fails for other, which has a
    // sender but isn't named by it.
    return traits(kind).namedBySender;
}

bool filesByYear(DocKind kind)
{
    return traits(kind).filesByYear;
}

bool isSpending(DocKind kind)
{
    // classify treats close scores among these kinds as doubt about one payment's paper, so
    // marking another kind here also loosens its margin test.
    return traits(kind).isSpending;
}
