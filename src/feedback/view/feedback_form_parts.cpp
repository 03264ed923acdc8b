/*
 * Provides the form's palette, fonts and custom-painted controls. `FeedbackSection` puts a heading
 * over some content, `FeedbackCard` stacks rows with dividers between them, and `FeedbackRow`
 * arranges texts and a control within one row. Widgets handed to these containers are reparented,
 * so they then live and die with the container. The switch and the button keep Qt's own state and
 * input handling and replace only the painting, reading the checked, pressed, focus and enabled
 * state on each paint.
 */
#include "feedback/view/feedback_form_parts.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr int kCardRadius = 10;
constexpr int kRowHorizontalPadding = 14;
constexpr int kRowVerticalPadding = 10;
constexpr int kInlineSpacing = 32;
constexpr int kStackedSpacing = 10;

// A one-pixel line that starts at the rows' left padding, in line with their text, and runs to the
// card's right edge.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(kRowHorizontalPadding, 0, 0, 0),
                         KitColors::primary(KitColors::isDark(*this), 0.08));
    }
};

} // namespace

// Each `setColor` call without a group sets the active, inactive and disabled groups alike, so
// disabled widgets get no dimmer colour from here; `FeedbackButton` fades itself when disabled.
// Roles not set keep the values of a default QPalette, as the tooltip roles do in the light case.
QPalette feedbackPalette(bool dark) {
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(28, 32, 40));
        palette.setColor(QPalette::WindowText, QColor(236, 236, 236));
        palette.setColor(QPalette::Base, QColor(22, 24, 28));
        palette.setColor(QPalette::AlternateBase, QColor(33, 39, 49));
        palette.setColor(QPalette::Text, QColor(236, 236, 236));
        palette.setColor(QPalette::Button, QColor(52, 58, 68));
        palette.setColor(QPalette::ButtonText, QColor(236, 236, 236));
        palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 90));
        palette.setColor(QPalette::ToolTipBase, QColor(44, 44, 48));
        palette.setColor(QPalette::ToolTipText, QColor(236, 236, 236));
    } else {
        palette.setColor(QPalette::Window, QColor(240, 240, 242));
        palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
        palette.setColor(QPalette::Base, QColor(255, 255, 255));
        palette.setColor(QPalette::AlternateBase, QColor(255, 255, 255));
        palette.setColor(QPalette::Text, QColor(20, 20, 20));
        palette.setColor(QPalette::Button, QColor(255, 255, 255));
        palette.setColor(QPalette::ButtonText, QColor(20, 20, 20));
        palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 80));
    }
    palette.setColor(QPalette::Highlight, QColor(10, 122, 255));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    return palette;
}

void setFeedbackFont(QWidget &widget, int pixelSize, QFont::Weight weight) {
    // Starts from the widget's current font, so the family and other traits survive and only size
    // and weight change.
    QFont font = widget.font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget.setFont(font);
}

FeedbackCard::FeedbackCard(QWidget *parent) : QFrame(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

// `rows_` holds dividers as well as rows, in layout order: after adding A, B and C it is A,
// divider, B, divider, C. `setRowVisible` relies on the entry just before a row being its divider.
void FeedbackCard::addRow(QWidget *row) {
    if (!rows_.empty()) {
        auto *divider = new Divider(this);
        layout_->addWidget(divider);
        rows_.push_back(divider);
    }
    row->setParent(this);
    layout_->addWidget(row);
    rows_.push_back(row);
    // `setParent` hides a widget, so a row has to be shown again explicitly.
    row->show();
}

void FeedbackCard::setRowVisible(QWidget *row, bool visible) {
    const auto found = std::find(rows_.begin(), rows_.end(), row);
    // A widget that is not in this card is left untouched.
    if (found == rows_.end()) {
        return;
    }
    row->setVisible(visible);
    // The first row has no divider, and stepping back from `begin()` would be out of range. In A,
    // divider, B, hiding B at index 2 also hides index 1.
    if (found != rows_.begin()) {
        (*(found - 1))->setVisible(visible);
    }
}

// Deletes the row widgets themselves, not just their places in the layout, so pointers to old rows
// must not be used afterwards.
void FeedbackCard::clearRows() {
    for (auto *row : rows_) {
        layout_->removeWidget(row);
        row->hide();
        // Deletion waits for the event loop, so a row's own signal handler may lead here without
        // the row being destroyed beneath it. Until then the row is out of the layout and hidden,
        // so it leaves no trace on screen.
        row->deleteLater();
    }
    rows_.clear();
}

void FeedbackCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it from being
    // clipped at the edges.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, kCardRadius, kCardRadius);
    painter.fillPath(path, dark ? QColor(255, 255, 255, 13) : KitColors::controlFace(false));
    painter.setPen(QPen(KitColors::primary(dark, dark ? 0.1 : 0.08), 1));
    painter.drawPath(path);
}

// `content` must not be null, and the section takes ownership of it.
FeedbackSection::FeedbackSection(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *heading = new QLabel(title, this);
    setFeedbackFont(*heading, 13, QFont::DemiBold);
    heading->setContentsMargins(8, 0, 8, 0);
    heading->setAccessibleName(title);
    layout->addWidget(heading);
    content->setParent(this);
    layout->addWidget(content);
}

FeedbackRow::FeedbackRow(const QString &title, const QString &subtitle, QWidget *control,
                         Layout layout, QWidget *parent)
    : QWidget(parent) {
    // The cast gives both branches of the conditional a common type, as the two layout classes do
    // not convert to each other.
    QBoxLayout *box = layout == Layout::stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                                : new QHBoxLayout(this);
    box->setContentsMargins(kRowHorizontalPadding, kRowVerticalPadding, kRowHorizontalPadding,
                            kRowVerticalPadding);
    box->setSpacing(layout == Layout::stacked ? kStackedSpacing : kInlineSpacing);
    if (!title.isEmpty() || !subtitle.isEmpty()) {
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        if (!title.isEmpty()) {
            auto *heading = new QLabel(title, this);
            setFeedbackFont(*heading, 13);
            texts->addWidget(heading);
        }
        // Created even when only a title is given, so that `setSubtitle` can fill it in later. A
        // row with neither text has no label, and `subtitle_` stays null.
        subtitle_ = new QLabel(this);
        subtitle_->setWordWrap(true);
        subtitle_->setTextFormat(Qt::RichText);
        subtitle_->setProperty("feedbackSecondary", true);
        setFeedbackFont(*subtitle_, 11);
        texts->addWidget(subtitle_);
        setSubtitle(subtitle);
        box->addLayout(texts, 1);
    }
    if (control != nullptr) {
        control->setParent(this);
        // Added without an alignment, the control may fill the space it is given. Beside texts it
        // keeps its own height and is centred against them, while the texts' stretch of 1 takes
        // the spare width.
        if (layout == Layout::stacked || (title.isEmpty() && subtitle.isEmpty())) {
            box->addWidget(control);
        } else {
            box->addWidget(control, 0, Qt::AlignVCenter);
        }
    }
}

// Does nothing on a row built without title and subtitle, because there is no label to fill.
void FeedbackRow::setSubtitle(const QString &subtitle) {
    if (subtitle_ == nullptr) {
        return;
    }
    // Two asterisks around a phrase make it bold, as in the settings rows.
    auto html = subtitle.toHtmlEscaped();
    // Escaping came first, so the bold tags added here are the only markup in the label and
    // characters such as angle brackets stay text. With markers at 4 and 9, `mid(6, 3)` takes the
    // three characters between them. Each pass uses up one pair, so the search can restart from
    // the beginning; a marker without a partner ends the loop and stays visible.
    for (int open = html.indexOf(QStringLiteral("**")); open >= 0;
         open = html.indexOf(QStringLiteral("**"))) {
        const int close = html.indexOf(QStringLiteral("**"), open + 2);
        if (close < 0) {
            break;
        }
        html = html.left(open) + QStringLiteral("<b>") + html.mid(open + 2, close - open - 2) +
               QStringLiteral("</b>") + html.mid(close + 2);
    }
    subtitle_->setText(html);
    // Screen readers get the original text without escapes, tags or asterisk pairs, including an
    // unpaired one.
    subtitle_->setAccessibleName(QString(subtitle).remove(QStringLiteral("**")));
    // Hiding the empty label also frees its line and the spacing above it.
    subtitle_->setVisible(!subtitle.isEmpty());
    QPalette palette = subtitle_->palette();
    // The shade is picked from the appearance at the moment of this call.
    palette.setColor(QPalette::WindowText, KitColors::secondaryText(KitColors::isDark(*this)));
    subtitle_->setPalette(palette);
}

FeedbackSwitch::FeedbackSwitch(const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
}

void FeedbackSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    // At 38 by 22 the track is 36 by 20 with a radius of 10, and the knob is 16 wide. Its left
    // edge is at 1 + 2 = 3 when off and at 37 - 2 - 16 = 19 when on, which leaves a gap of 2 on
    // either side.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const auto radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? KitColors::accent(*this) : KitColors::primary(dark, 0.12));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(255, 255, 255));
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(KitColors::accent(*this), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1,
                                radius + 1);
    }
}

FeedbackButton::FeedbackButton(const QString &title, Style style, QWidget *parent)
    : QPushButton(title, parent), style_(style) {
    setFeedbackFont(*this, 13, style == Style::prominent ? QFont::Medium : QFont::Normal);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The title is drawn as written, so an ampersand in it ("Attach & Send") is text, not a
    // mnemonic: screen readers read it whole, and Alt with the next key does not press the button.
    if (title.contains(QLatin1Char('&'))) {
        setAccessibleName(title);
        setShortcut(QKeySequence());
    }
}

QSize FeedbackButton::sizeHint() const {
    // Centred text gets 14 on each side, with 80 as the least width: a 100-wide title gives 128,
    // while a 40-wide one gives 80 instead of 68.
    const auto width = fontMetrics().horizontalAdvance(text()) + 28;
    return {std::max(width, 80), 30};
}

void FeedbackButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor face;
    QColor text;
    if (style_ == Style::prominent) {
        face = KitColors::accent(*this);
        text = QColor(255, 255, 255);
        if (isDown()) {
            face = face.darker(115);
        }
    } else {
        face = dark ? QColor(255, 255, 255, 38) : QColor(255, 255, 255);
        text = palette().color(QPalette::ButtonText);
        if (isDown()) {
            face = dark ? QColor(255, 255, 255, 60) : QColor(228, 228, 230);
        }
    }
    // The face's alpha is multiplied rather than replaced, because the dark bordered face is
    // already translucent: 38 of 255 is about 0.15, and times 0.6 about 0.09. Setting 0.6 outright
    // would make it more opaque than when enabled. The text colour is simply set to 0.45.
    if (!isEnabled()) {
        face.setAlphaF(face.alphaF() * (style_ == Style::prominent ? 0.45F : 0.6F));
        text.setAlphaF(0.45F);
    }
    painter.setPen(style_ == Style::bordered ? QPen(KitColors::primary(dark, 0.15), 1) : Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(shape, 7, 7);
    if (hasFocus() && isEnabled()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(KitColors::accent(*this), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    painter.setPen(text);
    // `this->` is needed because the local colour `text` hides the method of that name.
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}

} // namespace tavlo
