/*
 * Stacks a step's content over its button row and binds the keyboard to the primary button.
 * ContentArea takes all the spare height and places the content itself, without a layout, so it
 * watches the content for layout requests and places it again. A mouse click and the Return and
 * Enter shortcuts all end in the primary button's clicked signal, which runs the step's action.
 */
#include "HalvernApp/Views/Welcome/StepFrame.h"

#include "HalvernApp/Views/Welcome/StepButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Holds the content at most 480 wide, at its height for that width, centred in all the
// room it is given.
class ContentArea : public QWidget
{
public:
    explicit ContentArea(QWidget *content)
        : m_content(content)
    {
        content->setParent(this);
        content->installEventFilter(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // The content grew or shrank: place it again.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_content && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        // The event is passed on, since the content still has to handle its own layout request.
        return false;
    }

    QSize sizeHint() const override
    {
        const int width = std::min(StepFrame::contentWidth, m_content->sizeHint().width());
        return {width, heightFor(width)};
    }
    // Lets the frame become smaller than the content wants; place then cuts the content's height
    // to the room there is.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        // In an area of 640 by 400, content 300 high for its width is placed at 80, 50 and is 480
        // wide.
        const int width = std::min(StepFrame::contentWidth, this->width());
        const int height = std::min(heightFor(width), this->height());
        m_content->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    }

    int heightFor(int width) const
    {
        // Wrapped text grows taller as it gets narrower, so its height has to be asked for at the
        // width it will really have.
        return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    }

    QWidget *m_content;
};

}

StepFrame::StepFrame(std::function<void()> back, const QString &primary, std::function<void()> primaryAction,
                     QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_primary(new StepButton(primary, StepButton::Look::prominent))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(new ContentArea(content), 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(28, 0, 28, 24);
    // An empty function counts as false, and m_back then stays null. The stretch below keeps the
    // primary button at the right either way.
    if (back) {
        m_back = new StepButton(QStringLiteral("Back"), StepButton::Look::plain);
        connect(m_back, &QAbstractButton::clicked, this, [back = std::move(back)] { back(); });
        buttons->addWidget(m_back);
    }
    buttons->addStretch(1);
    buttons->addWidget(m_primary);
    layout->addLayout(buttons);
    connect(m_primary, &QAbstractButton::clicked, this, [action = std::move(primaryAction)] { action(); });

    // Return and Enter press the primary button anywhere in the window.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt treats the main Return key and the keypad's Enter as different keys, so each needs
        // its own shortcut.
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_primary->isEnabled())
                m_primary->click();
        });
        m_keys.append(shortcut);
    }
}

void StepFrame::setKeysEnabled(bool enabled)
{
    // Two enabled shortcuts for the same key in one window are ambiguous to Qt, and neither would
    // fire, so only one frame at a time may keep its keys on.
    for (QShortcut *key : std::as_const(m_keys))
        key->setEnabled(enabled);
}

void StepFrame::setPrimaryDisabled(bool disabled)
{
    m_primary->setEnabled(!disabled);
}

void StepFrame::setPrimaryTitle(const QString &title)
{
    m_primary->setText(title);
    m_primary->updateGeometry();
}
