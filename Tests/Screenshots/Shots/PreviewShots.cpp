// Page previews (small and large, of a PDF, a photo and a file with only an icon),
// thumbnails (a picture and the placeholder) and the preview panel for each kind of file.

#include "ShotRegistry.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/PagePreview.h"
#include "HalvernApp/Views/PreviewPanel.h"
#include "HalvernApp/Views/Thumbnail.h"

#include "DemoLibraryFiles.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// Looks among the demo library's documents first, then its screenshots, and otherwise takes the
// name as a path below the library's home. The last case does not check that the file exists, so a
// caller can ask for the path of a missing file.
QString pathOf(const ShotContext &context, const QString &fileName)
{
    if (const auto document = context.library.document(fileName))
        return document->item.filePath;
    if (const auto screenshot = context.library.screenshot(fileName))
        return screenshot->filePath;
    return context.library.home() + u'/' + fileName;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// One column per file, with its caption, the small preview and the large one below each other, so
// the two sizes of the same file can be compared.
QWidget *cards(const ShotContext &context)
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(28);
    const QString files[] = {pathOf(context, "Lease.pdf"), pathOf(context, "reference-holiday-beach.png"),
                             pathOf(context, "old-projects.zip")};
    const char *names[] = {"PDF", "Photo", "Icon only"};
    for (int column = 0; column < 3; ++column) {
        grid->addWidget(caption(QString::fromLatin1(names[column])), 0, column);
        grid->addWidget(new PagePreview(files[column], 30, 38), 1, column, Qt::AlignCenter);
        grid->addWidget(new PagePreview(files[column], 240, 310), 2, column, Qt::AlignCenter);
    }
    return sheet;
}

// Waits for all six previews, the two of the zip file included; one without an image holds the
// picture back.
bool cardsReady(QWidget *sheet)
{
    for (const PagePreview *preview : sheet->findChildren<PagePreview *>()) {
        if (!preview->hasImage())
            return false;
    }
    return true;
}

QWidget *thumbnails(const ShotContext &context)
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(20);
    const QString files[] = {pathOf(context, "code-login-error-2025-03-01.png"),
                             pathOf(context, "Pictures/Screenshots/gone.png")};
    const char *names[] = {"Picture", "Placeholder"};
    for (int column = 0; column < 2; ++column) {
        auto *thumbnail = new Thumbnail(files[column], 520);
        // A fixed size gives the placeholder the same frame as the picture, whatever either would
        // ask for by itself.
        thumbnail->setFixedSize(260, 162);
        grid->addWidget(caption(QString::fromLatin1(names[column])), 0, column);
        grid->addWidget(thumbnail, 1, column);
    }
    return sheet;
}

// Asks the first thumbnail alone, the one of the picture, since the second is there to show the
// placeholder. This relies on thumbnails() creating the picture's column first, and on there being
// at least one thumbnail, as first() needs a list that is not empty.
bool thumbnailsReady(QWidget *sheet)
{
    return sheet->findChildren<Thumbnail *>().first()->hasImage();
}

QWidget *panel(const QString &path)
{
    return new PreviewPanel(path);
}

// The cast is unchecked, so this belongs only with shots whose widget comes from panel().
bool panelReady(QWidget *widget)
{
    return static_cast<PreviewPanel *>(widget)->isLoaded();
}

// Writes the note into the demo home when the shot is built, before the panel is given its path,
// so the panel finds the text already there.
QString notesFile(const ShotContext &context)
{
    const QString path = context.library.home() + QStringLiteral("/Documents/Notes/moving checklist.md");
    return DemoLibraryFiles::writeBytes(path, "# Moving checklist\n\n- Book the van for Saturday\n- Tell the bank the new "
                                              "address\n- Read the water meter on the last day\n- Forward the post\n");
}

// Runs while the program's static objects are set up, and only records the shots. The widgets are
// built later, when a factory is called with a context, which is why the paths are worked out
// inside the lambdas and not here.
const bool registered = [] {
    const QString area = QStringLiteral("previews");
    ShotRegistry::add({area, QStringLiteral("page-previews"), QSize(), cards, 300, cardsReady});
    ShotRegistry::add({area, QStringLiteral("thumbnails"), QSize(), thumbnails, 300, thumbnailsReady});
    ShotRegistry::add({area, QStringLiteral("panel-picture"), QSize(900, 620),
                       [](const ShotContext &context) { return panel(pathOf(context, "design-onboarding-mockup.png")); },
                       200, panelReady});
    ShotRegistry::add({area, QStringLiteral("panel-pdf"), QSize(860, 700),
                       [](const ShotContext &context) { return panel(pathOf(context, "Harbour Bank Statement.pdf")); }, 200,
                       panelReady});
    ShotRegistry::add({area, QStringLiteral("panel-text"), QSize(700, 460),
                       [](const ShotContext &context) { return panel(notesFile(context)); }, 100, panelReady});
    ShotRegistry::add({area, QStringLiteral("panel-other"), QSize(420, 360),
                       [](const ShotContext &context) { return panel(pathOf(context, "PhotoMixer-Setup-2.4.deb")); },
                       100, panelReady});
    return true;
}();

}
