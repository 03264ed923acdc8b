/*
 * Holds one snapshot with its events for the sheet and renders the report from that pair on
 * request; reading new data or changing the query switch takes back the copied mark.
 */
#include "diagnostics/debug_info_sheet_model.h"

#include "diagnostics/debug_report.h"

namespace tavlo {

std::string DebugInfoSheetModel::reportText() const {
    if (!snapshot_) {
        return {};
    }
    return DebugReport::render(*snapshot_, events_, DebugReportOptions{includesSearchQueries_});
}

void DebugInfoSheetModel::refresh() {
    snapshot_ = sources_.takeSnapshot();
    events_ = sources_.readEvents();
    didCopy_ = false;
}

void DebugInfoSheetModel::setIncludesSearchQueries(bool includes) {
    if (includes != includesSearchQueries_) {
        includesSearchQueries_ = includes;
        didCopy_ = false;
    }
}

std::string DebugInfoSheetModel::copyReport() {
    didCopy_ = true;
    return reportText();
}

void DebugInfoSheetModel::clearDebugLog() {
    sources_.clearLog();
    // Reads again after clearing, so the sheet does not go on showing the old events.
    refresh();
}

} // namespace tavlo
