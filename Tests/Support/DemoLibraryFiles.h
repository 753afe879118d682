#pragma once

// Real files for the demo library, made in code: PDFs with a text layer and pictures of
// desktop windows as screenshots of them would look.

#include <QSize>
#include <QString>
#include <QStringList>

namespace DemoLibraryFiles {

// What a screenshot shows.
enum class Window {
    editor, // a code editor with a dark theme
    terminal,
    chat,
    browser,
    dialog, // an error dialog over a window
    chart,
    canvas, // a design tool with shapes
    settings, // an application's settings panel
    document, // a page of documentation
    photo, // a picture, not a window
};

// An A4 PDF whose first page carries the title and lines as real text; more pages follow
// when pages is above 1. Returns the path; throws std::runtime_error when it cannot write.
QString writePdf(const QString &path, const QString &title, const QStringList &lines, int pages = 1);
// A PNG (or JPEG, by the path's extension) of a window of that kind with the title in it.
QString writePicture(const QString &path, Window window, const QString &title, QSize size = QSize(960, 600));
// Any other file: bytes as given.
QString writeBytes(const QString &path, const QByteArray &bytes);

}
