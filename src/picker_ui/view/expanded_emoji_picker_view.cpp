/*
 * Scrolls an emoji grid beneath a floating category bar and an optional search field, keeping all
 * of them in step with the shared picker state. Focus requests, category jumps, filter changes and
 * showings end in scrollTo(), which moves the grid through one animation runner and tells the
 * phase tracker when a scroll starts and ends. Movement comes back through
 * scrollOffsetDidChange(), which records the header positions and lets the state choose the
 * highlighted category, except while a jump is in progress. Clicks and Return meet in select(),
 * where an installed handler takes precedence over the controller.
 */
#include "picker_ui/view/expanded_emoji_picker_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <chrono>
#include <cmath>

#include "picker/emoji_picker_controller.h"
#include "picker_ui/category_jump.h"
#include "picker_ui/motion_preference.h"
#include "picker_ui/wheel_scroll_phase_tracker.h"
#include "picker_ui/view/browser_colors.h"
#include "picker_ui/view/emoji_search_field.h"
#include "picker_ui/view/expanded_emoji_category_bar.h"
#include "picker_ui/view/picker_animation_runner.h"

namespace tavlo {

namespace {

constexpr double kCenterAnchor = 0.5;
// A jump puts the category's first row a tenth of the way down the visible area.
constexpr double kJumpAnchor = 0.1;
constexpr double kFocusScrollSeconds = 0.1;
constexpr int kSearchFieldHeight = 28;
constexpr int kSearchFieldSidePadding = 12;
constexpr int kSearchFieldTopPadding = 12;
constexpr int kSearchFieldBottomPadding = 8;

} // namespace

ExpandedEmojiPickerView::ExpandedEmojiPickerView(EmojiPickerState &state,
                                                 EmojiPickerController &controller,
                                                 Services services, QWidget *parent)
    : ExpandedEmojiPickerView(state, &controller, std::move(services), parent) {}

ExpandedEmojiPickerView::ExpandedEmojiPickerView(EmojiPickerState &state, Services services,
                                                 QWidget *parent)
    : ExpandedEmojiPickerView(state, nullptr, std::move(services), parent) {}

// The public constructors both end here; a null controller marks a browser used outside the
// picker. The order matters: the grid must exist before setOnSecondaryClick() and the connections
// use it, and the runner and phase tracker before a wheel signal can reach them.
ExpandedEmojiPickerView::ExpandedEmojiPickerView(EmojiPickerState &state,
                                                 EmojiPickerController *controller,
                                                 Services services, QWidget *parent)
    : QWidget(parent), state_(state), controller_(controller), services_(std::move(services)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Emoji browser"));

    grid_ = new ExpandedEmojiGridView(state_, interaction_, services_.glyphs,
                                      services_.displayText, this);
    grid_->setOnClick([this](const EmojiPickerState::Cell &, const Emoji &emoji) {
        select(emoji);
    });
    // An empty handler installs the default one, so the grid has a secondary click action from the
    // start.
    setOnSecondaryClick({});
    categoryBar_ = new ExpandedEmojiCategoryBar(state_, services_.glyphs, services_.motion,
                                                services_.mainQueue,
                                                [this](EmojiCategory c) { jumpToCategory(c); },
                                                this);
    scrollRunner_ = new PickerAnimationRunner(this);
    phaseTracker_ = std::make_unique<WheelScrollPhaseTracker>(
        services_.mainQueue,
        [this](ScrollPhase phase) { interaction_.scrollPhaseDidChange(phase, state_); });

    connect(grid_, &ExpandedEmojiGridView::wheelMoved, this, [this] {
        // The user's wheel wins over a running programmatic scroll.
        scrollRunner_->stop();
        phaseTracker_->wheelMoved();
    });
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { scrollOffsetDidChange(); });
    scrollRequestConnection_ = state_.focusScrollRequest().observe(
        [this](const auto &request) { followFocusScrollRequest(request); });
    filterConnection_ = state_.filterText().observe([this](const auto &) { filterTextDidChange(); });
    // A change of sections can move the headers while the scroll bar keeps its value, so
    // valueChanged alone would leave the recorded positions out of date.
    sectionsConnection_ = state_.expandedSections().observe([this](const auto &) {
        scrollOffsetDidChange();
    });
    // Sized last, because a resize leads to layoutChildren(), which uses the grid and the bar
    // without checking them for null.
    resize(sizeHint());
}

ExpandedEmojiPickerView::~ExpandedEmojiPickerView() {
    // The grid and the bar refer to members of this view (the interaction state, the runners):
    // they go while those still exist, not after them with the other children.
    scrollRunner_->stop();
    // Deleting a child widget also removes it from its parent, so QWidget's destructor does not
    // delete it a second time. The search field may be null, which delete accepts.
    delete searchField_;
    delete categoryBar_;
    delete grid_;
}

// The field is built once, on the first non-empty handler. Later calls only swap the handler,
// which the field's callback looks up at each edit, and an empty handler hides the field through
// layoutChildren() without deleting it.
void ExpandedEmojiPickerView::setOnSearchQueryChange(
    std::function<void(const std::string &)> handler) {
    onSearchQueryChange_ = std::move(handler);
    if (!onSearchQueryChange_ || searchField_) {
        layoutChildren();
        return;
    }
    searchField_ = new EmojiSearchField(this);
    searchField_->setOnQueryChange([this](const QString &query) {
        if (onSearchQueryChange_) {
            onSearchQueryChange_(query.toStdString());
        }
    });
    searchField_->setOnNavigationKey([this](NavigationKey key) { return handleNavigationKey(key); });
    searchField_->setOnEscapeWhenEmpty([this] {
        if (onSearchDismiss_) {
            onSearchDismiss_();
        }
    });
    layoutChildren();
}

QSize ExpandedEmojiPickerView::sizeHint() const { return {kWidth, 350}; }

bool ExpandedEmojiPickerView::reducesMotion() const { return services_.motion.reducesMotion(); }

ScrollPhase ExpandedEmojiPickerView::scrollPhase() const { return phaseTracker_->phase(); }

void ExpandedEmojiPickerView::setOnSecondaryClick(ExpandedEmojiGridView::CellHandler handler) {
    if (!handler) {
        // The controller is checked at click time, so this default does nothing in a browser built
        // without one.
        handler = [this](const EmojiPickerState::Cell &cell, const Emoji &) {
            if (controller_) {
                controller_->openEmojiMenu(cell, false);
            }
        };
    }
    grid_->setOnSecondaryClick(std::move(handler));
}

void ExpandedEmojiPickerView::setEmptySearchDescription(const QString &text) {
    grid_->setEmptySearchDescription(text);
}

void ExpandedEmojiPickerView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    update();
}

// The handler replaces insertion altogether: when it is set, the controller is not called as well.
// With neither of them, the choice has no effect.
void ExpandedEmojiPickerView::select(const Emoji &emoji) {
    if (onSelect_) {
        onSelect_(emoji);
        return;
    }
    if (controller_) {
        controller_->insert(emoji, state_.isShiftPressed().value(), false, [] {});
    }
}

bool ExpandedEmojiPickerView::handleNavigationKey(NavigationKey key) {
    switch (key) {
    case NavigationKey::leftArrow:
        state_.moveFocus(-1);
        return true;
    case NavigationKey::rightArrow:
        state_.moveFocus(1);
        return true;
    case NavigationKey::downArrow:
        state_.moveFocusVertically(1);
        return true;
    case NavigationKey::upArrow:
        state_.moveFocusVertically(-1);
        return true;
    case NavigationKey::enter:
    case NavigationKey::returnKey:
        if (const auto emoji = state_.focusedEmoji()) {
            select(*emoji);
        }
        return true;
    case NavigationKey::escape:
        return false;
    }
    return false;
}

void ExpandedEmojiPickerView::followFocusScrollRequest(
    const std::optional<EmojiPickerState::Cell> &request) {
    if (!request) {
        return;
    }
    interaction_.suspendPointerFocus();
    scrollToCell(*request, kCenterAnchor,
                 reducesMotion() ? PickerAnimation::instant()
                                 : PickerAnimation::easeOut(kFocusScrollSeconds));
}

void ExpandedEmojiPickerView::jumpToCategory(EmojiCategory category) {
    // Measured from the category highlighted before the jump, so it is read ahead of
    // state_.jumpToCategory().
    const auto response = categoryJumpResponseSeconds(state_.highlightedCategory().value(),
                                                      category);
    interaction_.suspendPointerFocus();
    // Set before the scroll starts; otherwise scrollOffsetDidChange() would highlight each
    // category the grid passes on its way to the target.
    interaction_.categoryJumpInProgress = category;
    state_.jumpToCategory(category);
    const auto focused = state_.focusedCell().value();
    if (!focused) {
        return;
    }
    const bool reduce = reducesMotion();
    scrollToCell(*focused, kJumpAnchor,
                 reduce ? PickerAnimation::instant() : PickerAnimation::springOf(response, 1.0));
    // The wait covers the spring and a settling margin: a response of 0.4 s gives 400 ms plus the
    // margin. With reduced motion it is zero, but the flag is still cleared by a queued task and
    // not within this call.
    const auto wait =
        reduce ? std::chrono::milliseconds{0}
               : std::chrono::milliseconds{static_cast<long long>(std::lround(response * 1000))} +
                     kCategoryJumpSettleMargin;
    // A later jump replaces the task; the check on the category keeps an earlier one harmless too.
    jumpSettleTask_ = services_.mainQueue.postAfter(wait, [this, category] {
        // If the scroll phase is not idle when the task runs, the flag stays set and highlight
        // updates remain held back.
        if (interaction_.categoryJumpInProgress == category &&
            interaction_.scrollPhase == ScrollPhase::idle) {
            interaction_.categoryJumpInProgress.reset();
        }
    });
}

void ExpandedEmojiPickerView::scrollToCell(const EmojiPickerState::Cell &cell, double anchor,
                                           const PickerAnimation &animation) {
    const auto rect = grid_->cellRect(cell);
    // A cell the grid has no rectangle for is skipped before scrollTo(), so a scroll already
    // running goes on undisturbed.
    if (!rect) {
        return;
    }
    scrollTo(grid_->gridLayout().scrollOffset(*rect, anchor, grid_->viewport()->height()),
             animation);
}

// Every programmatic scroll passes through here, so at most one animation drives the grid at a
// time.
void ExpandedEmojiPickerView::scrollTo(double offset, const PickerAnimation &animation) {
    // Stopping drops the old animation's finish callback, so its end is not reported to the phase
    // tracker by itself; the branches below report the new state.
    scrollRunner_->stop();
    const double from = grid_->scrollOffset();
    // Distances under half a pixel are not worth animating: going from 200 to 200.3 is set
    // directly. The end is reported here too, which closes the phase of an animated scroll that
    // was just interrupted.
    if (animation.kind == PickerAnimation::Kind::instant || std::abs(offset - from) < 0.5) {
        phaseTracker_->animatedScrollEnded();
        grid_->setScrollOffset(offset);
        return;
    }
    phaseTracker_->animatedScrollStarted();
    // Start and target are captured by value, so each frame is computed from fixed ends: from 100
    // to 300, a progress of 0.25 gives 150.
    scrollRunner_->start(
        animation, [this, from, offset](double p) { grid_->setScrollOffset(from + (offset - from) * p); },
        [this] { phaseTracker_->animatedScrollEnded(); });
}

void ExpandedEmojiPickerView::scrollOffsetDidChange() {
    // Built afresh on each pass, so a category that no longer has a header drops out of the
    // recorded offsets.
    std::map<EmojiCategory, double> offsets;
    for (const auto &[category, top] : grid_->categoryHeaderTops()) {
        offsets[category] = top;
        // Compared with the previous pass, so a header that has not moved is not reported again.
        // The old map must stay in place until the loop ends.
        if (onCategoryOffsetChange_ && interaction_.offsets[category] != top) {
            onCategoryOffsetChange_(category, top);
        }
    }
    interaction_.offsets = std::move(offsets);
    if (!interaction_.categoryJumpInProgress) {
        state_.updateHighlightedCategory(interaction_.offsets);
    }
}

void ExpandedEmojiPickerView::filterTextDidChange() {
    // Positions recorded for the old results must not be compared with those of the new ones.
    interaction_.offsets.clear();
    if (!state_.expandedSections().value().empty()) {
        scrollTo(0, PickerAnimation::instant());
    }
}

// Layout comes first because scrolling to a cell depends on the viewport's height. The focused
// cell is read after the query reset, since the owner's handler may change the state.
void ExpandedEmojiPickerView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    layoutChildren();
    // A previous showing's query never survives into a new one.
    if (searchField_ && onSearchQueryChange_) {
        // The handler is also called directly, so the owner hears of the reset whether or not the
        // field reports setQuery() as an edit.
        searchField_->setQuery(QString());
        onSearchQueryChange_(std::string());
    }
    if (const auto focused = state_.focusedCell().value()) {
        scrollToCell(*focused, kCenterAnchor, PickerAnimation::instant());
    }
    // Called explicitly because the scroll bar emits nothing when its value stays the same, and
    // the state still needs the header positions for this showing.
    scrollOffsetDidChange();
}

void ExpandedEmojiPickerView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ExpandedEmojiPickerView::layoutChildren() {
    auto gridTop = 0;
    if (searchField_) {
        searchField_->setVisible(static_cast<bool>(onSearchQueryChange_));
    }
    if (searchField_ && onSearchQueryChange_) {
        searchField_->setGeometry(kSearchFieldSidePadding, kSearchFieldTopPadding,
                                  width() - 2 * kSearchFieldSidePadding, kSearchFieldHeight);
        // 12 + 28 + 8 = 48, so at the default 308 by 350 the field is 284 wide and the grid keeps
        // 302 of the height. Without a field the grid starts at 0.
        gridTop = kSearchFieldTopPadding + kSearchFieldHeight + kSearchFieldBottomPadding;
    }
    grid_->setGeometry(0, gridTop, width(), height() - gridTop);
    categoryBar_->resize(categoryBar_->sizeHint());
    categoryBar_->placeCapsule(QPoint(width() / 2, height() - kCategoryBarInset));
    // The bar overlaps the grid, and a search field created later would be stacked above it, so it
    // is raised after each layout.
    categoryBar_->raise();
}

void ExpandedEmojiPickerView::paintEvent(QPaintEvent *) {
    if (!drawsBackground_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, BrowserColors::materialFill(BrowserColors::isDark(*this)));
}

} // namespace tavlo
