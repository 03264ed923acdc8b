#pragma once

#include "foundation/property.h"

namespace tavlo {

// The user's two privacy choices as the privacy controls show and change them: consent to crash
// and error reports and consent to usage analytics. The consent store implements it; setting a
// flag stores it and starts or stops what depends on it. Main thread.
class TelemetryConsentEditing {
public:
    virtual ~TelemetryConsentEditing() = default;
    [[nodiscard]] virtual const Property<bool> &isDiagnosticDataEnabled() const = 0;
    [[nodiscard]] virtual const Property<bool> &isUsageAnalyticsEnabled() const = 0;
    virtual void setDiagnosticDataEnabled(bool enabled) = 0;
    virtual void setUsageAnalyticsEnabled(bool enabled) = 0;
};

} // namespace tavlo
