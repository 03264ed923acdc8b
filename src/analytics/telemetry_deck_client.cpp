/*
 * Sends a batch of usage signals as one HTTP POST and reports the outcome through a completion. A
 * send builds the URL from the configured host and the body from the signals, and only when both
 * exist does a request reach the transport. The transport's callback and the returned delivery
 * share a cancellation flag that decides whether the completion still runs. Dropping the delivery
 * counts as cancelling, so a caller has to keep it until the answer arrives.
 */
#include "analytics/telemetry_deck_client.h"

#include <cctype>
#include <vector>

#include "foundation/user_defaults.h"
#include "ports/http_transport.h"

namespace tavlo {
namespace {

// Used for the port after the colon, so refusing empty text also refuses a host with a bare
// trailing colon such as "localhost:".
bool isDigits(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Only characters and length are checked. Leaving out '/', '?', '@' and ':' is what keeps a path,
// a query or credentials from entering the URL through the host setting.
bool isHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

bool isIPv6Literal(std::string_view inside) {
    if (inside.empty()) {
        return false;
    }
    for (const char c : inside) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
            return false;
        }
    }
    return true;
}

bool isLoopback(std::string_view name) {
    return name == "localhost" || name.starts_with("127.") || name == "[::1]";
}

// Empty pieces are dropped: "6.8.0" gives 6, 8, 0 and "6..8" gives 6, 8. Empty text gives no piece
// at all, so callers must check before indexing.
std::vector<std::string> dottedPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('.', start), text.size());
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// A cancelled send must never answer, even when the transport's answer was already on its way.
struct DeliveryState {
    bool cancelled = false;
};

// Shares its state with the transport callback in send, which may outlive this object. A second
// cancel finds request_ empty and does nothing more.
class ClientDelivery final : public UsageAnalyticsSending::Delivery {
public:
    ClientDelivery(std::shared_ptr<DeliveryState> state, std::unique_ptr<HttpRequestHandle> request)
        : state_(std::move(state)), request_(std::move(request)) {}
    ~ClientDelivery() override { cancel(); }
    void cancel() override {
        // Set before the request is cancelled, so a callback that the transport runs from inside
        // cancel is already silenced.
        state_->cancelled = true;
        if (request_) {
            request_->cancel();
            request_.reset();
        }
    }

private:
    std::shared_ptr<DeliveryState> state_;
    std::unique_ptr<HttpRequestHandle> request_;
};

} // namespace

// Both references are kept, so the transport and the defaults must outlive the client.
TelemetryDeckClient::TelemetryDeckClient(HttpTransport &transport, const UserDefaults &defaults)
    : transport_(transport), defaults_(defaults) {}

std::optional<std::string> TelemetryDeckClient::endpointURL(std::string_view host) {
    std::string_view name = host;
    std::string_view rest;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos || !isIPv6Literal(host.substr(1, close - 1))) {
            return std::nullopt;
        }
        // The brackets stay in the name because isLoopback compares against "[::1]".
        name = host.substr(0, close + 1);
        rest = host.substr(close + 1);
    } else {
        const auto colon = host.find(':');
        name = host.substr(0, colon);
        // Without a colon the rest must be set explicitly, since substr with npos as its start
        // would throw.
        rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
        if (!isHostName(name)) {
            return std::nullopt;
        }
    }
    if (!rest.empty() && (!rest.starts_with(':') || !isDigits(rest.substr(1)))) {
        return std::nullopt;
    }
    const std::string scheme = isLoopback(name) ? "http://" : "https://";
    return scheme + std::string(host) + std::string(kPath);
}

OrderedJson TelemetryDeckClient::wirePayload(const UsagePayload &payload) {
    // The copy loses its three nested members so that encodeUsagePayload writes only flat keys;
    // they are then added below as one key per entry.
    auto scalars = payload;
    scalars.features.reset();
    scalars.pickerMetrics.reset();
    scalars.configuration.reset();
    OrderedJson json = encodeUsagePayload(scalars);
    if (payload.features) {
        for (const auto &[feature, count] : *payload.features) {
            json["Tavlo.feature." + std::string(rawValue(feature))] = count;
        }
    }
    if (payload.pickerMetrics) {
        for (const auto &[metric, count] : *payload.pickerMetrics) {
            json["Tavlo.picker." + std::string(rawValue(metric))] = count;
        }
    }
    if (const auto &c = payload.configuration) {
        json["Tavlo.favoritesCountBucket"] = rawValue(c->favoritesCountBucket);
        json["Tavlo.aliasesCountBucket"] = rawValue(c->aliasesCountBucket);
        json["Tavlo.hiddenEmojiCountBucket"] = rawValue(c->hiddenEmojiCountBucket);
        json["Tavlo.excludedAppsCountBucket"] = rawValue(c->excludedAppsCountBucket);
        json["Tavlo.customTriggerEnabled"] = c->customTriggerEnabled;
        json["Tavlo.customSkinToneEnabled"] = c->customSkinToneEnabled;
        json["Tavlo.searchLanguages"] = c->searchLanguages.empty() ? "none" : c->searchLanguages;
        json["Tavlo.emptySearchBehavior"] = rawValue(c->emptySearchBehavior);
        json["Tavlo.theme"] = rawValue(c->theme);
        json["Tavlo.launchAtLoginState"] = rawValue(c->launchAtLoginState);
        json["Tavlo.menuBarVisible"] = c->menuBarVisible;
    }
    // The build number goes out as text here, though "Tavlo.build" stays a number: version "1.4.0"
    // with build 52 gives "52" and "1.4.0 52".
    const auto build = std::to_string(payload.build);
    json["TelemetryDeck.AppInfo.version"] = payload.version;
    json["TelemetryDeck.AppInfo.buildNumber"] = build;
    json["TelemetryDeck.AppInfo.versionAndBuildNumber"] = payload.version + " " + build;
    if (payload.systemVersion) {
        // "6.8.0" gives major "6" and major-minor "6.8"; a lone "6" gives "6" for both, and text
        // without any piece gives empty strings.
        const auto pieces = dottedPieces(*payload.systemVersion);
        std::string majorMinor = pieces.empty() ? std::string() : pieces[0];
        if (pieces.size() > 1) {
            majorMinor += "." + pieces[1];
        }
        json["TelemetryDeck.Device.operatingSystem"] = kOperatingSystem;
        json["TelemetryDeck.Device.systemVersion"] = *payload.systemVersion;
        json["TelemetryDeck.Device.systemMajorVersion"] =
            pieces.empty() ? std::string() : pieces[0];
        json["TelemetryDeck.Device.systemMajorMinorVersion"] = majorMinor;
    }
    return json;
}

std::optional<std::string>
TelemetryDeckClient::requestBody(std::span<const TelemetryDeckSignal> signals) {
    OrderedJson array = OrderedJson::array();
    for (const auto &signal : signals) {
        OrderedJson object = OrderedJson::object();
        object["appID"] = signal.appID;
        object["clientUser"] = signal.clientUser;
        object["type"] = rawValue(signal.type);
        object["isTestMode"] = signal.isTestMode;
        object["payload"] = wirePayload(signal.payload);
        if (signal.floatValue) {
            auto number = jsonNumberValue(*signal.floatValue);
            if (!number) {
                // One unencodable number fails the whole batch, whereas encodeTelemetryDeckSignal
                // merely leaves the value out.
                return std::nullopt;
            }
            object["floatValue"] = std::move(*number);
        }
        array.push_back(std::move(object));
    }
    try {
        return array.dump(-1, ' ', false, OrderedJson::error_handler_t::strict);
    } catch (const OrderedJson::exception &) {
        return std::nullopt; // text that is not valid UTF-8
    }
}

std::unique_ptr<UsageAnalyticsSending::Delivery>
TelemetryDeckClient::send(std::vector<TelemetryDeckSignal> signals, Completion completion) {
    const auto host =
        defaults_.string(kIngestionHostKey).value_or(std::string(kDefaultIngestionHost));
    const auto url = endpointURL(host);
    // requestBody would turn an empty batch into "[]", so emptiness is caught here and answered as
    // a failure.
    const auto body = signals.empty() ? std::nullopt : requestBody(signals);
    if (!url || !body) {
        // This answer comes before send returns, so a caller must be ready for its completion to
        // run while it holds no delivery yet.
        completion(false);
        return nullptr;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Content-Type", std::string(kContentType)},
                       {"User-Agent", std::string(kUserAgent)}};
    request.body = *body;
    request.timeout = kTimeout;
    auto state = std::make_shared<DeliveryState>();
    auto handle = transport_.send(
        std::move(request), [state, completion = std::move(completion)](HttpResult result) {
            if (state->cancelled) {
                return;
            }
            const bool accepted =
                result.response && result.response->status >= 200 && result.response->status <= 299;
            completion(accepted);
        });
    return std::make_unique<ClientDelivery>(std::move(state), std::move(handle));
}

} // namespace tavlo
