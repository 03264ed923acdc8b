/*
 * Sends HTTP requests through one shared QNetworkAccessManager and reports each outcome as a
 * response or a failure with a reason. Each request is an object that the caller holds as its
 * handle; it checks the URL, starts the reply and a timer, and then reacts to the reply's signals.
 * Size, redirect and timeout failures are stored first and then abort the reply, so they reach the
 * caller through the same finishing step as a normal end. The completion runs at most once, from
 * the event loop, and not after a cancel.
 */
#include "platform/qt/http/qt_http_transport.h"

#include <optional>
#include <utility>

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "ports/http_url_rules.h"

namespace tavlo {

namespace {

// Keeps no cookie and offers none.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

std::string failureReason(HttpFailure failure) {
    // There is no default case, so a compiler can warn when a new enumerator has no text here; the
    // return after the switch covers values outside the enumeration.
    switch (failure) {
    case HttpFailure::invalidURL:
        return "invalidURL";
    case HttpFailure::insecureURL:
        return "insecureURL";
    case HttpFailure::timedOut:
        return "timedOut";
    case HttpFailure::cancelled:
        return "cancelled";
    case HttpFailure::tooLarge:
        return "tooLarge";
    case HttpFailure::network:
        return "network";
    }
    return "network";
}

HttpResult failed(HttpFailure failure, std::string detail = {}) {
    HttpResult result;
    result.failure = failure;
    result.reason = failureReason(failure);
    // A refused redirect, for example, reads "insecureURL (redirect)".
    if (!detail.empty()) {
        result.reason += " (" + detail + ")";
    }
    return result;
}

// One request in flight. Owned by its handle: dropping the handle aborts the reply and the
// completion never runs.
class InFlight final : public HttpRequestHandle {
public:
    InFlight(QNetworkAccessManager &manager, HttpRequest request,
             HttpTransport::Completion completion)
        : maxBytes_(request.maxResponseBytes), completion_(std::move(completion)) {
        const auto url = QUrl(QString::fromStdString(request.url), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) {
            finishLater(failed(HttpFailure::invalidURL));
            return;
        }
        if (!isSecureOrLoopbackURL(request.url)) {
            finishLater(failed(HttpFailure::insecureURL));
            return;
        }
        QNetworkRequest networkRequest(url);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                    QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                    QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                    QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute,
                                    QNetworkRequest::Manual);
        // With this policy Qt holds each redirect until redirectAllowed is emitted, which lets the
        // handler below check every target by the same rule as the first URL.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::UserVerifiedRedirectPolicy);
        networkRequest.setMaximumRedirectsAllowed(QtHttpTransport::kMaxRedirects);
        for (const auto &[name, value] : request.headers) {
            networkRequest.setRawHeader(QByteArray::fromStdString(name),
                                        QByteArray::fromStdString(value));
        }
        const auto body = QByteArray::fromStdString(request.body);
        reply_ = manager.sendCustomRequest(networkRequest,
                                           QByteArray::fromStdString(request.method), body);
        QObject::connect(reply_, &QNetworkReply::redirected, reply_, [this](const QUrl &target) {
            if (isSecureOrLoopbackURL(target.toString().toStdString())) {
                Q_EMIT reply_->redirectAllowed();
            } else {
                abortWith(failed(HttpFailure::insecureURL, "redirect"));
            }
        });
        // Refuses an oversized body before it is downloaded, when the server announces its length.
        // A response without that header is left to the readyRead check.
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] {
            const auto length = reply_->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toULongLong() > maxBytes_) {
                abortWith(failed(HttpFailure::tooLarge));
            }
        });
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] {
            // Nothing is read from the reply before it finishes, so the available bytes are the
            // whole body so far. With a limit of 1000, the 1001st byte aborts.
            if (static_cast<std::size_t>(reply_->bytesAvailable()) > maxBytes_) {
                abortWith(failed(HttpFailure::tooLarge));
            }
        });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { finished(); });
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { abortWith(failed(HttpFailure::timedOut)); });
        // Started once and not restarted by progress, so the limit covers the whole exchange,
        // redirects included.
        timer_.start(static_cast<int>(request.timeout.count()));
    }

    ~InFlight() override { cancel(); }

    void cancel() override {
        // Order matters: the completion is dropped and the signals are disconnected before
        // abort(), which would otherwise emit finished and report the cancelled request. A second
        // call finds no reply and does nothing, so the destructor can follow an explicit cancel.
        completion_ = nullptr;
        timer_.stop();
        if (reply_) {
            auto *reply = reply_.data();
            reply_.clear();
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    void finishLater(HttpResult result) {
        // Completing inside the constructor would run the caller's code before send() has returned
        // the handle. With timer_ as context, the call is dropped if the handle is destroyed
        // first.
        QTimer::singleShot(0, &timer_, [this, result = std::move(result)]() mutable {
            complete(std::move(result));
        });
    }

    void abortWith(HttpResult result) {
        // The first failure wins. It must be stored before abort(), because that emits finished,
        // and finished() picks the stored failure over whatever the aborted reply holds.
        if (!pendingFailure_) {
            pendingFailure_ = std::move(result);
        }
        if (reply_) {
            reply_->abort();
        }
    }

    void finished() {
        timer_.stop();
        auto *reply = reply_.data();
        // Cleared before the completion can run, so a handle destroyed from inside it does not
        // abort a reply that has already ended. The reply itself is deleted later because its own
        // signal is still being delivered.
        reply_.clear();
        if (reply == nullptr) {
            return;
        }
        reply->deleteLater();
        if (pendingFailure_) {
            complete(std::move(*pendingFailure_));
            return;
        }
        // Having a status is what makes a response: 404 and 500 are delivered as such, although Qt
        // flags them as errors. Without one the result is a network failure carrying Qt's error
        // number, such as "network (1)" for a refused connection.
        const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            complete(
                failed(HttpFailure::network, std::to_string(static_cast<int>(reply->error()))));
            return;
        }
        const auto body = reply->readAll();
        // Checked once more on the bytes actually read, as the last ones may come with the end of
        // the reply.
        if (static_cast<std::size_t>(body.size()) > maxBytes_) {
            complete(failed(HttpFailure::tooLarge));
            return;
        }
        HttpResponse response;
        response.status = status.toInt();
        for (const auto &[name, value] : reply->rawHeaderPairs()) {
            response.headers.emplace_back(name.toStdString(), value.toStdString());
        }
        response.body = body.toStdString();
        HttpResult result;
        result.response = std::move(response);
        complete(std::move(result));
    }

    void complete(HttpResult result) {
        // Moved to a local first, so the completion may destroy this handle while it runs; no
        // member is read after the call.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        if (completion) {
            completion(std::move(result));
        }
    }

    std::size_t maxBytes_;
    HttpTransport::Completion completion_;
    // Replies are children of the manager. If the manager is destroyed first, this pointer becomes
    // null and cancel() has nothing left to abort.
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    std::optional<HttpResult> pendingFailure_;
};

} // namespace

QtHttpTransport::QtHttpTransport() = default;

QtHttpTransport::~QtHttpTransport() = default;

// Made with the first request: a build without update feed, analytics or crash reporting sends
// none, and the network stack stays unused.
QNetworkAccessManager &QtHttpTransport::manager() {
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        // The manager takes ownership of the jar.
        manager_->setCookieJar(new NoCookieJar(manager_.get()));
        manager_->setCache(nullptr);
        // A server that asks for credentials gets none; the request ends with its status.
        QObject::connect(manager_.get(), &QNetworkAccessManager::authenticationRequired,
                         manager_.get(), [](QNetworkReply *, QAuthenticator *) {});
    }
    return *manager_;
}

std::unique_ptr<HttpRequestHandle> QtHttpTransport::send(HttpRequest request,
                                                         Completion completion) {
    // The caller has to keep the returned handle until the completion has run, since destroying it
    // cancels the request.
    return std::make_unique<InFlight>(manager(), std::move(request), std::move(completion));
}

} // namespace tavlo
