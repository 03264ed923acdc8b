#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tavlo {

// Whether a URL may be fetched at all: https with a host, or plain http only to a loopback address
// (127.0.0.0/8, [::1], localhost), which never leaves the machine. Addresses carrying user
// information ("user:password@") are refused: credentials never travel in a URL. Any thread.
[[nodiscard]] inline bool isSecureOrLoopbackURL(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return false;
    }
    std::string scheme;
    for (const char c : url.substr(0, schemeEnd)) {
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto rest = url.substr(schemeEnd + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos) {
        return false;
    }
    if (scheme == "https") {
        return true;
    }
    if (scheme != "http") {
        return false;
    }
    std::string_view host = authority;
    if (host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    std::string lower;
    for (const char c : host) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "localhost" || lower == "[::1]") {
        return true;
    }
    if (lower.rfind("127.", 0) != 0) {
        return false;
    }
    int dots = 0;
    for (const char c : lower) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return dots == 3;
}

} // namespace tavlo
