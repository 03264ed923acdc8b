#include "platform/linux/crash_reporting/curl_envelope_uploader.h"

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

namespace tavlo {

namespace {

constexpr long kCancelPollMilliseconds = 50;

struct Transfer {
    std::optional<std::chrono::seconds> retryAfter;
};

std::size_t ignoreBody(char *, std::size_t size, std::size_t count, void *) { return size * count; }

std::size_t readHeader(char *data, std::size_t size, std::size_t count, void *user) {
    const std::string_view line(data, size * count);
    constexpr std::string_view kName = "retry-after:";
    if (line.size() > kName.size()) {
        std::string lower(line.substr(0, kName.size()));
        for (auto &c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower == kName) {
            auto value = line.substr(kName.size());
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            long long seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error == std::errc{} && end != value.data() && seconds >= 0) {
                static_cast<Transfer *>(user)->retryAfter = std::chrono::seconds{seconds};
            }
        }
    }
    return size * count;
}

} // namespace

bool isPermittedUploadURL(const std::string &url) {
    const std::string_view text(url);
    if (text.starts_with("https://")) {
        return true;
    }
    for (const std::string_view loopback :
         {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
          "http://[::1]:", "http://[::1]/"}) {
        if (text.starts_with(loopback)) {
            return true;
        }
    }
    return false;
}

CurlEnvelopeUploader::CurlEnvelopeUploader() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

EnvelopeUploadResult
CurlEnvelopeUploader::upload(const std::string &url,
                             const std::vector<std::pair<std::string, std::string>> &headers,
                             const std::string &body, std::chrono::milliseconds timeout,
                             const std::atomic<bool> &cancelled) {
    if (!isPermittedUploadURL(url)) {
        return {0, std::nullopt, "insecure url"};
    }
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                   curl_easy_cleanup);
    const std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                                      curl_multi_cleanup);
    if (!easy || !multi) {
        return {0, std::nullopt, "no transfer"};
    }
    curl_slist *list = nullptr;
    for (const auto &[name, value] : headers) {
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    list = curl_slist_append(list, "Expect:");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(
        list, curl_slist_free_all);
    Transfer transfer;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, ignoreBody);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &transfer);
    curl_multi_add_handle(multi.get(), easy.get());
    int running = 1;
    while (running > 0) {
        if (cancelled) {
            curl_multi_remove_handle(multi.get(), easy.get());
            return {0, std::nullopt, "cancelled"};
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            break;
        }
        if (running > 0) {
            curl_multi_poll(multi.get(), nullptr, 0, kCancelPollMilliseconds, nullptr);
        }
    }
    EnvelopeUploadResult result;
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK) {
            result.reason = curl_easy_strerror(message->data.result);
            curl_multi_remove_handle(multi.get(), easy.get());
            return result;
        }
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi.get(), easy.get());
    result.status = static_cast<int>(status);
    result.retryAfter = transfer.retryAfter;
    result.reason = "status " + std::to_string(status);
    return result;
}

} // namespace tavlo
