/*
 * Centres a bold heading above a wrapped, muted message; the stretches above and below share the
 * spare height, so the pair stays in the middle as the window grows.
 */
#include "PlaceholderView.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderView::PlaceholderView(const QString &heading, const QString &message, QWidget *parent)
    : QWidget(parent)
{
    auto *title = new QLabel(heading, this);
    QFont titleFont = title->font();
    // The size is relative to the label's own font: 10 points become 16.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    auto *text = new QLabel(message, this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->addStretch();
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(text);
    layout->addStretch();
}
