/*
 * Opens one file in its own window, with a bold line of name and size above content chosen by the
 * file's kind. Text and the icon page with its Open button are built at once; pictures and PDF
 * pages are decoded in a coroutine and added to m_content when they arrive. A failed decode
 * changes m_kind to other and falls back to the icon page. Each path ends in finishLoading, which
 * fits the window and emits loaded. Closing or destroying the panel sets the flag in m_request,
 * which the decoding work shares.
 */
#include "HalvernApp/Views/PreviewPanel.h"

#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Previews/PictureDecoding.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernApp/Previews/Thumbs.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/SymbolLabel.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr int pdfPagesShown = 3;

// Gives a label with the image at the screen's ratio, shrunk to fit room but not enlarged. At
// ratio 2 a 2000 by 1000 image measures 1000 by 500; in a room of 800 by 600 it is scaled to 1600
// by 800 pixels and shows at 800 by 400.
QLabel *pictureLabel(const QImage &image, QSize room, qreal ratio)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    const QSize logical = (QSizeF(pixmap.size()) / ratio).toSize();
    if (logical.width() > room.width() || logical.height() > room.height()) {
        pixmap = pixmap.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    label->setPixmap(pixmap);
    return label;
}

}

PreviewPanel::PreviewPanel(const QString &path, FileActions &actions, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_path(path)
    , m_kind(kindOf(path))
    , m_actions(actions)
{
    const QFileInfo info(path);
    setWindowTitle(info.fileName());
    // Closing only hides the window; the object lives on until it is deleted by its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QLabel(DisplayFormat::joined({info.fileName(), info.exists() ? DisplayFormat::byteSize(info.size()) : QString()}));
    header->setContentsMargins(12, 8, 12, 8);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_content, 1);

    switch (m_kind) {
    case Kind::picture: showPicture(); break;
    case Kind::pdf: showPdf(); break;
    case Kind::text: showText(); break;
    case Kind::other: showOther(); break;
    }
}

PreviewPanel::~PreviewPanel()
{
    m_request->store(true);
}

PreviewPanel::Kind PreviewPanel::kindOf(const QString &path)
{
    // Folders and missing paths stop here, before the type tests.
    if (!QFileInfo(path).isFile())
        return Kind::other;
    if (PictureDecoding::isPhotoType(path))
        return Kind::picture;
    if (PictureDecoding::isPdf(path))
        return Kind::pdf;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // inherits also takes in types derived from plain text, such as source code.
    if (type.inherits(QStringLiteral("text/plain")))
        return Kind::text;
    return Kind::other;
}

QSize PreviewPanel::screenRoom() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1280, 800);
    // 85 percent of the free screen area: 1280 by 800 gives 1088 by 680.
    return available * 0.85;
}

void PreviewPanel::finishLoading()
{
    // Text and other files get here inside the constructor, before a caller can connect to loaded;
    // m_loaded still records it.
    m_loaded = true;
    adjustSize();
    emit loaded();
}

void PreviewPanel::showPicture()
{
    const QSize room = screenRoom();
    const qreal ratio = Thumbs::screenScale();
    // Device pixels along the longer side: a room of 1088 by 680 at ratio 2 asks for 2176.
    const int maxPixel = int(std::max(room.width(), room.height()) * ratio);
    auto *placeholder = new SymbolLabel(QStringLiteral("photo"), 48,
                                        [](const QPalette &colours) { return AppPalette::tertiaryText(colours); });
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setMinimumSize(320, 240);
    m_content->addWidget(placeholder);

    auto request = [](QPointer<PreviewPanel> self, QString path, int maxPixel, QSize room, qreal ratio,
                      PreviewRequestToken token, QLabel *placeholder) -> QCoro::Task<> {
        const std::optional<QImage> image = co_await ThumbnailCache::shared().load(path, maxPixel, token);
        // The placeholder is a child of the panel, so this test must come before the delete: if
        // the panel is gone, so is the placeholder.
        if (!self)
            co_return;
        delete placeholder;
        if (!image) {
            self->m_kind = Kind::other;
            self->showOther();
            co_return;
        }
        self->m_content->addWidget(pictureLabel(*image, room, ratio));
        self->finishLoading();
    };
    request(QPointer<PreviewPanel>(this), m_path, maxPixel, room, ratio, m_request, placeholder);
}

void PreviewPanel::showPdf()
{
    const qreal ratio = Thumbs::screenScale();
    const QSize room = screenRoom();
    const int pageWidth = std::min(760, room.width() - 40);
    auto *scroller = new QScrollArea;
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    auto *pages = new QWidget;
    auto *column = new QVBoxLayout(pages);
    column->setSpacing(12);
    column->setContentsMargins(20, 20, 20, 20);
    scroller->setWidget(pages);
    // With a room of 1088 by 680 the page width is 760, and the scroller asks for at least 820 by
    // 680, as 1.35 times 760 is 1026.
    scroller->setMinimumSize(pageWidth + 60, std::min(room.height(), int(pageWidth * 1.35)));
    m_content->addWidget(scroller);

    const int maxPixel = int(pageWidth * 1.42 * ratio);
    auto request = [](QPointer<PreviewPanel> self, QString path, int maxPixel, int pageWidth, qreal ratio,
                      PreviewRequestToken token, QScrollArea *scroller, QVBoxLayout *column) -> QCoro::Task<> {
        // Rendering runs on the decoding pool and touches no widget; its values are captured by
        // copy because the panel may be gone by then. The flag is read once, at the start, so a
        // render under way runs to its end.
        QFuture<QList<QImage>> rendering = QtConcurrent::run(&PictureDecoding::pool(), [path, maxPixel, token] {
            return token->load() ? QList<QImage>() : PictureDecoding::pdfPages(path, maxPixel, pdfPagesShown);
        });
        const QList<QImage> rendered = co_await rendering;
        if (!self)
            co_return;
        if (rendered.isEmpty()) {
            self->m_kind = Kind::other;
            // This also deletes the page widget and its column inside the scroller.
            delete scroller;
            self->showOther();
            co_return;
        }
        for (const QImage &page : rendered)
            column->addWidget(pictureLabel(page, QSize(pageWidth, pageWidth * 2), ratio), 0, Qt::AlignHCenter);
        column->addStretch();
        self->finishLoading();
    };
    request(QPointer<PreviewPanel>(this), m_path, maxPixel, pageWidth, ratio, m_request, scroller, column);
}

void PreviewPanel::showText()
{
    QFile file(m_path);
    QByteArray start;
    // A file that cannot be opened shows as empty text; a large one is cut at textLimit bytes.
    if (file.open(QIODevice::ReadOnly))
        start = file.read(textLimit);
    auto *text = new QPlainTextEdit;
    text->setReadOnly(true);
    text->setUndoRedoEnabled(false);
    QFont monospace(QStringLiteral("DejaVu Sans Mono"));
    monospace.setStyleHint(QFont::Monospace);
    text->setFont(monospace);
    text->setPlainText(QString::fromUtf8(start));
    text->setMinimumSize(640, 480);
    m_content->addWidget(text);
    finishLoading();
}

void PreviewPanel::showOther()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(12);
    const qreal ratio = Thumbs::screenScale();
    auto *icon = new QLabel;
    QPixmap pixmap = QPixmap::fromImage(Thumbs::iconImage(m_path, int(96 * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    icon->setPixmap(pixmap);
    icon->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QFileInfo(m_path).fileName());
    name->setAlignment(Qt::AlignCenter);
    auto *open = new QPushButton(QStringLiteral("Open"));
    open->setEnabled(QFileInfo::exists(m_path));
    connect(open, &QPushButton::clicked, this, [this] { m_actions.open(m_path); });
    column->addStretch();
    column->addWidget(icon);
    column->addWidget(name);
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch();
    box->setMinimumSize(360, 300);
    m_content->addWidget(box);
    finishLoading();
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    // A focused child gets keys first, so Space on the focused Open button presses it and does not
    // close the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewPanel::closeEvent(QCloseEvent *event)
{
    m_request->store(true);
    QWidget::closeEvent(event);
    emit closed();
}
