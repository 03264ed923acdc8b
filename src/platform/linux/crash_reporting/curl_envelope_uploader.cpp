/*
 * Posts one body through a libcurl loaded at run time and returns the HTTP status with any wait
 * the server asked for, or a reason for failure. The call blocks: it checks the address, sets up
 * an easy handle and drives it through a multi handle in short steps, so that cancellation and
 * stalls are noticed between them. A header callback fills a record on the caller's stack, which
 * is read after the transfer ends. The table of library functions is shared by the uploads and
 * does not change once loaded.
 */
#include "platform/linux/crash_reporting/curl_envelope_uploader.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include <curl/curl.h>

#include "platform/linux/loaded_library.h"

namespace tavlo {

namespace {

// The longest single wait for socket activity, and so roughly how late a cancellation is noticed
// while the transfer is idle.
constexpr long kCancelPollMilliseconds = 50;
// However steadily it moves, no one upload takes longer than this.
constexpr long kLongestTransferMilliseconds = 60L * 60 * 1000;

// libcurl and the TLS, HTTP/2, SSH and LDAP libraries it brings are loaded only when crash reports
// are sent at all, so a program without a reporting address never maps them.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    // Variadic, so the compiler does not convert arguments to what an option expects: numeric
    // options need a long, hence 0L and 1L in the calls.
    CURLcode (*easySetopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...) = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// The loaded library, or none when it is missing; loaded and initialised once, never unloaded.
const Curl *curl() {
    // The static's initialisation runs once even when threads race for it, and a failure is
    // remembered too: a missing library is not looked for again until the program restarts.
    static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
        LoadedLibrary library("libcurl.so.4");
        Curl functions;
        library.bind(functions.globalInit, "curl_global_init");
        library.bind(functions.easyInit, "curl_easy_init");
        library.bind(functions.easyCleanup, "curl_easy_cleanup");
        library.bind(functions.easySetopt, "curl_easy_setopt");
        library.bind(functions.easyGetinfo, "curl_easy_getinfo");
        library.bind(functions.easyStrerror, "curl_easy_strerror");
        library.bind(functions.multiInit, "curl_multi_init");
        library.bind(functions.multiCleanup, "curl_multi_cleanup");
        library.bind(functions.multiAddHandle, "curl_multi_add_handle");
        library.bind(functions.multiRemoveHandle, "curl_multi_remove_handle");
        library.bind(functions.multiPerform, "curl_multi_perform");
        library.bind(functions.multiPoll, "curl_multi_poll");
        library.bind(functions.multiInfoRead, "curl_multi_info_read");
        library.bind(functions.slistAppend, "curl_slist_append");
        library.bind(functions.slistFreeAll, "curl_slist_free_all");
        // All or nothing: one function not found means no table, so callers need not test single
        // pointers. The order matters, since globalInit may be called only once it is known to be
        // bound.
        if (!library.isComplete() || functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return std::nullopt;
        }
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

struct Transfer {
    // Stays empty unless the response carries a usable number of seconds.
    std::optional<std::chrono::seconds> retryAfter;
};

// libcurl takes a count smaller than it delivered as a write error and aborts, so the discarded
// bytes are reported as consumed.
std::size_t ignoreBody(char *, std::size_t size, std::size_t count, void *) { return size * count; }

// libcurl passes one header line at a time, without a terminating zero, hence the view with an
// explicit length. Header names ignore case, so the name is lowered before comparing.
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
            // "Retry-After: 120" gives 120 s, as parsing stops at the line end. The header's date
            // form starts with a letter, fails to parse and leaves the field empty.
            if (error == std::errc{} && end != value.data() && seconds >= 0) {
                static_cast<Transfer *>(user)->retryAfter = std::chrono::seconds{seconds};
            }
        }
    }
    return size * count;
}

} // namespace

// Plain HTTP is accepted only with one of the loopback prefixes. Their closing ":" or "/" keeps a
// longer host name that merely begins with "localhost" from matching. The comparison is
// case-sensitive.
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

// Loads the library ahead of the first upload. The result can be dropped because upload() asks
// again and reports a missing library itself.
CurlEnvelopeUploader::CurlEnvelopeUploader() { (void)curl(); }

EnvelopeUploadResult
CurlEnvelopeUploader::upload(const std::string &url,
                             const std::vector<std::pair<std::string, std::string>> &headers,
                             const std::string &body, std::chrono::milliseconds stallTimeout,
                             const std::atomic<bool> &cancelled, const UploadProgress &onProgress) {
    if (!isPermittedUploadURL(url)) {
        return {0, std::nullopt, "insecure url"};
    }
    const Curl *const library = curl();
    if (library == nullptr) {
        return {0, std::nullopt, "no libcurl"};
    }
    const Curl &c = *library;
    // Locals are destroyed in reverse order, the multi handle before the easy one, so the returns
    // after multiAddHandle detach the easy handle first.
    const std::unique_ptr<CURL, decltype(c.easyCleanup)> easy(c.easyInit(), c.easyCleanup);
    const std::unique_ptr<CURLM, decltype(c.multiCleanup)> multi(c.multiInit(), c.multiCleanup);
    if (!easy || !multi) {
        return {0, std::nullopt, "no transfer"};
    }
    curl_slist *list = nullptr;
    for (const auto &[name, value] : headers) {
        list = c.slistAppend(list, (name + ": " + value).c_str());
    }
    // A name with nothing after the colon removes a header libcurl would add itself; this one
    // could make a larger post wait for the server's go-ahead.
    list = c.slistAppend(list, "Expect:");
    const std::unique_ptr<curl_slist, decltype(c.slistFreeAll)> headerList(list, c.slistFreeAll);
    Transfer transfer;
    c.easySetopt(easy.get(), CURLOPT_URL, url.c_str());
    c.easySetopt(easy.get(), CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect is not followed, so its 3xx status is returned and the body goes to no address
    // that skipped the check above.
    c.easySetopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
    c.easySetopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    c.easySetopt(easy.get(), CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, which works because the body outlives this
    // blocking call. The explicit size lets the body hold zero bytes.
    c.easySetopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
    c.easySetopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    c.easySetopt(easy.get(), CURLOPT_HTTPHEADER, headerList.get());
    c.easySetopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stallTimeout.count()));
    c.easySetopt(easy.get(), CURLOPT_TIMEOUT_MS, kLongestTransferMilliseconds);
    c.easySetopt(easy.get(), CURLOPT_WRITEFUNCTION, ignoreBody);
    c.easySetopt(easy.get(), CURLOPT_HEADERFUNCTION, readHeader);
    c.easySetopt(easy.get(), CURLOPT_HEADERDATA, &transfer);
    c.multiAddHandle(multi.get(), easy.get());
    int running = 1;
    // Bytes moved either way; the stall clock restarts whenever they grow.
    curl_off_t moved = 0;
    auto lastMoved = std::chrono::steady_clock::now();
    while (running > 0) {
        if (cancelled) {
            c.multiRemoveHandle(multi.get(), easy.get());
            return {0, std::nullopt, "cancelled"};
        }
        if (c.multiPerform(multi.get(), &running) != CURLM_OK) {
            break;
        }
        curl_off_t sent = 0;
        curl_off_t received = 0;
        c.easyGetinfo(easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
        c.easyGetinfo(easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
        const auto now = std::chrono::steady_clock::now();
        // With a stall timeout of 30 s, a slow upload may run for many minutes as long as some
        // bytes move within each 30 s. A transfer that has just finished is not called stalled,
        // because running is then 0.
        if (sent + received > moved) {
            moved = sent + received;
            lastMoved = now;
            if (onProgress) {
                onProgress();
            }
        } else if (running > 0 && now - lastMoved > stallTimeout) {
            c.multiRemoveHandle(multi.get(), easy.get());
            return {0, std::nullopt, "stalled"};
        }
        if (running > 0) {
            // Returns early when a socket is ready, so the limit does not slow an active transfer.
            c.multiPoll(multi.get(), nullptr, 0, kCancelPollMilliseconds, nullptr);
        }
    }
    EnvelopeUploadResult result;
    int queued = 0;
    while (CURLMsg *message = c.multiInfoRead(multi.get(), &queued)) {
        // Only failures of the transfer itself, such as a refused connection or a timeout, end
        // here. A response such as 429 or 500 counts as a completed transfer and is returned below
        // with its status.
        if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK) {
            result.reason = c.easyStrerror(message->data.result);
            c.multiRemoveHandle(multi.get(), easy.get());
            return result;
        }
    }
    long status = 0;
    c.easyGetinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    c.multiRemoveHandle(multi.get(), easy.get());
    result.status = static_cast<int>(status);
    result.retryAfter = transfer.retryAfter;
    result.reason = "status " + std::to_string(status);
    return result;
}

} // namespace tavlo
