/*
 * Splits a DSN into its parts and builds the upload URL and authentication header from them. parse
 * works from left to right, cutting scheme, credentials, authority and path off the text in turn,
 * and gives up at the first part that fails its check. A value it returns therefore has a key,
 * host and project id that can be joined into a URL or header without escaping.
 */
#include "diagnostics/reporter/dsn.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavlo {

namespace {

bool isLoopbackHost(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool isPlainToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        // The cast matters: isalnum is undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

bool isHostName(std::string_view host) {
    // The one IPv6 literal accepted; the character check below refuses brackets and colons.
    if (host == "[::1]") {
        return true;
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
}

} // namespace

std::optional<ReporterDsn> ReporterDsn::parse(std::string_view text) {
    ReporterDsn dsn;
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    dsn.scheme = std::string(text.substr(0, schemeEnd));
    auto rest = text.substr(schemeEnd + 3);
    const auto at = rest.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    auto credentials = rest.substr(0, at);
    if (const auto colon = credentials.find(':'); colon != std::string_view::npos) {
        credentials = credentials.substr(0, colon);
    }
    if (!isPlainToken(credentials)) {
        return std::nullopt;
    }
    dsn.publicKey = std::string(credentials);
    rest = rest.substr(at + 1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    auto authority = rest.substr(0, slash);
    auto path = rest.substr(slash);
    // The last colon starts a port unless the text ends in a bracket. "[::1]" has no port, while
    // "[::1]:9000" splits into "[::1]" and 9000. An empty authority has no colon, so back() is not
    // reached on it.
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.back() != ']') {
        int port = 0;
        const auto digits = authority.substr(colon + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // The end check refuses trailing characters such as "80a"; an empty port fails in
        // from_chars itself.
        if (error != std::errc{} || end != digits.data() + digits.size() || port <= 0 ||
            port > 65535) {
            return std::nullopt;
        }
        dsn.port = port;
        authority = authority.substr(0, colon);
    }
    if (!isHostName(authority)) {
        return std::nullopt;
    }
    dsn.host = std::string(authority);
    // Needs the host without its port, so it runs after the split above.
    if (dsn.scheme != "https" && !(dsn.scheme == "http" && isLoopbackHost(dsn.host))) {
        return std::nullopt;
    }
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    // "/sub/path/42" gives project "42" and prefix "/sub/path"; "/42" gives an empty prefix. If
    // only slashes were there, rfind finds nothing, npos + 1 wraps to 0 and the empty project is
    // refused below.
    const auto lastSlash = path.rfind('/');
    const auto project = path.substr(lastSlash + 1);
    // The prefix gets no token check, so a query or fragment mark is looked for in the whole path;
    // either would cut the upload URL short.
    if (!isPlainToken(project) || path.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    dsn.projectId = std::string(project);
    dsn.pathPrefix = std::string(path.substr(0, lastSlash));
    return dsn;
}

std::string ReporterDsn::envelopeURL() const {
    std::string url = scheme + "://" + host;
    if (port) {
        url += ":" + std::to_string(*port);
    }
    return url + pathPrefix + "/api/" + projectId + "/envelope/";
}

std::string ReporterDsn::authHeader(std::string_view clientName) const {
    return "Sentry sentry_version=7, sentry_key=" + publicKey +
           ", sentry_client=" + std::string(clientName);
}

} // namespace tavlo
