// Writes the application's icon into a hicolor icon theme folder: the scalable SVG and a
// PNG at each size desktops look for, all from the app's own drawing.
//     tallowin_icons FOLDER    (FOLDER: …/share/icons/hicolor)

#include "HalvernApp/Style/AppIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: tallowin_icons FOLDER\n");
        return 2;
    }
    const QDir theme(arguments[1]);
    const QString fileName = AppIcon::themeName;
    bool written = theme.mkpath(QStringLiteral("scalable/apps"))
                   && AppIcon::writeSvg(theme.filePath(QStringLiteral("scalable/apps/") + fileName + ".svg"));
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        written = written && theme.mkpath(folder)
                  && AppIcon::image(side).save(theme.filePath(folder + "/" + fileName + ".png"), "PNG");
    }
    if (!written) {
        std::fprintf(stderr, "tallowin_icons: could not write the icons into %s\n", qPrintable(theme.absolutePath()));
        return 1;
    }
    return 0;
}
