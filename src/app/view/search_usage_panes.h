#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QWidget;

namespace tavlo {

class AppModel;
class MotionPreference;
class SettingsFlow;
struct DesktopEntry;
struct Emoji;

// The Search and Usage panes as the program shows them: over the composition root's shared stores,
// its search engine and vocabulary, with the application names of the installed desktop entries.
// What lives for the process (the date and number formats, the name cache, the emoji index, the
// customization service reporting with the source "settings") is made once, with the first pane;
// each pane is built afresh whenever the window shows it. Main thread; outlives the window's panes.
class SearchAndUsagePanes {
public:
    struct Inputs {
        AppModel &model;
        // Absent: full motion.
        MotionPreference *motion = nullptr;
        // The installed applications' entries, for their names; absent: none known.
        std::function<const std::vector<DesktopEntry> &()> desktopEntries{};
    };

    explicit SearchAndUsagePanes(Inputs inputs);
    ~SearchAndUsagePanes();
    SearchAndUsagePanes(const SearchAndUsagePanes &) = delete;
    SearchAndUsagePanes &operator=(const SearchAndUsagePanes &) = delete;

    // Gives the settings window its Search and Usage panes.
    void install(SettingsFlow &flow);
    [[nodiscard]] QWidget *makeSearchPane(QWidget *parent);
    [[nodiscard]] QWidget *makeUsagePane(QWidget *parent);

private:
    struct Shared;
    Shared &shared();
    Inputs inputs_;
    std::unique_ptr<Shared> shared_;
};

} // namespace tavlo
