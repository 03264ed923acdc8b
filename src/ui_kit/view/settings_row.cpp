/*
 * Builds a settings row from optional labels and an optional control. The constructor picks the
 * arrangement once: the control alone, the labels above it, or the labels beside it. Later calls
 * only replace the text of labels that already exist. The info icon after the title draws no
 * tooltip itself; it finds the enclosing pane through its parents and tells it when the pointer
 * enters and leaves.
 */
#include "ui_kit/view/settings_row.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/tooltip_view.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr int kIconSide = 16;
// The gap between the labels and the control when they sit side by side; the next constant is the
// gap when the control is below.
constexpr int kInlineSpacing = 32;
constexpr int kStackedSpacing = 16;
constexpr int kLabelSpacing = 4;

// The "i" in a filled circle; hovering it asks the pane for the tooltip.
class InfoIcon final : public QWidget {
public:
    InfoIcon(QString text, TooltipPosition position, QWidget *parent)
        : QWidget(parent), text_(std::move(text)), position_(position) {
        setFixedSize(kIconSide, kIconSide);
        setAccessibleName(QStringLiteral("More information"));
        // The bubble appears only on hover, so a screen reader gets its text from here.
        setAccessibleDescription(text_);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(secondaryTextColor(palette()));
        // A 13-pixel circle centred in the 16-pixel square: 1.5 + 13 + 1.5.
        painter.drawEllipse(QRectF(1.5, 1.5, kIconSide - 3, kIconSide - 3));
        // The letter takes the window's background colour, so it looks cut out of the circle.
        painter.setPen(palette().color(QPalette::Window));
        // The this-> is needed: within its own initializer the plain name already means the new
        // variable.
        auto font = settingsFont(this->font(), SettingsTextStyle::caption);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, kIconSide, kIconSide), Qt::AlignCenter, QStringLiteral("i"));
    }
    void enterEvent(QEnterEvent *) override {
        if (auto *pane = enclosingPane()) {
            pane->hoverTooltip(this, text_, position_);
        }
    }
    void leaveEvent(QEvent *) override {
        if (auto *pane = enclosingPane()) {
            pane->leaveTooltip(this);
        }
    }

private:
    // Looked up at each event rather than stored, because a row may be built first and put into a
    // pane later. The nearest pane wins; outside a pane the result is null and hovering does
    // nothing.
    [[nodiscard]] SettingsPane *enclosingPane() const {
        for (auto *ancestor = parentWidget(); ancestor != nullptr;
             ancestor = ancestor->parentWidget()) {
            if (auto *pane = qobject_cast<SettingsPane *>(ancestor)) {
                return pane;
            }
        }
        return nullptr;
    }

    QString text_;
    TooltipPosition position_;
};

} // namespace

SettingsRow::SettingsRow(Labels labels, QWidget *content, QWidget *parent)
    : QWidget(parent), labels_(std::move(labels)), content_(content) {
    // Wrapping subtitles make the row's height depend on its width.
    auto policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(0);
    // Without a title and a subtitle the control fills the row inside the padding, and the chosen
    // layout and the tooltip play no part.
    if (!labels_.title && !labels_.subtitle) {
        if (content_ != nullptr) {
            content_->setParent(this);
            outer->addWidget(content_);
        }
        return;
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(kLabelSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    if (labels_.title) {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        title_ = new QLabel(*labels_.title, this);
        // Markup in a title is shown as typed instead of being interpreted.
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(settingsFont(font(), SettingsTextStyle::body));
        line->addWidget(title_);
        // The icon sits on the title's line, so a tooltip needs a title to appear.
        if (labels_.tooltip) {
            infoIcon_ = new InfoIcon(*labels_.tooltip, labels_.tooltipPosition, this);
            line->addWidget(infoIcon_);
        }
        // Takes up the spare width, which keeps the icon right next to the title.
        line->addStretch(1);
        column->addLayout(line);
    }
    if (labels_.subtitle) {
        subtitle_ = new SettingsLabel(*labels_.subtitle, SettingsTextStyle::callout,
                                      SettingsLabel::Tone::secondary, this);
        column->addWidget(subtitle_);
    }

    // Stacked, the control keeps its own size policy and can use the full width, unlike beside the
    // labels, where it is fixed.
    if (labels_.layout == SettingsRowLayout::stackedLayout) {
        outer->setSpacing(kStackedSpacing);
        outer->addLayout(column);
        if (content_ != nullptr) {
            content_->setParent(this);
            outer->addWidget(content_);
        }
        return;
    }
    auto *line = new QHBoxLayout;
    line->setSpacing(kInlineSpacing);
    line->addLayout(column, 1);
    if (content_ != nullptr) {
        content_->setParent(this);
        // The control keeps its own size; the labels take the rest and wrap.
        content_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(content_, 0, Qt::AlignVCenter);
    }
    outer->addLayout(line);
}

void SettingsRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Beside a control, the layout does not give a wrapping subtitle the height its lines need.
    if (subtitle_ != nullptr && labels_.layout == SettingsRowLayout::inlineLayout) {
        const int needed = subtitle_->heightForWidth(subtitle_->width());
        // Setting a minimum height triggers another layout pass, so it is done only on a change.
        // If the text needs 36 and the minimum is 18, it becomes 36; the next pass at the same
        // width finds them equal and stops. In a wider row the needed height falls and the minimum
        // follows it down. A label without a height for its width reports -1 and is left alone.
        if (needed > 0 && subtitle_->minimumHeight() != needed) {
            subtitle_->setMinimumHeight(needed);
        }
    }
}

void SettingsRow::setSubtitle(const QString &subtitle) {
    // A row built without a subtitle stays without one; the call is then ignored.
    if (subtitle_ != nullptr) {
        subtitle_->setText(subtitle);
    }
}

void SettingsRow::setTitle(const QString &title) {
    // As with the subtitle, no label is created here if the row was built without a title.
    if (title_ != nullptr) {
        title_->setText(title);
    }
}

} // namespace tavlo
