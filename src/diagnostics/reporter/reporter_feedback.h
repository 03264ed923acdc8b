#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// One file sent along with a user feedback, as the reporting service stores it.
struct ReporterAttachment {
    std::string filename;
    std::string data;                       // the whole content, any bytes
    std::optional<std::string> contentType; // MIME type; absent when not known
    friend bool operator==(const ReporterAttachment &, const ReporterAttachment &) = default;
};

// One user feedback as the reporting service receives it: the message, an optional name and reply
// address, where it came from and, when it answers a report, that report's event id.
struct ReporterFeedback {
    static constexpr const char *kOwnFormSource = "tavlo-form";

    std::string message;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::string source = kOwnFormSource;
    std::optional<std::string> associatedEventId;
    std::vector<ReporterAttachment> attachments;
    friend bool operator==(const ReporterFeedback &, const ReporterFeedback &) = default;
};

} // namespace tavlo
