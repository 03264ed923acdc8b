/*
 * Builds the pane once and refills it whenever the usage memory or the insertion history changes.
 * The constructor creates the tabs and sections, observes both stores and then refreshes. Changes
 * in the stores go through scheduleRefresh, which posts to the main queue, while a new period and
 * a confirmed reset refresh directly. A refresh updates the figures and the chart in place but
 * replaces both lists. Their row factories read mostUsed_ and apps_ by position, also later when
 * more rows are asked for, so those vectors and the lists on screen have to change together.
 */
#include "settings/usage/view/usage_settings_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "personal/emoji_usage_memory.h"
#include "settings/usage/usage_formats.h"
#include "settings/usage/usage_overview.h"
#include "settings/usage/usage_reset.h"
#include "settings/usage/view/usage_chart_view.h"
#include "settings/usage/view/usage_row_list_view.h"
#include "settings/usage/view/usage_strength_bar.h"
#include "ui_kit/view/emoji_text.h"
#include "ui_kit/view/segmented_tabs.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"
#include "ui_kit/view/settings_style.h"

namespace tavlo {

namespace {

constexpr int kRowPadding = 16;
constexpr int kRowSpacing = 12;
constexpr int kTileSpacing = 28;
constexpr int kIconSide = 28;
constexpr int kStatValuePixels = 26;

// Passes the length along, because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel *secondaryLabel(const QString &text, SettingsTextStyle style, QWidget *parent) {
    return new SettingsLabel(text, style, SettingsLabel::Tone::secondary, parent, false);
}

// Hands the label out through a QPointer, which turns null by itself when a later refresh deletes
// the row, so the accessor for the empty text cannot return a dangling pointer.
QWidget *emptyRow(const QString &text, QWidget *parent, QPointer<QLabel> &label) {
    label = new SettingsLabel(text, SettingsTextStyle::callout, SettingsLabel::Tone::secondary,
                              nullptr);
    return new SettingsRow({}, label, parent);
}

// A usage row: leading content, then the name over a detail line, then the trailing figure and bar.
QWidget *usageRow(QWidget *leading, const QString &name, const QString &detail,
                  const QString &figure, double strength, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowPadding, 0, kRowPadding, 0);
    layout->setSpacing(kRowSpacing);
    for (auto *widget : {leading}) {
        layout->addWidget(widget);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    auto *title =
        new SettingsLabel(name, SettingsTextStyle::body, SettingsLabel::Tone::primary, row, false);
    // Plain text stops a name that contains markup from being rendered as rich text. Ignoring the
    // horizontal size hint keeps a long name from widening the row and pushing out the figure and
    // the bar.
    title->setTextFormat(Qt::PlainText);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    if (!detail.isEmpty()) {
        texts->addWidget(secondaryLabel(detail, SettingsTextStyle::caption, row));
    }
    texts->addStretch();
    layout->addLayout(texts, 1);
    layout->addWidget(secondaryLabel(figure, SettingsTextStyle::callout, row));
    layout->addWidget(new UsageStrengthBar(strength, row));
    // The row gets one accessible name made of its texts in reading order. An empty detail is left
    // out, so no stray comma is spoken.
    QStringList spoken{name};
    if (!detail.isEmpty()) {
        spoken << detail;
    }
    spoken << figure;
    row->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return row;
}

} // namespace

UsageSettingsView::UsageSettingsView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The period switcher leads the pane: the window's header has no place for a pane's control.
    tabs_ = new SegmentedTabs(tr("Period"), this);
    std::vector<SegmentedTabs::Option> options;
    for (const auto period : kAllUsagePeriods) {
        // tr needs a null-terminated string. The temporary std::string provides it and lives until
        // the full expression ends, after tr has returned.
        options.push_back({qs(rawValue(period)), tr(std::string(title(period)).c_str())});
    }
    tabs_->setOptions(options);
    tabs_->setSelection(qs(rawValue(period_)));
    connect(tabs_, &SegmentedTabs::selectionChanged, this, [this](const QString &id) {
        // An id that does not parse as a period is ignored and the current period stays.
        if (const auto period = parseUsagePeriod(id.toStdString())) {
            setPeriod(*period);
        }
    });
    auto *tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(20, 10, 20, 0);
    tabsRow->addStretch();
    tabsRow->addWidget(tabs_);
    tabsRow->addStretch();
    layout->addLayout(tabsRow);

    auto *pane = new SettingsPane(dependencies_.mainQueue);
    buildOverview(*pane);
    buildLists(*pane);
    buildReset(*pane);
    layout->addWidget(makeScrollingSettingsPane(pane, this));

    // The observers ignore the value they receive, since a refresh reads both stores again. They
    // only schedule, so a change that touches several record sets leads to one refresh rather than
    // three.
    const auto post = [this](const auto &) { scheduleRefresh(); };
    usageConnection_ = dependencies_.usageMemory.usageRecords().observe(post);
    choicesConnection_ = dependencies_.usageMemory.choiceRecords().observe(post);
    historyConnection_ = dependencies_.insertionHistory.days().observe(post);
    // refresh writes to the labels, the chart, the groups and the reset button without null
    // checks, so it has to come after the three build calls.
    refresh();
}

UsageSettingsView::~UsageSettingsView() = default;

void UsageSettingsView::buildOverview(SettingsPane &pane) {
    auto *section = new SettingsSection(std::nullopt);
    auto *group = new SettingsGroup;
    auto *content = new QWidget(group);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(kTileSpacing);

    // Builds one figure with its captions. The first two arguments are references to pointers, so
    // the lambda sets the members themselves; detail is a pointer to a pointer so that a tile
    // without a third line can pass null.
    const auto tile = [&](QLabel *&value, QLabel *&label, QLabel **detail) {
        auto *box = new QVBoxLayout;
        box->setSpacing(2);
        value = new QLabel(content);
        auto valueFont = font();
        valueFont.setPixelSize(kStatValuePixels);
        valueFont.setWeight(QFont::DemiBold);
        value->setFont(valueFont);
        box->addWidget(value);
        label = secondaryLabel({}, SettingsTextStyle::callout, content);
        box->addWidget(label);
        if (detail != nullptr) {
            *detail = secondaryLabel({}, SettingsTextStyle::caption, content);
            box->addWidget(*detail);
        }
        box->addStretch();
        row->addLayout(box);
    };
    // This caption never changes, so a local pointer is enough. The caption of the second tile
    // depends on its count and is kept as a member for refresh.
    QLabel *insertedLabel = nullptr;
    tile(insertedValue_, insertedLabel, &comparison_);
    insertedLabel->setText(tr("inserted"));
    tile(differentValue_, differentLabel_, nullptr);
    chart_ = new UsageChartView(dependencies_.insertionHistory, dependencies_.formats, content);
    // The stretch factor gives the chart the width the two tiles leave over.
    row->addWidget(chart_, 1, Qt::AlignTop);
    group->addRow(content);
    section->addWidget(group);
    pane.addSection(section);
}

void UsageSettingsView::buildLists(SettingsPane &pane) {
    auto *mostUsed = new SettingsSection(tr("Most used"));
    // Both groups start empty and are filled by refresh. They are stored as QWidget pointers and
    // cast back without a check there, so they must remain SettingsGroup objects.
    mostUsedGroup_ = new SettingsGroup;
    mostUsed->addWidget(mostUsedGroup_);
    pane.addSection(mostUsed);
    auto *apps = new SettingsSection(tr("Where you use emojis"));
    appsGroup_ = new SettingsGroup;
    apps->addWidget(appsGroup_);
    pane.addSection(apps);
}

void UsageSettingsView::buildReset(SettingsPane &pane) {
    auto *section = new SettingsSection(std::nullopt);
    auto *group = new SettingsGroup;
    resetButton_ = new QPushButton(qs(UsageReset::kButton));
    connect(resetButton_, &QPushButton::clicked, this, [this] { resetUsage(); });
    group->addRow(new SettingsRow({qs(UsageReset::kTitle), qs(UsageReset::kSubtitle), std::nullopt,
                                   TooltipPosition::topCenter, SettingsRowLayout::inlineLayout},
                                  resetButton_, group));
    section->addWidget(group);
    pane.addSection(section);
}

void UsageSettingsView::setPeriod(UsagePeriod period) {
    if (period == period_) {
        return;
    }
    // Stored before the tabs are updated: if setSelection reports a change, the handler comes back
    // here with the same period and stops at the check above instead of refreshing twice.
    period_ = period;
    tabs_->setSelection(qs(rawValue(period)));
    refresh();
}

// Gathers a burst of changes into one refresh: the first sets the flag and posts, the others
// return until refresh clears the flag.
void UsageSettingsView::scheduleRefresh() {
    if (refreshPosted_) {
        return;
    }
    refreshPosted_ = true;
    // The pane may be destroyed between posting and running, which leaves the captured pointer
    // dangling, so the weak reference has to be tested before any member is touched. It expires
    // with the pane because alive_ is the owning reference; do not store further strong copies of
    // it elsewhere.
    dependencies_.mainQueue.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) {
            refresh();
        }
    });
}

void UsageSettingsView::refresh() {
    // Cleared before the stores are read, so a change that arrives during this pass can post
    // another one. A direct call does not cancel a refresh already posted; that one still runs
    // afterwards.
    refreshPosted_ = false;
    // The clock is read once and the same time goes to the figures, the chart and both lists.
    // Separate readings around midnight could place them in different days.
    const auto now = dependencies_.clock.now();
    const auto usage = dependencies_.usageMemory.rankedUsages();
    const auto &history = dependencies_.insertionHistory;
    const auto &formats = dependencies_.formats;

    const auto figures = UsageOverviewFigures::make(period_, usage, history, now);
    insertedValue_->setText(QString::fromStdString(formats.integer(figures.inserted)));
    differentValue_->setText(QString::fromStdString(formats.integer(figures.different)));
    differentLabel_->setText(qs(UsageOverviewFigures::differentLabel(figures.different)));
    // Without a comparison the label is hidden and its text and tooltip are emptied too, so
    // nothing from the previously shown period remains in it.
    comparison_->setVisible(figures.comparison.has_value());
    comparison_->setText(figures.comparison ? QString::fromStdString(*figures.comparison)
                                            : QString());
    comparison_->setToolTip(
        figures.comparisonTooltip ? QString::fromStdString(*figures.comparisonTooltip) : QString());
    chart_->setData(UsageChartData::make(now, period_, history, formats));

    refreshMostUsed(usage, now);
    refreshApps(now);
    resetButton_->setEnabled(UsageReset::canReset(dependencies_.usageMemory, history));
}

void UsageSettingsView::refreshMostUsed(std::span<const EmojiUsageMemory::Usage> usage,
                                        WallTime now) {
    // The old list's factory indexes this vector, so that list must be deleted before control
    // returns to the event loop. Otherwise a click on its button could read past the end of a
    // shorter vector.
    mostUsed_ = UsageMostUsed::items(period_, usage, dependencies_.insertionHistory, now,
                                     dependencies_.emojiByID);
    auto *layout = static_cast<SettingsGroup *>(mostUsedGroup_)->contentLayout();
    // takeAt gives up the layout item but does not delete the widget in it, so both are deleted
    // here. Deleting the old list also clears the QPointer to it, which is how mostUsedList()
    // becomes null when the new list is empty.
    while (auto *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (mostUsed_.empty()) {
        layout->addWidget(emptyRow(qs(UsageMostUsed::emptyText(period_, usage.empty())),
                                   mostUsedGroup_, mostUsedEmpty_));
        return;
    }
    // The first item's count is the measure for every bar. It is captured by value, so rows added
    // later are drawn on the same scale as the first ones.
    const auto topCount = mostUsed_.front().count;
    // The factory runs for the first rows inside this constructor and again on each "Show more".
    // It therefore captures the time by value, which keeps the last-used texts of all rows
    // relative to the same moment, and it leaves out the usage span, which is meant for the length
    // of this call.
    mostUsedList_ = new UsageRowListView(
        mostUsed_.size(),
        [this, topCount, now](std::size_t position, QWidget *parent) -> QWidget * {
            const auto &item = mostUsed_[position];
            const auto &formats = dependencies_.formats;
            auto *leading = new QWidget(parent);
            auto *leadingLayout = new QHBoxLayout(leading);
            leadingLayout->setContentsMargins(0, 0, 0, 0);
            leadingLayout->setSpacing(kRowSpacing);
            auto *rank = secondaryLabel(
                QString::fromStdString(formats.integer(static_cast<std::int64_t>(position) + 1)),
                SettingsTextStyle::callout, leading);
            // A minimum rather than a fixed width: short ranks line up at their right edge, and a
            // longer number can still take more room.
            rank->setMinimumWidth(18);
            rank->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            leadingLayout->addWidget(rank);
            auto *glyph =
                new QLabel(QString::fromStdString(dependencies_.glyph(item.emoji)), leading);
            glyph->setFont(emojiFont(glyph->font(), 22));
            glyph->setFixedWidth(30);
            glyph->setAlignment(Qt::AlignCenter);
            leadingLayout->addWidget(glyph);
            // An item without a last use gets an empty detail, and usageRow then leaves out the
            // second line.
            const auto detail =
                item.lastUsed ? QString::fromStdString(UsageMostUsed::lastUsedText(
                                    *item.lastUsed, now, dependencies_.insertionHistory, formats))
                              : QString();
            return usageRow(leading, QString::fromStdString(item.emoji.label), detail,
                            QString::fromStdString(UsageMostUsed::countText(item.count, formats)),
                            UsageMostUsed::strength(item.count, topCount), parent);
        },
        mostUsedGroup_);
    layout->addWidget(mostUsedList_);
}

void UsageSettingsView::refreshApps(WallTime now) {
    // As with the most-used items, the factory of the old list reads apps_ by position, so
    // replacing the value and deleting that list belong in the same pass.
    apps_ = UsageApps::list(period_, dependencies_.insertionHistory, now, dependencies_.appNames);
    auto *layout = static_cast<SettingsGroup *>(appsGroup_)->contentLayout();
    while (auto *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (apps_.items.empty()) {
        layout->addWidget(emptyRow(qs(UsageApps::emptyText(period_)), appsGroup_, appsEmpty_));
        return;
    }
    appsList_ = new UsageRowListView(
        apps_.items.size(),
        [this](std::size_t position, QWidget *parent) -> QWidget * {
            const auto &item = apps_.items[position];
            // One share feeds both the printed figure and the bar, so the two cannot disagree.
            const auto share = UsageApps::share(item.count, apps_.total);
            auto *icon = new QLabel(parent);
            // Calling an empty std::function would throw, so the lookup is tested first. A missing
            // lookup and a null icon both end at the style's standard icon below.
            auto picture =
                dependencies_.appIcon ? dependencies_.appIcon(item.bundleIdentifier) : QIcon();
            if (picture.isNull()) {
                picture = style()->standardIcon(QStyle::SP_DesktopIcon);
            }
            icon->setPixmap(picture.pixmap(kIconSide, kIconSide));
            icon->setFixedSize(kIconSide, kIconSide);
            return usageRow(
                icon, QString::fromStdString(dependencies_.appNames.name(item.bundleIdentifier)),
                QString::fromStdString(UsageApps::countText(item.count)),
                QString::fromStdString(UsageApps::shareText(share, dependencies_.formats)), share,
                parent);
        },
        appsGroup_);
    layout->addWidget(appsList_);
}

void UsageSettingsView::resetUsage() {
    // A supplied callback replaces the alert completely: its answer is used at once, and a refusal
    // returns without opening the message box.
    if (dependencies_.confirmReset) {
        if (dependencies_.confirmReset(this)) {
            performReset();
        }
        return;
    }
    // One alert at a time. The QPointer clears itself when the closed alert is deleted, which
    // allows the next request.
    if (resetAlert_) {
        return;
    }
    // Window-modal and answered through a signal: a nested event loop here would outlive this
    // pane when the window swaps panes while the alert is up.
    auto *alert = new QMessageBox(QMessageBox::Warning, qs(UsageReset::kAlertTitle),
                                  qs(UsageReset::kAlertMessage), QMessageBox::NoButton, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    auto *reset = alert->addButton(qs(UsageReset::kConfirm), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    // The clicked button is compared instead of the result code, so Cancel or closing the alert by
    // other means resets nothing. Passing this as the context ends the connection if the pane is
    // destroyed first.
    connect(alert, &QMessageBox::finished, this, [this, guarded = QPointer(alert), reset] {
        if (guarded && guarded->clickedButton() == reset) {
            performReset();
        }
    });
    resetAlert_ = alert;
    alert->open();
}

// Refreshes directly, so the pane already shows the emptied stores on return instead of waiting
// for the main queue.
void UsageSettingsView::performReset() {
    UsageReset::reset(dependencies_.usageMemory, dependencies_.insertionHistory);
    refresh();
}

} // namespace tavlo
