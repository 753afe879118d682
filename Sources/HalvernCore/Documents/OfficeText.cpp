#include "HalvernCore/Documents/OfficeText.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Platform/RegularFile.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace OfficeText {

namespace {

const QString wordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString strictWordNamespace = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QString compatibilityNamespace
    = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString relationshipsNamespace
    = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString odfTextNamespace = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString odfOfficeNamespace = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");

constexpr qint64 chunkSize = 64 * 1024;
// Real documents nest a few dozen elements deep (tables in tables, fields, runs); the XML
// reader keeps every open element, so a deeper entry is taken for a damaged one.
constexpr int maximumDepth = 1000;
// The XML reader holds a token (a tag with its attributes, a run of text) whole until it
// ends; one this long is no part of a real document.
constexpr qint64 tokenByteLimit = 2 * 1024 * 1024;

enum class Step { Continue, Stop };

// Streams one XML entry of the archive through a handler that sees every token. Empty
// when the archive, the entry or its XML is damaged, or the entry passes the byte, token or
// depth limit before the handler stops.
using TokenHandler = std::function<Step(const QXmlStreamReader &)>;

bool streamEntry(const QString &path, const QString &entryName, const TokenHandler &handleToken)
{
    const std::unique_ptr<QFile> file = RegularFile::open(path);
    if (!file)
        return false;
    QuaZip zip(file.get());
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    if (!zip.setCurrentFile(entryName, QuaZip::csSensitive))
        return false;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return false;

    QXmlStreamReader xml;
    qint64 bytesRead = 0;
    qint64 bytesSinceToken = 0;
    int depth = 0;
    while (true) {
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.hasError())
                break;
            bytesSinceToken = 0;
            if (handleToken(xml) == Step::Stop)
                return true;
            if (xml.isStartElement() && ++depth > maximumDepth)
                return false;
            // Fed piece by piece, the reader cannot know the data is over; the root's end is.
            if (xml.isEndElement() && --depth == 0)
                return true;
        }
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return false;
        const QByteArray chunk = entry.read(chunkSize);
        if (chunk.isEmpty())
            return false; // the entry ended (or failed to inflate) before its XML did
        bytesRead += chunk.size();
        bytesSinceToken += chunk.size();
        if (bytesRead > entryByteLimit || bytesSinceToken > tokenByteLimit)
            return false;
        xml.addData(chunk);
    }
}

// Gathers text and says when there is enough of it, without counting characters after
// every token.
class TextGatherer
{
public:
    explicit TextGatherer(qsizetype characterLimit)
        : m_characterLimit(characterLimit)
        , m_nextCheck(characterLimit)
    {
    }

    void append(QStringView text) { m_text.append(text); }
    void append(QChar character) { m_text.append(character); }
    // A character repeated, never more often than the limit could still take.
    void append(QChar character, qsizetype count)
    {
        m_text.append(QString(std::clamp<qsizetype>(count, 1, m_characterLimit + 1), character));
    }
    // Whether nothing has been gathered since the last line break.
    bool endsLine() const { return m_text.isEmpty() || m_text.endsWith(u'\n'); }

    bool hasEnough()
    {
        if (m_text.size() <= m_nextCheck)
            return false;
        const qsizetype count = DocumentText::characterCount(m_text);
        if (count > m_characterLimit)
            return true;
        // Every character takes at least one code unit, so none can be missing before then.
        m_nextCheck = m_text.size() + (m_characterLimit - count);
        return false;
    }

    QString text() const { return m_text; }

private:
    qsizetype m_characterLimit;
    qsizetype m_nextCheck;
    QString m_text;
};

// The part holding the body of a .docx, as its package relationships name it.
QString docxMainPart(const QString &path)
{
    QString target;
    const bool readable = streamEntry(path, QStringLiteral("_rels/.rels"), [&](const QXmlStreamReader &xml) {
        if (xml.isStartElement() && xml.namespaceUri() == relationshipsNamespace
            && xml.name() == u"Relationship"
            && xml.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument")) {
            target = xml.attributes().value(QLatin1String("Target")).toString();
            return Step::Stop;
        }
        return Step::Continue;
    });
    if (!readable || target.isEmpty())
        return QStringLiteral("word/document.xml");
    while (target.startsWith(u'/'))
        target.remove(0, 1);
    return target;
}

}

std::optional<QString> docxText(const QString &path, qsizetype characterLimit)
{
    TextGatherer gatherer(characterLimit);
    int textDepth = 0;     // inside w:t
    int runDepth = 0;      // inside w:r
    int fallbackDepth = 0; // inside mc:Fallback, which repeats what mc:Choice holds
    const bool readable = streamEntry(path, docxMainPart(path), [&](const QXmlStreamReader &xml) {
        const bool isWord = xml.namespaceUri() == wordNamespace || xml.namespaceUri() == strictWordNamespace;
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (fallbackDepth > 0 || (xml.namespaceUri() == compatibilityNamespace && name == u"Fallback")) {
                ++fallbackDepth;
                return Step::Continue;
            }
            if (!isWord)
                return Step::Continue;
            if (name == u"t")
                ++textDepth;
            else if (name == u"r")
                ++runDepth;
            else if (runDepth > 0 && name == u"tab") // a w:tab outside a run is a tab stop
                gatherer.append(u'\t');
            else if (runDepth > 0 && (name == u"br" || name == u"cr"))
                gatherer.append(u'\n');
            else if (runDepth > 0 && name == u"noBreakHyphen")
                gatherer.append(u'\u2011');
            if (gatherer.hasEnough())
                return Step::Stop;
        } else if (xml.isEndElement()) {
            if (fallbackDepth > 0) {
                --fallbackDepth;
                return Step::Continue;
            }
            if (!isWord)
                return Step::Continue;
            if (name == u"t")
                textDepth = std::max(0, textDepth - 1);
            else if (name == u"r")
                runDepth = std::max(0, runDepth - 1);
            else if (name == u"p") {
                gatherer.append(u'\n');
                if (gatherer.hasEnough())
                    return Step::Stop;
            }
        } else if (xml.isCharacters() && textDepth > 0 && fallbackDepth == 0) {
            gatherer.append(xml.text());
            if (gatherer.hasEnough())
                return Step::Stop;
        }
        return Step::Continue;
    });
    if (!readable)
        return std::nullopt;
    return gatherer.text();
}

std::optional<QString> odtText(const QString &path, qsizetype characterLimit)
{
    TextGatherer gatherer(characterLimit);
    int bodyDepth = 0;      // inside office:body
    int paragraphDepth = 0; // inside text:p or text:h
    int skippedDepth = 0;   // inside notes, comments and the record of tracked changes
    const bool readable = streamEntry(path, QStringLiteral("content.xml"), [&](const QXmlStreamReader &xml) {
        const QStringView name = xml.name();
        const bool isText = xml.namespaceUri() == odfTextNamespace;
        const bool isOffice = xml.namespaceUri() == odfOfficeNamespace;
        if (xml.isStartElement()) {
            if (skippedDepth > 0
                || (isText && (name == u"note" || name == u"tracked-changes"))
                || (isOffice && name == u"annotation")) {
                ++skippedDepth;
                return Step::Continue;
            }
            if (isOffice && name == u"body")
                ++bodyDepth;
            if (bodyDepth == 0 || !isText)
                return Step::Continue;
            if (name == u"p" || name == u"h") {
                ++paragraphDepth;
            } else if (paragraphDepth > 0 && name == u"s") {
                bool valid = false;
                const qsizetype count = xml.attributes().value(odfTextNamespace, QLatin1String("c")).toLongLong(&valid);
                gatherer.append(u' ', valid ? count : 1);
            } else if (paragraphDepth > 0 && name == u"tab") {
                gatherer.append(u'\t');
            } else if (paragraphDepth > 0 && name == u"line-break") {
                gatherer.append(u'\n');
            }
            if (gatherer.hasEnough())
                return Step::Stop;
        } else if (xml.isEndElement()) {
            if (skippedDepth > 0) {
                --skippedDepth;
                return Step::Continue;
            }
            if (isOffice && name == u"body")
                bodyDepth = std::max(0, bodyDepth - 1);
            else if (isText && (name == u"p" || name == u"h") && paragraphDepth > 0) {
                --paragraphDepth;
                gatherer.append(u'\n');
                if (gatherer.hasEnough())
                    return Step::Stop;
            }
        } else if (xml.isCharacters() && paragraphDepth > 0 && skippedDepth == 0) {
            // Runs of white space in a paragraph's markup count as one space; spaces meant
            // as such are written as text:s.
            static const QRegularExpression whiteSpace(QStringLiteral("[ \\t\\r\\n]+"));
            QString text = xml.text().toString().replace(whiteSpace, QStringLiteral(" "));
            if (gatherer.endsLine() && text.startsWith(u' '))
                text.remove(0, 1);
            gatherer.append(text);
            if (gatherer.hasEnough())
                return Step::Stop;
        }
        return Step::Continue;
    });
    if (!readable)
        return std::nullopt;
    return gatherer.text();
}

}
