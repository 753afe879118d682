#pragma once

// A one-page PDF whose text layer holds the given text, wrapped on a letter page.

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

inline QByteArray textPdf(const QString &text)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
        QPainter painter(&writer);
        painter.setFont(QFont("DejaVu Sans", 12));
        painter.drawText(QRectF(40, 40, 520, 700), Qt::TextWordWrap, text);
    }
    return pdf.data();
}
