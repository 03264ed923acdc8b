/*
 * Remembers when the first unanswered ping went out and whether that wait was already reported; an
 * answer clears both.
 */
#include "diagnostics/reporter/hang_detector.h"

namespace tavlo {

void HangDetector::pingSent(MonotonicTime now) {
    if (!outstandingSince_) {
        outstandingSince_ = now;
    }
}

void HangDetector::answered() {
    outstandingSince_.reset();
    reported_ = false;
}

bool HangDetector::shouldReportHang(MonotonicTime now) {
    // A wait of exactly the threshold already counts.
    if (!outstandingSince_ || reported_ || now - *outstandingSince_ < threshold_) {
        return false;
    }
    reported_ = true;
    return true;
}

} // namespace tavlo
