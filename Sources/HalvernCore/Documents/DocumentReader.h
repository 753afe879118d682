#pragma once

// Document reading: turns a document file into plain text for understanding. A PDF gives
// its text layer, or the recognised text of its first pages when it is a scan; an image
// gives its recognised text; plain, rich and word-processor files give their text. Reading
// never fails: what cannot be read gives an empty text and a log line with the reason. Only
// regular files are read, and every reader is bounded in time and memory, so a hostile file
// costs no more than an ordinary one. The calls are awaited on the main thread; file work
// runs on the global pool and recognition pages go one after another.

#include "HalvernCore/Documents/DocumentRecognition.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Documents/TextSource.h"

#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace DocumentReader {

// Every text but an image's recognised text is cut to this many characters.
inline constexpr qsizetype characterLimit = 20000;
// Pages of a PDF whose text layer is read.
inline constexpr int textPageLimit = 8;
// A text layer shorter than this (trimmed) marks a scan.
inline constexpr qsizetype scanTextThreshold = 40;
// Pages of a scanned PDF that are recognised.
inline constexpr int recognisedPageLimit = 2;
// Bytes read from the start of a plain-text file: enough for characterLimit characters of
// any script, however large the file is.
inline constexpr qint64 plainTextByteLimit = 512 * 1024;
// Bytes read from the start of a rich-text or HTML file, whose markup can dwarf its text.
inline constexpr qint64 richTextByteLimit = 16 * 1024 * 1024;
// A PDF larger than this is not read at all: its reader would first walk the whole file
// (a cross-reference table rebuilt over gigabytes) before a page is read.
inline constexpr qint64 pdfByteLimit = qint64(512) * 1024 * 1024;
// The most reading one PDF's text layer may take; a page still being read then is given up,
// and so are the pages after it. Ordinary pages take milliseconds.
inline constexpr std::chrono::milliseconds textLayerTimeBudget{2000};
// The most drawing one page of a scan for recognition may take.
inline constexpr std::chrono::milliseconds pageDrawingTimeBudget{4000};

// A document's text and where it came from: recognised for an image and for a scanned PDF
// whose pages were read by recognition, typed for everything else.
struct ReadText
{
    QString text;
    DocumentUnderstanding::TextSource source = DocumentUnderstanding::TextSource::typed;
};

// The text of a file of the given kind: an image's recognised text in full, a PDF's text,
// a text or spreadsheet file's text; empty for every other kind and whatever cannot be read.
// Recognition is the shared OCR service's unless another is given.
QCoro::Task<QString> read(QString path, FileKind kind);
QCoro::Task<QString> read(QString path, FileKind kind, DocumentRecognition &recognition);
// The same text, with whether recognition read it.
QCoro::Task<ReadText> readWithSource(QString path, FileKind kind);
QCoro::Task<ReadText> readWithSource(QString path, FileKind kind, DocumentRecognition &recognition);

// The text layer of a PDF's first pages, or the recognised text of its first two pages
// when the layer holds next to nothing.
QCoro::Task<QString> readPDF(QString path, DocumentRecognition &recognition);
QCoro::Task<ReadText> readPDFWithSource(QString path, DocumentRecognition &recognition);
// The text of a plain, rich-text, HTML or word-processor file.
QString readTextDocument(const QString &path);

// The scale at which a page of this size (in points) is drawn for recognition: its longest
// side at 2,200 pixels, but never enlarged more than 2.5 times.
double renderScale(QSizeF pageSize);

}
