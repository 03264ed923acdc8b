#pragma once

#include "foundation/property.h"
#include "settings/settings_services.h"

namespace tavlo::test {

// Tests set `trusted` and read the counts of refreshes and permission requests.
class FakePermissionStatus final : public PermissionStatusProviding {
public:
    [[nodiscard]] const Property<bool> &isAccessibilityTrusted() const override { return trusted; }
    void refresh() override { ++refreshes; }
    void requestPermission() override { ++requests; }

    Property<bool> trusted{true};
    int refreshes = 0;
    int requests = 0;
};

} // namespace tavlo::test
