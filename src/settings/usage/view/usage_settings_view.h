#pragma once

#include <functional>
#include <string>

#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"
#include "personal/insertion_history.h"
#include "settings/usage/usage_apps.h"
#include "settings/usage/usage_most_used.h"
#include "settings/usage/view/usage_row_list_view.h"

class QPushButton;

namespace tavlo {

class Clock;
class EmojiUsageMemory;
class MainQueue;
class SegmentedTabs;
class SettingsPane;
class SettingsSection;
class UsageChartView;
class UsageFormats;
class UserDefaults;

// The Usage pane: the period switcher over four sections (the overview with its chart, the
// most-used emoji, the applications, the reset). It keeps only the chosen period ("All Time"
// whenever it is built); every figure is computed again from the usage memory and the insertion
// history, once per turn of the main queue however many changes arrive, so an insertion or a reset
// shows at once. Main thread.
class UsageSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        EmojiUsageMemory &usageMemory;
        InsertionHistory &insertionHistory;
        const Clock &clock;
        MainQueue &mainQueue;
        UserDefaults &userDefaults; // "skinTone"
        const UsageFormats &formats;
        UsageMostUsed::EmojiLookup emojiByID;
        // The text to draw for an emoji in the user's skin tone; empty when it cannot be drawn.
        std::function<std::string(const Emoji &)> glyph;
        ApplicationNameCache &appNames;
        // An application's icon by bundle identifier (a generic one when unknown).
        std::function<QIcon(const std::string &bundleIdentifier)> appIcon;
        // Asks before a reset; absent: the confirmation alert.
        std::function<bool(QWidget *parent)> confirmReset;
    };

    explicit UsageSettingsView(Dependencies dependencies, QWidget *parent = nullptr);
    ~UsageSettingsView() override;

    [[nodiscard]] UsagePeriod period() const { return period_; }
    void setPeriod(UsagePeriod period);
    // Computes everything again now (also what a posted refresh does).
    void refresh();

    [[nodiscard]] SegmentedTabs *periodTabs() const { return tabs_; }
    [[nodiscard]] UsageChartView *chart() const { return chart_; }
    [[nodiscard]] QLabel *insertedValue() const { return insertedValue_; }
    [[nodiscard]] QLabel *differentValue() const { return differentValue_; }
    [[nodiscard]] QLabel *differentLabel() const { return differentLabel_; }
    [[nodiscard]] QLabel *comparisonLabel() const { return comparison_; }
    // Null while the list is empty.
    [[nodiscard]] UsageRowListView *mostUsedList() const { return mostUsedList_; }
    [[nodiscard]] UsageRowListView *appsList() const { return appsList_; }
    [[nodiscard]] QLabel *mostUsedEmptyLabel() const { return mostUsedEmpty_; }
    [[nodiscard]] QLabel *appsEmptyLabel() const { return appsEmpty_; }
    [[nodiscard]] QPushButton *resetButton() const { return resetButton_; }
    // The reset confirmation while it is shown.
    [[nodiscard]] QMessageBox *resetAlert() const { return resetAlert_; }
    [[nodiscard]] const std::vector<UsageEmojiCount> &mostUsedItems() const { return mostUsed_; }
    [[nodiscard]] const UsageApps::List &appItems() const { return apps_; }

private:
    void buildOverview(SettingsPane &pane);
    void buildLists(SettingsPane &pane);
    void buildReset(SettingsPane &pane);
    void scheduleRefresh();
    void refreshMostUsed(std::span<const EmojiUsageMemory::Usage> usage, WallTime now);
    void refreshApps(WallTime now);
    void resetUsage();
    void performReset();

    Dependencies dependencies_;
    UsagePeriod period_ = UsagePeriod::allTime;
    SegmentedTabs *tabs_ = nullptr;
    QLabel *insertedValue_ = nullptr;
    QLabel *comparison_ = nullptr;
    QLabel *differentValue_ = nullptr;
    QLabel *differentLabel_ = nullptr;
    UsageChartView *chart_ = nullptr;
    QWidget *mostUsedGroup_ = nullptr;
    QWidget *appsGroup_ = nullptr;
    QPointer<UsageRowListView> mostUsedList_;
    QPointer<UsageRowListView> appsList_;
    QPointer<QLabel> mostUsedEmpty_;
    QPointer<QLabel> appsEmpty_;
    QPointer<QMessageBox> resetAlert_;
    QPushButton *resetButton_ = nullptr;
    std::vector<UsageEmojiCount> mostUsed_;
    UsageApps::List apps_;
    bool refreshPosted_ = false;
    Connection usageConnection_;
    Connection choicesConnection_;
    Connection historyConnection_;
    // Posted refreshes hold this weakly and do nothing once the pane is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
