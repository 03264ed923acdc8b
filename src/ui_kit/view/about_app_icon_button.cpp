/*
 * Draws the app icon as a clickable key with sounds, and shows the open-source notices in a
 * fixed-size sheet. The button plays its sound on press and release and repaints itself smaller
 * and darker while down. The sheet loads its text once, during construction, and falls back to a
 * fixed message when the file can't be used.
 */
#include "ui_kit/view/about_app_icon_button.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/view/keycap_sound.h"

namespace tavlo {

namespace {

constexpr int kSheetWidth = 620;
constexpr int kSheetHeight = 480;
// Checked before reading, so an oversized file is not loaded into memory.
constexpr qint64 kMaxNoticesBytes = 8 * 1024 * 1024;

} // namespace

AboutAppIconButton::AboutAppIconButton(int size, KeycapSound *sound, QWidget *parent)
    : QAbstractButton(parent), size_(size), sound_(sound) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Tavlo"));
    setAccessibleDescription(QStringLiteral("Image"));
    // Clicking the icon leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Uses pressed and released rather than clicked, so the two sounds follow the key's movement;
    // sliding off the held button counts as a release too. The sound may be null.
    connect(this, &QAbstractButton::pressed, this, [this]() {
        if (sound_) {
            sound_->playKeyDown();
        }
    });
    connect(this, &QAbstractButton::released, this, [this]() {
        if (sound_) {
            sound_->playKeyUp();
        }
    });
}

void AboutAppIconButton::showEvent(QShowEvent *event) {
    if (sound_) {
        // Warmed up when the button appears, ahead of the first press.
        sound_->warmUp();
    }
    QAbstractButton::showEvent(event);
}

void AboutAppIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Created on the first paint and then shared by all buttons of this class.
    static const QIcon icon(QStringLiteral(":/ui_kit/icons/io.orvane.tavlo.svg"));
    const QRectF bounds(rect());
    if (isDown()) {
        // The pressed key: pushed down a little and slightly darker.
        const auto inset = bounds.width() * 0.02;
        // At size 100 the inset is 2: the sides lose 2 each and the top 4, leaving a 96 by 96
        // square that still rests on the bottom edge.
        const auto pressed = bounds.adjusted(inset, inset * 2, -inset, 0).toRect();
        const auto ratio = devicePixelRatioF();
        // Darkened on its own layer, so only the icon's pixels change.
        QImage layer = icon.pixmap(pressed.size(), ratio).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        {
            // The inner scope ends this painter before the layer is drawn below.
            QPainter darken(&layer);
            // SourceAtop keeps the layer's own alpha, so transparent corners stay transparent
            // while black at 40 of 255 darkens the rest by about 16 percent.
            darken.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            darken.fillRect(layer.rect(), QColor(0, 0, 0, 40));
        }
        painter.drawImage(pressed, layer);
    } else {
        icon.paint(&painter, rect());
    }
}

QString AcknowledgementsSheet::loadNotices(const QString &noticesPath) {
    QFile file(noticesPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxNoticesBytes) {
        return QString::fromUtf8(kMissingText);
    }
    const auto bytes = file.readAll();
    auto text = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 come back as replacement characters: the file is not ours.
    if (text.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD")) {
        // The raw bytes are checked too, because a valid file may itself contain the replacement
        // character.
        return QString::fromUtf8(kMissingText);
    }
    return text;
}

AcknowledgementsSheet::AcknowledgementsSheet(const QString &noticesPath, QWidget *parent)
    : QWidget(parent), notices_(loadNotices(noticesPath)),
      done_(new QPushButton(QStringLiteral("Done"))) {
    setFixedSize(kSheetWidth, kSheetHeight);
    setWindowTitle(QStringLiteral("Acknowledgements"));
    // Installed on the sheet, so widgets added to it or its nested layouts become the sheet's
    // children and are deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Acknowledgements"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto *subtitle = new QLabel(QStringLiteral(
        "Tavlo is built with these open-source projects. Thank you to everyone who makes them."));
    subtitle->setWordWrap(true);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(title);
    header->addWidget(subtitle);
    layout->addLayout(header);

    auto *text = new QPlainTextEdit(notices_);
    text->setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and would overwrite
    // these.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scaled from the system's fixed font, so 10 points become 8.5.
    mono.setPointSizeF(mono.pointSizeF() * 0.85);
    text->setFont(mono);
    text->setObjectName(QStringLiteral("notices"));
    // The stretch of 1 gives the notices the height left over by header and footer.
    layout->addWidget(text, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    done_->setDefault(true);
    done_->setAutoDefault(true);
    footer->addWidget(done_);
    layout->addLayout(footer);
    connect(done_, &QPushButton::clicked, this, &QWidget::close);
}

} // namespace tavlo
