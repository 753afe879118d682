/*
 * Turns a file path into an icon by way of its MIME type. sortOf places the type in a coarse sort,
 * which themeNames uses to extend the type's own icon names and fallbackSymbol uses to choose a
 * drawing. icon and paint both take the first of those names that the current theme has and
 * otherwise turn to Symbols, so the order of the list decides what is shown.
 */
#include "HalvernApp/Style/FileIcons.h"

#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"

#include <QMimeDatabase>

namespace FileIcons {

namespace {

enum class Sort { program, package, archive, other };

Sort sortOf(const QMimeType &type)
{
    // inherits also holds for the type itself and follows parent types, so a type derived from a
    // listed one counts too. Packages are asked about before programs, so a type that matches both
    // lists is a package.
    const auto any = [&type](std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (type.inherits(QString::fromLatin1(name)))
                return true;
        }
        return false;
    };
    if (any({"application/vnd.debian.binary-package", "application/x-rpm", "application/x-msi",
             "application/vnd.flatpak", "application/x-apple-diskimage", "application/vnd.snap"}))
        return Sort::package;
    if (any({"application/x-executable", "application/x-ms-dos-executable", "application/x-sharedlib",
             "application/x-shellscript", "application/vnd.appimage"}))
        return Sort::program;
    // The archive types themselves, not what is built on them: a .docx, an .odt or an .epub
    // is a zip inside, and a document to the person.
    const auto is = [&type](std::initializer_list<const char *> names) {
        for (const char *name : names) {
            const QString wanted = QString::fromLatin1(name);
            // Aliases are compared too, since a MIME database may know a listed name only as an
            // alias of the type.
            if (type.name() == wanted || type.aliases().contains(wanted))
                return true;
        }
        return false;
    };
    if (is({"application/zip", "application/x-tar", "application/gzip", "application/x-compressed-tar",
            "application/x-bzip-compressed-tar", "application/x-bzip2-compressed-tar", "application/x-xz-compressed-tar",
            "application/x-zstd-compressed-tar", "application/x-7z-compressed", "application/vnd.rar",
            "application/x-bzip2", "application/x-bzip", "application/x-xz", "application/zstd"}))
        return Sort::archive;
    return Sort::other;
}

}

QStringList themeNames(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList names;
    for (const QString &name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    QStringList sortNames;
    switch (sortOf(type)) {
    case Sort::program: sortNames = {QStringLiteral("application-x-executable")}; break;
    case Sort::package: sortNames = {QStringLiteral("package-x-generic"), QStringLiteral("application-x-executable")}; break;
    case Sort::archive: sortNames = {QStringLiteral("application-x-archive"), QStringLiteral("package-x-generic")}; break;
    case Sort::other: break;
    }
    sortNames.append(QStringLiteral("text-x-generic"));
    // Names already present keep their earlier, more specific place. A zip file whose type gives
    // application-zip and package-x-generic ends with those two, then application-x-archive and
    // text-x-generic.
    for (const QString &name : std::as_const(sortNames)) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QString fallbackSymbol(const QString &path)
{
    // The names returned here have to be in the Symbols table, which replaces an unknown one with
    // the generic document.
    switch (sortOf(QMimeDatabase().mimeTypeForFile(path))) {
    case Sort::program:
    case Sort::package: return QStringLiteral("shippingbox");
    case Sort::archive: return QStringLiteral("archivebox");
    case Sort::other: break;
    }
    return QStringLiteral("doc");
}

QIcon icon(const QString &path)
{
    for (const QString &name : themeNames(path)) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return Symbols::icon(fallbackSymbol(path));
}

void paint(QPainter &painter, const QRect &rect, const QString &path, const QPalette &palette)
{
    const int side = qMin(rect.width(), rect.height());
    const QRect square(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side);
    for (const QString &name : themeNames(path)) {
        if (QIcon::hasThemeIcon(name)) {
            QIcon::fromTheme(name).paint(&painter, square);
            return;
        }
    }
    // Symbols::pixmap takes the side in logical units and renders it times this ratio: side 16 at
    // ratio 2 gives 32 pixels, drawn into the same 16-unit square.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(square, Symbols::pixmap(fallbackSymbol(path), side, AppPalette::secondaryText(palette), ratio));
}

}
