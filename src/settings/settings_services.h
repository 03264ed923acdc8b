#pragma once

#include <functional>

#include "foundation/property.h"
#include "foundation/signal.h"
#include "settings/about_update_rows.h"

namespace tavlo {

// The system permission as the General pane shows it: whether access is granted now, a fresh
// reading on request (the answer arrives later through `isAccessibilityTrusted`), and the
// permission guide. Implemented by the application core. Main thread.
class PermissionStatusProviding {
public:
    virtual ~PermissionStatusProviding() = default;
    [[nodiscard]] virtual const Property<bool> &isAccessibilityTrusted() const = 0;
    // Starts a trust poll and an event-tap access probe; never waits.
    virtual void refresh() = 0;
    // Starts the permission guide; a granted permission brings an open settings window forward.
    virtual void requestPermission() = 0;
};

// The update service as the About pane shows it. Implemented by the application core over the
// program's update service. Main thread.
class UpdateStatusProviding {
public:
    virtual ~UpdateStatusProviding() = default;
    [[nodiscard]] virtual AboutUpdateRows::State state() const = 0;
    [[nodiscard]] virtual bool automaticallyDownloadsUpdates() const = 0;
    // Called after any change of the state above.
    [[nodiscard]] virtual Connection observe(std::function<void()> observer) = 0;
    // A check the user asked for; the update driver shows its own answer.
    virtual void checkForUpdates() = 0;
    // Hands the wish to the driver; the state then shows what the driver reports back.
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
};

} // namespace tavlo
