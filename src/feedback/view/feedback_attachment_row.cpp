/*
 * Shows one attachment as a thumbnail, its file name above its metadata, and a remove button. The
 * button is a child widget placed by the layout; the rest is painted in paintEvent, which takes
 * the button's position as the limit for the text. decodeThumbnail turns file bytes into a square
 * image without touching the row's state, and setThumbnail stores the result and asks for a
 * repaint.
 */
#include "feedback/view/feedback_attachment_row.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr int kHorizontalPadding = 16;
constexpr int kSpacing = 12;
constexpr int kThumbnailRadius = 6;

// The round grey "remove" mark.
QIcon removeIcon(bool dark) {
    // 36 pixels at ratio 2 make 18 by 18 logical units, the icon size the button uses. The drawing
    // below is in those units: the circle runs from 1 to 17 and the cross from 6 to 12, both
    // centred on 9.
    QPixmap pixmap(QSize(36, 36));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::secondaryText(dark));
    painter.drawEllipse(QRectF(1, 1, 16, 16));
    painter.setPen(
        QPen(dark ? QColor(30, 30, 30) : QColor(255, 255, 255), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6, 6), QPointF(12, 12));
    painter.drawLine(QPointF(12, 6), QPointF(6, 12));
    return QIcon(pixmap);
}

} // namespace

FeedbackAttachmentRow::FeedbackAttachmentRow(const FeedbackAttachment &attachment, QString metadata,
                                             std::function<void()> remove, QWidget *parent)
    : QWidget(parent), filename_(QString::fromStdString(attachment.filename)),
      metadata_(std::move(metadata)), remove_(new QToolButton(this)) {
    setFixedHeight(56);
    remove_->setAutoRaise(true);
    remove_->setIcon(removeIcon(KitColors::isDark(*this)));
    remove_->setIconSize(QSize(18, 18));
    remove_->setToolTip(QStringLiteral("Remove"));
    // Names the file as well, so that a screen reader can tell the buttons of several rows apart.
    remove_->setAccessibleName(QStringLiteral("Remove ") + filename_);
    remove_->setCursor(Qt::PointingHandCursor);
    // remove must hold a callable, since calling an empty std::function throws.
    connect(remove_, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
    // Pushes the button to the right edge and leaves the space before it to paintEvent.
    layout->addStretch(1);
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
    setAccessibleName(filename_);
}

void FeedbackAttachmentRow::setThumbnail(const QImage &image) {
    thumbnail_ = image;
    // Set for a null image as well: paintEvent then knows that decoding is over and draws a
    // picture symbol instead of the bare square.
    decoded_ = true;
    update();
}

QImage FeedbackAttachmentRow::decodeThumbnail(const std::vector<std::uint8_t> &data, qreal scale) {
    const QByteArray bytes(reinterpret_cast<const char *>(data.data()),
                           static_cast<qsizetype>(data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    // The buffer is not opened here; QImageReader opens it for reading.
    QImageReader reader(&buffer);
    const auto full = reader.size();
    // In device pixels, so the thumbnail stays sharp on a scaled display.
    const int side = static_cast<int>(kThumbnailSize * scale);
    if (full.isValid() && !full.isEmpty()) {
        // Decoded straight at the size shown where the format allows it: fills the square.
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // Still needed when the reader could not tell the size beforehand and delivered the image in
    // full.
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts the middle out of the longer side. With side 80, a 400 by 200 picture has become 160 by
    // 80, and the cut starts at x = 40.
    image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    // Brings the logical size back to kThumbnailSize.
    image.setDevicePixelRatio(scale);
    return image;
}

void FeedbackAttachmentRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    const QRectF square(kHorizontalPadding, (height() - kThumbnailSize) / 2.0, kThumbnailSize,
                        kThumbnailSize);
    QPainterPath clip;
    clip.addRoundedRect(square, kThumbnailRadius, kThumbnailRadius);
    painter.save();
    painter.setClipPath(clip);
    if (!thumbnail_.isNull()) {
        painter.drawImage(square, thumbnail_);
    } else {
        painter.fillRect(square, KitColors::primary(dark, 0.06));
        // The plain fill alone means the thumbnail has not arrived yet.
        if (decoded_) {
            const auto symbol =
                QIcon::fromTheme(QStringLiteral("image-x-generic")).pixmap(QSize(20, 20));
            if (!symbol.isNull()) {
                // 10 is half the symbol's size, which centres it.
                painter.drawPixmap(square.center() - QPointF(10, 10), symbol);
            } else {
                // A small picture frame with a hill, when the icon theme has none.
                painter.setPen(QPen(KitColors::secondaryText(dark), 1.4));
                // Takes 18 off the width and 22 off the height, so the frame is wider than tall.
                const QRectF frame = square.adjusted(9, 11, -9, -11);
                painter.drawRoundedRect(frame, 2, 2);
                painter.drawLine(frame.bottomLeft() + QPointF(2, -2),
                                 frame.center() + QPointF(0, 2));
                painter.drawLine(frame.center() + QPointF(0, 2),
                                 frame.bottomRight() + QPointF(-2, -2));
            }
        }
    }
    // Lifts the clip before the outline is drawn: the pen straddles the path, so its outer half
    // would be cut off, and the text would vanish altogether.
    painter.restore();
    painter.setPen(QPen(KitColors::primary(dark, 0.08), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);

    const int textLeft = kHorizontalPadding + kThumbnailSize + kSpacing;
    const int textRight = remove_->geometry().left() - kSpacing;
    // A very narrow row would otherwise give a negative width.
    const int textWidth = std::max(0, textRight - textLeft);
    QFont nameFont = font();
    nameFont.setPixelSize(13);
    QFont detailFont = font();
    detailFont.setPixelSize(12);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    // Both lines and the gap of 2 are centred as one block: heights of 16 and 15 make 33, so in a
    // row of 56 the text starts at 11.
    const int block = nameMetrics.height() + 2 + detailMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(nameFont);
    painter.setPen(palette().color(QPalette::WindowText));
    // Shortened in the middle, so the start of the name and its extension stay readable.
    painter.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(filename_, Qt::ElideMiddle, textWidth));
    painter.setFont(detailFont);
    painter.setPen(KitColors::secondaryText(dark));
    painter.drawText(
        QRect(textLeft, top + nameMetrics.height() + 2, textWidth, detailMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        detailMetrics.elidedText(metadata_, Qt::ElideRight, textWidth));
}

} // namespace tavlo
