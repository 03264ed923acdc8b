#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analytics/usage_analytics_sending.h"
#include "foundation/json.h"

namespace tavlo {

class HttpTransport;
class UserDefaults;

// Posts a batch of signals to the analytics ingestion service as one JSON array at "/v2/" of the
// ingestion host, and answers true only for an HTTP status from 200 to 299. Every other outcome
// (no endpoint, an unencodable signal, a network failure, a timeout, another status) is false; a
// cancelled send never answers. The response body is never read. Main thread.
//
// The host comes from the user defaults at every send, so a changed setting applies to the next
// batch. It is a host name or address with an optional port and nothing else, so a setting can
// never add a path, a query or credentials. The scheme is https, except for a loopback host (the
// tests' local servers), which cannot present a certificate.
class TelemetryDeckClient final : public UsageAnalyticsSending {
public:
    static constexpr std::string_view kIngestionHostKey = "usageAnalytics.ingestionHost";
    static constexpr std::string_view kDefaultIngestionHost = "nom.telemetrydeck.com";
    static constexpr std::string_view kPath = "/v2/";
    // The whole exchange is bounded: the transport has one limit, the whole transfer's.
    static constexpr auto kTimeout = std::chrono::seconds{15};
    static constexpr std::string_view kUserAgent = "Tavlo";
    static constexpr std::string_view kContentType = "application/json; charset=utf-8";
    // The operating system named in every payload that carries a system version.
    static constexpr std::string_view kOperatingSystem = "Linux";

    TelemetryDeckClient(HttpTransport &transport, const UserDefaults &defaults);
    TelemetryDeckClient(const TelemetryDeckClient &) = delete;
    TelemetryDeckClient &operator=(const TelemetryDeckClient &) = delete;

    [[nodiscard]] std::unique_ptr<Delivery> send(std::vector<TelemetryDeckSignal> signals,
                                                 Completion completion) override;

    // "https://<host>/v2/", or nothing for a host that is empty or holds anything beyond a name or
    // address and a port.
    [[nodiscard]] static std::optional<std::string> endpointURL(std::string_view host);
    // The request body: a compact JSON array with one wire object per signal, in order; nothing
    // when a signal cannot be encoded (a float value that is not finite).
    [[nodiscard]] static std::optional<std::string>
    requestBody(std::span<const TelemetryDeckSignal> signals);
    // The flat payload the service reads: the stored scalar keys, one key per feature and picker
    // counter, the configuration's keys, and the service's standard version and system keys.
    [[nodiscard]] static OrderedJson wirePayload(const UsagePayload &payload);

private:
    HttpTransport &transport_;
    const UserDefaults &defaults_;
};

} // namespace tavlo
