#include "app/view/debug_info.h"

#include "app/app_model.h"
#include "debug_log/debug_log.h"
#include "debug_log/debug_log_store.h"
#include "diagnostics/debug_snapshot_provider.h"
#include "diagnostics/view/debug_info_sheet.h"

namespace tavlo {

void openDebugInfo(AppModel &model, QWidget *parent) {
    openDebugInfoSheet(
        {[&model] { return model.debugSnapshotProvider().makeSnapshot(WallClock::now()); },
         // Copied under the log's lock; the report renders outside it.
         [&model] { return model.debugLog().snapshot(); },
         // The store drops what it has not written, empties the log and deletes its files.
         [&model] { model.debugLogStore().clear(); }},
        parent);
}

} // namespace tavlo
