#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ports/http_transport.h"

namespace tavlo {

// An HTTP transport that sends nothing: it keeps every request, and the test answers each one by
// its index (a status, or a failure such as a timeout). A cancelled request is never answered, as
// the port promises; `answerDespiteCancel` plays the race in which the answer was already on its
// way when the request was cancelled.
class FakeHttpTransport final : public HttpTransport {
public:
    struct Exchange {
        HttpRequest request;
        Completion completion;
        bool cancelled = false;
        bool answered = false;
    };

    [[nodiscard]] std::unique_ptr<HttpRequestHandle> send(HttpRequest request,
                                                          Completion completion) override {
        auto exchange = std::make_shared<Exchange>();
        exchange->request = std::move(request);
        exchange->completion = std::move(completion);
        exchanges_.push_back(exchange);
        return std::make_unique<Handle>(exchange);
    }

    [[nodiscard]] std::size_t requestCount() const { return exchanges_.size(); }
    [[nodiscard]] const HttpRequest &request(std::size_t index) const {
        return exchanges_.at(index)->request;
    }
    [[nodiscard]] const HttpRequest &lastRequest() const { return exchanges_.back()->request; }
    [[nodiscard]] bool isCancelled(std::size_t index) const {
        return exchanges_.at(index)->cancelled;
    }
    // Requests neither answered nor cancelled.
    [[nodiscard]] std::size_t openCount() const {
        std::size_t open = 0;
        for (const auto &exchange : exchanges_) {
            open += !exchange->cancelled && !exchange->answered ? 1 : 0;
        }
        return open;
    }

    void respond(std::size_t index, int status, std::string body = {}) {
        HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        answer(index, HttpResult{std::move(response), std::nullopt, {}}, false);
    }
    void respondToLast(int status) { respond(exchanges_.size() - 1, status); }
    void fail(std::size_t index, HttpFailure failure, std::string reason = "failed") {
        answer(index, HttpResult{std::nullopt, failure, std::move(reason)}, false);
    }
    void answerDespiteCancel(std::size_t index, int status) {
        HttpResponse response;
        response.status = status;
        answer(index, HttpResult{std::move(response), std::nullopt, {}}, true);
    }

private:
    struct Handle final : HttpRequestHandle {
        explicit Handle(std::shared_ptr<Exchange> exchange) : exchange(std::move(exchange)) {}
        ~Handle() override { cancel(); }
        void cancel() override {
            if (!exchange->answered) {
                exchange->cancelled = true;
            }
        }
        std::shared_ptr<Exchange> exchange;
    };

    void answer(std::size_t index, HttpResult result, bool evenIfCancelled) {
        auto exchange = exchanges_.at(index);
        if (exchange->answered || (exchange->cancelled && !evenIfCancelled)) {
            return;
        }
        exchange->answered = true;
        auto completion = std::move(exchange->completion);
        completion(std::move(result));
    }

    std::vector<std::shared_ptr<Exchange>> exchanges_;
};

} // namespace tavlo
