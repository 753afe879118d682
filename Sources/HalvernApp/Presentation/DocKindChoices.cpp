/*
 * Gives document kinds the wording and the selection a person sees when changing one. Labels that
 * differ from a kind's raw name are written out, and the choices are all kinds minus a fixed set,
 * so a newly declared kind is offered unless it is added to that set.
 */
#include "HalvernApp/Presentation/DocKindChoices.h"

#include <algorithm>

QString choiceLabel(DocKind kind)
{
    switch (kind) {
    case DocKind::bankStatement: return QStringLiteral("Bank statement");
    case DocKind::taxForm: return QStringLiteral("Tax paper");
    case DocKind::identity: return QStringLiteral("ID");
    case DocKind::resume: return QStringLiteral("CV");
    case DocKind::study: return QStringLiteral("Study notes");
    default: {
        const QString name = toRaw(kind);
        return name.left(1).toUpper() + name.mid(1);
    }
    }
}

const QList<DocKind> &choosableKinds()
{
    // Built at the first call and kept, so the returned reference stays valid.
    static const QList<DocKind> kinds = [] {
        static constexpr DocKind notOffered[] = {DocKind::installer, DocKind::archive, DocKind::photo,
                                                 DocKind::audio,     DocKind::video,   DocKind::other};
        QList<DocKind> offered;
        for (DocKind kind : allCases<DocKind>()) {
            if (std::find(std::begin(notOffered), std::end(notOffered), kind) == std::end(notOffered))
                offered.append(kind);
        }
        return offered;
    }();
    return kinds;
}
