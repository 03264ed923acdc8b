#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlo {

// One HTTP request. Only https URLs are sent by the real transport, except to loopback addresses
// (the tests' local servers).
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{30'000};
    // Responses larger than this are cut off and reported as failed.
    std::size_t maxResponseBytes = 4 * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Why a request produced no response.
enum class HttpFailure { invalidURL, insecureURL, timedOut, cancelled, tooLarge, network };

struct HttpResult {
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    // A short, non-sensitive description for the debug log.
    std::string reason;
};

// A request in flight; dropping or cancelling it stops it, and then its completion never runs.
class HttpRequestHandle {
public:
    virtual ~HttpRequestHandle() = default;
    virtual void cancel() = 0;
};

// Sends HTTP requests without cookies, caches or stored credentials. Main thread: `send` returns at
// once and `completion` runs later on the main thread, exactly once unless the request is cancelled.
class HttpTransport {
public:
    using Completion = std::function<void(HttpResult)>;
    virtual ~HttpTransport() = default;
    [[nodiscard]] virtual std::unique_ptr<HttpRequestHandle> send(HttpRequest request,
                                                                  Completion completion) = 0;
};

} // namespace tavlo
