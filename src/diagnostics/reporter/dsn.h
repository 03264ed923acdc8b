#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// The address of a project at a hosted crash-reporting service, read from its DSN
// ("https://<public key>@<host>[:port][/<path>]/<project id>"). A secret key in the DSN, which
// the service no longer needs, is ignored and never sent.
struct ReporterDsn {
    std::string scheme; // "https" (or "http", which only a loopback host may use)
    std::string publicKey;
    std::string host;
    std::optional<int> port;
    std::string pathPrefix; // "" or "/sub/path"
    std::string projectId;

    // None for anything that is not such a DSN.
    [[nodiscard]] static std::optional<ReporterDsn> parse(std::string_view text);

    // "<scheme>://<host>[:port]<path>/api/<project>/envelope/"
    [[nodiscard]] std::string envelopeURL() const;
    // The value of the authentication header every upload carries.
    [[nodiscard]] std::string authHeader(std::string_view clientName) const;

    friend bool operator==(const ReporterDsn &, const ReporterDsn &) = default;
};

} // namespace tavlo
