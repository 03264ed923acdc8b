#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "debug_log/debug_log.h"
#include "diagnostics/debug_snapshot.h"

namespace tavlo {

// What the Debug Info sheet shows and does, without the widgets: the last snapshot and the events
// read with it, the include-queries switch, and the "Copied" indicator. The report text is rendered
// from them whenever it is asked for, so the switch changes it without reading the log again.
// Main thread.
class DebugInfoSheetModel {
public:
    struct Sources {
        std::function<DebugSnapshot()> takeSnapshot;
        // The debug log's events, oldest first, copied under its lock.
        std::function<std::vector<DebugEvent>()> readEvents;
        // Empties the debug log and its files; waits until done.
        std::function<void()> clearLog;
    };

    explicit DebugInfoSheetModel(Sources sources) : sources_(std::move(sources)) {}

    // "" until the first refresh.
    [[nodiscard]] std::string reportText() const;
    [[nodiscard]] bool includesSearchQueries() const { return includesSearchQueries_; }
    [[nodiscard]] bool didCopy() const { return didCopy_; }

    void refresh();
    void setIncludesSearchQueries(bool includes);
    // The text to put on the clipboard, exactly as shown; shows "Copied".
    [[nodiscard]] std::string copyReport();
    // Only after the user confirmed.
    void clearDebugLog();

private:
    Sources sources_;
    std::optional<DebugSnapshot> snapshot_;
    std::vector<DebugEvent> events_;
    bool includesSearchQueries_ = false;
    bool didCopy_ = false;
};

} // namespace tavlo
