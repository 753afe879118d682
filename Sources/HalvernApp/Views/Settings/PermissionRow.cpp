/*
 * Lays out the symbol, the wrapping text and the button on one line, and runs the caller's
 * callback when the button is clicked.
 */
#include "HalvernApp/Views/Settings/PermissionRow.h"

#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/Controls/StandardColors.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PermissionRow::PermissionRow(const QString &text, std::function<void()> show, QWidget *parent)
    : QWidget(parent)
    , m_text(new ToneLabel(text, ToneLabel::Tone::warning))
    , m_button(new QPushButton(QStringLiteral("Show in File Manager")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new QLabel;
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 16,
                                      standardColor(StandardColor::orange), devicePixelRatioF()));
    m_text->setWordWrap(true);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    // The callback is moved into the connection, so it lives until the button or this row goes. It
    // must hold a callable: calling an empty std::function throws.
    connect(m_button, &QPushButton::clicked, this, [show = std::move(show)] { show(); });
}

QString PermissionRow::text() const
{
    return m_text->text();
}
