/*
 * Shows the categories as a row of checkable segments on a rounded track and keeps exactly the
 * segment of `category_` checked, or none while it is empty. A user's toggle reaches a lambda in
 * the constructor, which stores the new category through `setCategory`, letting that uncheck the
 * old segment, and then emits `categoryChosen`. Calling `setCategory` from code changes the
 * segments without emitting that signal. `segments_` runs parallel to `kAllFeedbackCategories`, so
 * an index found in one is used in the other.
 */
#include "feedback/view/feedback_category_picker.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include "ui_kit/view/kit_colors.h"

namespace tavlo {

namespace {

constexpr int kInset = 2;
constexpr qreal kRadius = 7;

// One segment: its title, on a raised face while chosen.
class Segment : public QPushButton {
public:
    Segment(const QString &title, QWidget *parent) : QPushButton(title, parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(24);
        QFont font = this->font();
        font.setPixelSize(13);
        setFont(font);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = KitColors::isDark(*this);
        if (isChecked()) {
            // The half-pixel inset keeps the outline inside the widget, where it is not clipped.
            painter.setPen(QPen(KitColors::primary(dark, 0.1), 0.5));
            painter.setBrush(dark ? QColor(255, 255, 255, 60) : QColor(255, 255, 255));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 1,
                                    kRadius - 1);
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::primary(dark, 0.05));
            painter.drawRoundedRect(QRectF(rect()), kRadius - 1, kRadius - 1);
        }
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(KitColors::accent(*this), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1,
                                    kRadius - 1);
        }
        painter.setPen(palette().color(QPalette::ButtonText));
        QFont font = this->font();
        // Only the painter's font gets heavier. The widget's own font, and with it the size hint,
        // stays the same, so a change of choice does not shift the row.
        font.setWeight(isChecked() ? QFont::Medium : QFont::Normal);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

FeedbackCategoryPicker::FeedbackCategoryPicker(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Category"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(2);
    for (const auto category : kAllFeedbackCategories) {
        const auto name = title(category);
        auto *segment =
            new Segment(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), this);
        layout->addWidget(segment);
        // Must be filled in the order of `kAllFeedbackCategories`, since `setCategory` and
        // `segment` pair the two by index.
        segments_.push_back(segment);
        // Followed on `toggled`, not `clicked`: a screen reader's "Toggle" flips the segment
        // without a click, and must choose the category as a click does.
        connect(segment, &QAbstractButton::toggled, this, [this, category](bool on) {
            // `setChecked` emits `toggled` at once, so `setCategory` re-enters this lambda for
            // each segment it changes. Without this return, unchecking the old segment would count
            // as a user's toggle.
            if (updating_) {
                return;
            }
            if (!on) {
                // The chosen segment stays chosen: there is no way back to no category.
                setCategory(category_);
                return;
            }
            // With Bug chosen and Idea clicked, `setCategory` stores Idea and unchecks Bug, then
            // the signal goes out once. Storing first means a slot finds the picker already in its
            // new state.
            if (category_ != category) {
                setCategory(category);
                Q_EMIT categoryChosen(category);
            }
        });
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 24 for a segment plus the inset above and below gives 28, the height in `sizeHint`.
    setFixedHeight(24 + 2 * kInset);
}

void FeedbackCategoryPicker::setCategory(std::optional<FeedbackCategory> category) {
    category_ = category;
    updating_ = true;
    for (std::size_t index = 0; index < segments_.size(); ++index) {
        // An empty optional equals no category, so passing one unchecks every segment.
        segments_[index]->setChecked(category == kAllFeedbackCategories[index]);
    }
    updating_ = false;
    update();
}

QPushButton *FeedbackCategoryPicker::segment(FeedbackCategory category) const {
    for (std::size_t index = 0; index < segments_.size(); ++index) {
        if (kAllFeedbackCategories[index] == category) {
            return segments_[index];
        }
    }
    // Reached only for a category that has no segment, so callers with such a value must expect
    // null.
    return nullptr;
}

void FeedbackCategoryPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::primary(dark, dark ? 0.1 : 0.06));
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

} // namespace tavlo
