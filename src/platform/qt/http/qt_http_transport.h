#pragma once

#include <memory>

#include "ports/http_transport.h"

class QNetworkAccessManager;

namespace tavlo {

// HTTP over QtNetwork for the program's outside services. Sends nothing a browser would add on its
// own: no cookies (a jar that keeps none), no cache (neither read nor written), no stored or asked
// credentials. Only https leaves the machine; plain http is allowed to loopback addresses alone,
// also after a redirect. A response larger than the request's cap, or slower than its timeout, is
// cut off and reported as failed. Main thread (the Qt event loop).
class QtHttpTransport final : public HttpTransport {
public:
    static constexpr int kMaxRedirects = 5;

    QtHttpTransport();
    ~QtHttpTransport() override;
    QtHttpTransport(const QtHttpTransport &) = delete;
    QtHttpTransport &operator=(const QtHttpTransport &) = delete;

    [[nodiscard]] std::unique_ptr<HttpRequestHandle> send(HttpRequest request,
                                                          Completion completion) override;

private:
    QNetworkAccessManager &manager();

    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace tavlo
