/*
 * Stacks an optional header label and the widgets callers append in one vertical layout. The
 * constructor alone creates the header, before any `addWidget` call, so it stays on top; without a
 * title `titleLabel` returns null.
 */
#include "ui_kit/view/settings_section.h"

#include "ui_kit/view/settings_label.h"

namespace tavlo {

namespace {

constexpr int kTitleInset = 8;

} // namespace

SettingsSection::SettingsSection(std::optional<QString> title, QWidget *parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kSpacing);
    // Tests whether a title was given, not whether it has text: an empty string still makes a
    // label.
    if (title) {
        title_ = new SettingsLabel(*title, SettingsTextStyle::callout,
                                   SettingsLabel::Tone::secondary, this, false);
        auto font = title_->font();
        font.setWeight(QFont::Medium);
        title_->setFont(font);
        title_->setContentsMargins(kTitleInset, 0, kTitleInset, 0);
        title_->setAccessibleDescription(QStringLiteral("heading"));
        layout_->addWidget(title_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsSection::addWidget(QWidget *widget) { layout_->addWidget(widget); }

} // namespace tavlo
