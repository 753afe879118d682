// Renders the registered shots of the interface, offscreen, on a fresh demo library in US
// English and UTC, once in the light and once in the dark palette:
//
//     tallowin_screenshots [--output FOLDER] [--check] [--list] [--library FILE]
//                          [--icon-theme NAME] [SHOT...]
//
// A SHOT is "area/name", an area or a name. --library puts the demo records into a copy of
// that library instead of an empty one, to see the interface over a large library.
// --icon-theme draws the symbols from that installed icon theme ("Adwaita", "breeze")
// where it has them, into pictures named with the theme ("places-light-Adwaita.png");
// without it every symbol is our own drawing. --check renders into FOLDER (a temporary one
// when none is given) and then checks that every picture exists and is not one flat
// colour, and that no shot cuts a text or draws one, or a control's edge, under its
// contrast (ShotChecks); it ends with "N passed, N failed" and a failing exit status when
// one is wrong. Without --check the same faults are printed as warnings.

#include "DemoLibrary.h"
#include "ShotChecks.h"
#include "ShotRegistry.h"
#include "HalvernCore/Services/Migration/LegacyMigration.h"
#include "HalvernApp/Shell/HalvernApp.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Motion.h"
#include "HalvernCore/Support/Background.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Every shot is drawn as of this moment, so the pictures stay the same from run to run.
const QDateTime shotMoment(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());

struct Appearance
{
    AppPalette::Appearance appearance;
    const char *name;
};
constexpr Appearance appearances[] = {{AppPalette::Appearance::light, "light"},
                                      {AppPalette::Appearance::dark, "dark"}};

bool wanted(const Shot &shot, const QStringList &filters)
{
    if (filters.isEmpty())
        return true;
    for (const QString &filter : filters) {
        if (filter == shot.area || filter == shot.name || filter == shot.area + u'/' + shot.name)
            return true;
    }
    return false;
}

QString picturePath(const QString &output, const Shot &shot, const Appearance &appearance, const QString &iconTheme)
{
    const QString theme = iconTheme.isEmpty() ? QString() : u'-' + iconTheme;
    return QStringLiteral("%1/%2/%3-%4%5.png")
        .arg(output, shot.area, shot.name, QString::fromLatin1(appearance.name), theme);
}

struct Rendered
{
    bool saved = false;
    QStringList faults; // text cut by its widget, text or edges under their contrast
};

Rendered render(const Shot &shot, const ShotContext &context, const QString &path)
{
    std::unique_ptr<QWidget> widget(shot.make(context));
    if (!widget)
        return {};
    if (!shot.size.isEmpty())
        widget->resize(shot.size);
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    // Until it is ready (thirty seconds at most: a loaded machine can take long over the library's
    // first read), then its settling time for fades.
    QElapsedTimer waiting;
    waiting.start();
    while (shot.ready && !shot.ready(widget.get()) && waiting.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (shot.ready && !shot.ready(widget.get()))
        std::fprintf(stderr, "screenshots: %s/%s was not ready after %lld ms\n", qPrintable(shot.area),
                     qPrintable(shot.name), static_cast<long long>(waiting.elapsed()));
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < shot.settleMilliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QImage picture = widget->grab().toImage();
    Rendered rendered;
    rendered.faults = ShotChecks::clippedText(widget.get()) + ShotChecks::lowContrast(widget.get(), picture);
    rendered.saved = picture.save(path);
    return rendered;
}

// A picture that exists, decodes and holds more than one colour.
bool looksDrawn(const QString &path)
{
    const QImage image(path);
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    tzset();
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    DemoLibrary::isolateHome(root.path());

    QApplication app(argc, argv);
    // As the app names itself: its version and icon show in About.
    HalvernApp::describeApplication();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Every picture shows where a movement ends.
    Motion::setReduced(true);

    QStringList arguments = QApplication::arguments().mid(1);
    bool check = false;
    bool list = false;
    QString output;
    QString libraryFile;
    QString iconTheme;
    QStringList filters;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments[index];
        if (argument == u"--check")
            check = true;
        else if (argument == u"--list")
            list = true;
        else if (argument == u"--output" && index + 1 < arguments.size())
            output = arguments[++index];
        else if (argument == u"--library" && index + 1 < arguments.size())
            libraryFile = arguments[++index];
        else if (argument == u"--icon-theme" && index + 1 < arguments.size())
            iconTheme = arguments[++index];
        else
            filters.append(argument);
    }

    if (iconTheme.isEmpty()) {
        // Our own drawings of the symbols, whatever icon theme the machine has.
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QString());
    } else {
        // Offscreen there is no desktop theme to name the folders: the freedesktop ones.
        QIcon::setThemeSearchPaths({QStringLiteral("/usr/local/share/icons"), QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(iconTheme);
        if (!QFileInfo::exists(QStringLiteral("/usr/share/icons/%1/index.theme").arg(iconTheme)))
            std::fprintf(stderr, "screenshots: the icon theme %s is not installed here\n", qPrintable(iconTheme));
    }

    QList<Shot> shots;
    for (const Shot &shot : ShotRegistry::all()) {
        if (wanted(shot, filters))
            shots.append(shot);
    }
    if (list) {
        for (const Shot &shot : shots)
            std::printf("%s/%s\n", qPrintable(shot.area), qPrintable(shot.name));
        return 0;
    }
    if (shots.isEmpty()) {
        std::fprintf(stderr, "screenshots: no shot matches %s\n", qPrintable(filters.join(u' ')));
        return 1;
    }

    QTemporaryDir temporaryOutput;
    if (output.isEmpty())
        output = temporaryOutput.path();
    output = QDir(output).absolutePath();

    const QString home = QDir::homePath();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!libraryFile.isEmpty()) {
        const QString folder = dataFolder + u'/' + LegacyMigration::folderName;
        if (!QDir().mkpath(folder) || !QFile::copy(libraryFile, folder + QStringLiteral("/Tallowin.sqlite"))) {
            std::fprintf(stderr, "screenshots: could not copy the library %s\n", qPrintable(libraryFile));
            return 1;
        }
    }
    DemoLibrary library(home, dataFolder, shotMoment);
    // A shot that gave up waiting leaves its loads reading the library: it goes after them.
    const auto loadsDone = qScopeGuard([] { workPool()->waitForDone(); });

    int rendered = 0;
    QHash<QString, QStringList> faults; // by picture path
    for (const Appearance &appearance : appearances) {
        AppPalette::apply(appearance.appearance);
        const ShotContext context{library, shotMoment, appearance.appearance};
        for (const Shot &shot : shots) {
            const QString path = picturePath(output, shot, appearance, iconTheme);
            const Rendered result = render(shot, context, path);
            if (result.saved) {
                ++rendered;
                if (!check)
                    std::printf("%s\n", qPrintable(path));
            } else {
                std::fprintf(stderr, "screenshots: could not render %s\n", qPrintable(path));
            }
            if (!result.faults.isEmpty())
                faults.insert(path, result.faults);
            if (!check) {
                for (const QString &fault : result.faults)
                    std::fprintf(stderr, "screenshots: %s/%s-%s: %s\n", qPrintable(shot.area), qPrintable(shot.name),
                                 appearance.name, qPrintable(fault));
            }
        }
    }
    if (!check)
        return rendered == int(shots.size()) * 2 ? 0 : 1;

    int passed = 0;
    int failed = 0;
    for (const Appearance &appearance : appearances) {
        for (const Shot &shot : shots) {
            const QString path = picturePath(output, shot, appearance, iconTheme);
            const QStringList found = faults.value(path);
            if (!looksDrawn(path)) {
                ++failed;
                std::printf("missing or one flat colour: %s/%s-%s\n", qPrintable(shot.area), qPrintable(shot.name),
                            appearance.name);
            } else if (!found.isEmpty()) {
                ++failed;
                for (const QString &fault : found)
                    std::printf("%s/%s-%s: %s\n", qPrintable(shot.area), qPrintable(shot.name), appearance.name,
                                qPrintable(fault));
            } else {
                ++passed;
            }
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
