#include "OrganizationService.h"

#include "Models/SettingsStorage.h"
#include "Platform/FileTags.h"

#include <QSet>

#include <exception>

namespace {

using Case = OrganizationService::OrganizationError::Case;

// In the order of the cases.
constexpr const char *errorDescriptions[] = {
    "Organization service unavailable",
    "Source file not found",
    "Permission denied accessing file",
    "Insufficient disk space",
    "Too many duplicate files",
    "Invalid target path",
};

// Every label's tag under today's prefix and under the two the product had before.
const QSet<QString> &knownTags()
{
    static const QSet<QString> tags = [] {
        const QString prefix = QStringLiteral("Tallowin: ");
        QSet<QString> known;
        for (const Screenshot::Category category : allCases<Screenshot::Category>()) {
            const QString tag = finderTag(category);
            const QString word = tag.mid(prefix.size());
            known << tag << QStringLiteral("Dunmarrow: ") + word << QStringLiteral("Halvern: ") + word;
        }
        return known;
    }();
    return tags;
}

} // namespace

OrganizationService::OrganizationError::OrganizationError(Case errorCase)
    : HalvernError(QString::fromLatin1(errorDescriptions[static_cast<size_t>(errorCase)]))
    , m_case(errorCase)
{
}

OrganizationService &OrganizationService::shared()
{
    static OrganizationService service;
    return service;
}

void OrganizationService::applyFinderTag(const QString &path, Screenshot::Category category)
{
    if (!SettingsStorage::current().writeFinderTags)
        return;
    QStringList current;
    try {
        current = FileTags::shared().read(path);
    } catch (const std::exception &) {
        // A file whose tags cannot be read counts as untagged.
    }
    QStringList wanted;
    for (const QString &tag : std::as_const(current)) {
        if (!knownTags().contains(tag))
            wanted.append(tag);
    }
    if (category != Screenshot::Category::unknown)
        wanted.append(finderTag(category));
    if (wanted == current)
        return;
    try {
        FileTags::shared().write(path, wanted);
    } catch (const std::exception &) {
        // Tagging is a courtesy: the file stays as it was.
    }
}
