#include "HalvernApp/Views/Welcome/WelcomeText.h"

#include "HalvernApp/Style/AppFonts.h"

#include <QTextDocument>

namespace WelcomeText {

QString span(const QString &text, const QFont &font, const std::optional<QColor> &colour)
{
    const QString colourStyle = colour ? QStringLiteral("; color:") + colour->name() : QString();
    // One pass over the markers, so a marker inside the text or the family stays as it is.
    return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; font-style:%4%5\">%6</span>")
        .arg(font.family().toHtmlEscaped(), QString::number(qRound(AppFonts::sizeOf(font))),
             QString::number(int(font.weight())), font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"),
             colourStyle, text.toHtmlEscaped());
}

QString plainText(const QString &richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

}
