#pragma once

#include "foundation/signal.h"

#include <string>

namespace tavlo {

struct Emoji;
struct UsageAnalyticsAction;

// The program's in-process notifications, one typed signal each, named as posted. The composition
// root creates the one hub and hands it to posters and observers. Main thread.
class NotificationHub {
public:
    NotificationHub() = default;
    NotificationHub(const NotificationHub &) = delete;
    NotificationHub &operator=(const NotificationHub &) = delete;

    Signal<const UsageAnalyticsAction &> usageAnalyticsAction;
    Signal<> openSettingsRequested;
    Signal<const Emoji &> customAliasRequested;
    Signal<> applicationReopenRequested;
    Signal<const std::string &> keystrokeTapWasDisabled; // the reason
    Signal<> emojiPickerInteraction;
    Signal<const Emoji &> emojiPickerDidSelect;
    Signal<> usagePickerOpened;
};

} // namespace tavlo
