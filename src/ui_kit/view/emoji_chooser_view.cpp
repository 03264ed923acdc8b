/*
 * Runs an emoji browser on a picker state it owns and fills that state with search results.
 * `buildBrowser` makes the state and the browser as a pair, and `refresh` computes the results for
 * a query and applies them to the state, which the browser draws. Showing, typing and a change in
 * the drawable emoji all lead to `refresh`. A filter on the whole application tracks Alt, since
 * the key goes to whichever widget has the focus.
 */
#include "ui_kit/view/emoji_chooser_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "catalog/emoji_catalog.h"
#include "foundation/user_defaults.h"
#include "personal/skin_tone_preference.h"
#include "picker/emoji_picker_state.h"
#include "picker_ui/view/emoji_search_field.h"
#include "picker_ui/view/expanded_emoji_picker_view.h"

namespace tavlo {

EmojiChooserView::EmojiChooserView(Services services, Inputs inputs, QWidget *parent)
    : QWidget(parent), services_(services), inputs_(std::move(inputs)) {
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout above, because it adds the browser to it, and comes before the observer
    // below, which reads `state_`.
    buildBrowser();
    availabilityConnection_ = services_.catalog.availability().observe(
        [this](const EmojiAvailability &) {
            // A hidden chooser can skip this, as showing it refreshes anyway.
            if (isVisible()) {
                refresh(state_->filterText().value());
            }
        });
    qApp->installEventFilter(this);
}

EmojiChooserView::~EmojiChooserView() { qApp->removeEventFilter(this); }

void EmojiChooserView::buildBrowser() {
    // The old browser draws the old state: it goes first.
    delete browser_;
    browser_ = nullptr;
    // A fresh state for every showing: the chooser starts collapsed, empty, one column.
    state_ = std::make_unique<EmojiPickerState>(services_.mainQueue);
    ExpandedEmojiPickerView::Services browserServices{
        services_.glyphs, services_.motion, services_.mainQueue,
        [this](const Emoji &emoji) {
            // The skin tone is read at each call, so a changed preference counts from the next
            // lookup.
            return services_.catalog.displayUnicode(emoji,
                                                    storedSkinTonePreference(services_.defaults));
        }};
    browser_ = new ExpandedEmojiPickerView(*state_, browserServices, this);
    browser_->setOnSelect([this](const Emoji &emoji) {
        if (inputs_.onSelect) {
            inputs_.onSelect(emoji);
        }
    });
    browser_->setOnSearchQueryChange([this](const std::string &query) { refresh(query); });
    browser_->setOnSearchDismiss([this]() {
        if (inputs_.onDismiss) {
            inputs_.onDismiss();
        }
    });
    browser_->setOnCategoryOffsetChange([](EmojiCategory, double) {});
    browser_->setEmptySearchDescription(inputs_.emptySearchDescription);
    browser_->setDrawsBackground(true);
    layout()->addWidget(browser_);
    browser_->show();
}

void EmojiChooserView::setVisibility(EmojiVisibility visibility) {
    // Only stored: the grid changes at the next `refresh`.
    inputs_.visibility = std::move(visibility);
}

void EmojiChooserView::setExcludedEmojiIDs(std::set<std::string, std::less<>> excluded) {
    inputs_.excludedEmojiIDs = std::move(excluded);
}

void EmojiChooserView::showEvent(QShowEvent *event) {
    // A state that is still collapsed is reused, such as the one the constructor made; an expanded
    // one is replaced together with its browser.
    if (state_->isExpanded().value()) {
        buildBrowser();
    }
    refresh({});
    QWidget::showEvent(event);
    if (auto *field = browser_->searchField()) {
        field->setFocus(Qt::PopupFocusReason);
    }
}

void EmojiChooserView::refresh(const std::string &query) {
    EmojiChooserModel::apply(
        *state_,
        EmojiChooserModel::results(query, inputs_.catalogue, inputs_.search, inputs_.visibility,
                                   services_.catalog.availability().value().supportedStrings,
                                   inputs_.excludedEmojiIDs),
        query);
}

bool EmojiChooserView::eventFilter(QObject *watched, QEvent *event) {
    // Names show while Alt is held, wherever the key lands in this window.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == window()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Releasing Alt counts as not held even if the event still lists Alt as a modifier.
            // Releasing A while Alt stays down keeps the names visible.
            const bool held = key->modifiers().testFlag(Qt::AltModifier) &&
                              !(event->type() == QEvent::KeyRelease && key->key() == Qt::Key_Alt);
            // One key event can pass here for several widgets as it propagates, so only a change
            // is written.
            if (state_->isOptionPressed().value() != held) {
                state_->setOptionPressed(held);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavlo
