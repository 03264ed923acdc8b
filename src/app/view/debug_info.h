#pragma once

#include <string>

#include "diagnostics/debug_snapshot_provider.h"

class QWidget;

namespace tavlo {

class AppModel;

// The running program's debug snapshot provider, over the model's services and the desktop's
// facts. Main thread.
[[nodiscard]] DebugSnapshotProvider makeDebugSnapshotProvider(AppModel &model);

// The Markdown debug report as the feedback form attaches it: a snapshot taken now and the debug
// log's events, copied under its lock and rendered without it. Main thread.
[[nodiscard]] std::string debugReport(AppModel &model, bool includesSearchQueries);

// Opens the Debug Info sheet over `parent` (the About pane's "Show Debug Info…"); returns at once.
void openDebugInfo(AppModel &model, QWidget *parent);

} // namespace tavlo
