/*
 * Builds the JSON items the reporter uploads and converts whole envelopes to and from text. The
 * item functions each turn one kind of record into a header and a payload, mostly leaving out
 * fields that are unset or empty. Those items, put behind the result of envelopeHeader, form an
 * Envelope, which serialize writes out and parse can read back. Both directions rely on the length
 * in each item header, not on line breaks, to find where a payload ends. The only state kept
 * between calls is the random generator for event ids, one per thread.
 */
#include "diagnostics/reporter/envelope.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>

namespace tavlo {

namespace {

std::string hexAddress(std::uint64_t address) {
    // Holds the prefix and the 16 digits a 64-bit value can need, so to_chars cannot run out of
    // room. It writes no terminator, hence the string is built up to end. 255 becomes "0xff".
    std::array<char, 19> text{'0', 'x'};
    const auto [end, error] =
        std::to_chars(text.data() + 2, text.data() + text.size(), address, 16);
    (void)error;
    return std::string(text.data(), end);
}

OrderedJson frameJson(const CrashReportFrame &frame) {
    OrderedJson json = OrderedJson::object();
    json["instruction_addr"] = hexAddress(frame.instructionAddress);
    if (!frame.module.empty()) {
        json["package"] = frame.module;
    }
    if (!frame.function.empty()) {
        json["function"] = frame.function;
    }
    return json;
}

// The service wants the outermost caller first and the crashing frame last; ours are innermost
// first, as the stack was walked.
OrderedJson stacktraceJson(const std::vector<CrashReportFrame> &frames) {
    OrderedJson list = OrderedJson::array();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        list.push_back(frameJson(*frame));
    }
    return OrderedJson{{"frames", std::move(list)}};
}

// The visitor passes on the value with the type the variant holds, so a number stays a JSON number
// instead of becoming text.
OrderedJson contextValueJson(const CrashReportContextValue &value) {
    return std::visit([](const auto &inner) { return OrderedJson(inner); }, value);
}

// The ELF build id as the service's debug identifier: its first 16 bytes read as a GUID, whose
// first three fields are little-endian.
std::string debugIdFromBuildId(const std::string &buildId) {
    // The id is hexadecimal text, so 16 bytes take 32 digits. A shorter one yields an empty
    // string, and eventItem then writes no debug_id.
    if (buildId.size() < 32) {
        return {};
    }
    auto hex = buildId.substr(0, 32);
    // Reverses the byte order of one field in place, moving digits in pairs so that each byte
    // stays readable. The start counts digits but the length counts bytes: swap(0, 4) turns
    // "00112233" into "33221100".
    const auto swap = [&hex](std::size_t start, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            for (std::size_t k = 0; k < 2; ++k) {
                std::swap(hex[start + 2 * i + k], hex[start + 2 * (bytes - 1 - i) + k]);
            }
        }
    };
    swap(0, 4);
    swap(8, 2);
    swap(12, 2);
    // The last two groups keep their order. "00112233445566778899aabbccddeeff" comes out as
    // "33221100-5544-7766-8899-aabbccddeeff".
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

EnvelopeItem jsonItem(std::string type, const OrderedJson &payload) {
    EnvelopeItem item;
    item.payload = payload.dump();
    item.header = OrderedJson{{"type", std::move(type)},
                              {"length", item.payload.size()},
                              {"content_type", "application/json"}};
    return item;
}

} // namespace

std::string Envelope::serialize() const {
    std::string text = header.dump() + "\n";
    for (const auto &item : items) {
        auto itemHeader = item.header;
        // Set again from the actual payload on a copy of the header, so an item whose payload was
        // changed after it was built is still framed correctly, and the envelope itself stays
        // untouched.
        itemHeader["length"] = item.payload.size();
        text += itemHeader.dump() + "\n" + item.payload + "\n";
    }
    return text;
}

std::optional<Envelope> Envelope::parse(std::string_view text) {
    const auto headerEnd = text.find('\n');
    // The header line must end in a newline even when no items follow; a header alone then parses
    // as an envelope without items.
    if (headerEnd == std::string_view::npos) {
        return std::nullopt;
    }
    auto header = parseOrderedJson(text.substr(0, headerEnd));
    if (!header || !header->is_object()) {
        return std::nullopt;
    }
    Envelope envelope{std::move(*header), {}};
    auto rest = text.substr(headerEnd + 1);
    while (!rest.empty()) {
        const auto lineEnd = rest.find('\n');
        if (lineEnd == std::string_view::npos) {
            return std::nullopt;
        }
        auto itemHeader = parseOrderedJson(rest.substr(0, lineEnd));
        // The contains test has to come before the indexing, which would otherwise add a null
        // "length" to the header. Negative, fractional and quoted lengths are refused.
        if (!itemHeader || !itemHeader->is_object() || !itemHeader->contains("length") ||
            !(*itemHeader)["length"].is_number_unsigned()) {
            return std::nullopt;
        }
        const auto length = (*itemHeader)["length"].get<std::size_t>();
        rest = rest.substr(lineEnd + 1);
        // Without this test substr would quietly return a shortened payload, and a file cut off in
        // mid-write would pass as whole.
        if (rest.size() < length) {
            return std::nullopt;
        }
        envelope.items.push_back({std::move(*itemHeader), std::string(rest.substr(0, length))});
        rest = rest.substr(length);
        // The newline after a payload is a separator outside its length, and it may be missing
        // after the last item.
        if (!rest.empty() && rest.front() == '\n') {
            rest.remove_prefix(1);
        }
    }
    return envelope;
}

std::string isoTimestamp(WallTime time) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    auto fraction = milliseconds % 1000;
    // Division rounds towards zero, so times before 1970 need a borrow. For -1 ms the quotient is
    // 0 and the remainder -1, which become second -1 and fraction 999, or 23:59:59.999 on the last
    // day of 1969.
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    std::tm parts{};
    // Fills the local struct in UTC, as the "Z" suffix promises; plain gmtime would use storage
    // shared between threads.
    gmtime_r(&seconds, &parts);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, static_cast<int>(fraction));
    return text.data();
}

std::string makeEventId() {
    // One generator per thread, seeded on that thread's first call, so concurrent callers need no
    // lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // Two 64-bit values of 16 zero-padded digits each, plus the terminator.
    std::array<char, 33> text{};
    std::snprintf(text.data(), text.size(), "%016llx%016llx",
                  static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text.data();
}

OrderedJson envelopeHeader(const std::string &eventId, const std::string &dsn, WallTime sentAt) {
    OrderedJson header = OrderedJson::object();
    // An empty id means the envelope belongs to no single event, and the field is left out instead
    // of being sent blank.
    if (!eventId.empty()) {
        header["event_id"] = eventId;
    }
    header["dsn"] = dsn;
    header["sent_at"] = isoTimestamp(sentAt);
    header["sdk"] = {{"name", kReporterClientName}, {"version", kReporterClientVersion}};
    return header;
}

EnvelopeItem eventItem(const CrashReport &report, const std::string &eventId, WallTime timestamp) {
    OrderedJson event = OrderedJson::object();
    event["event_id"] = eventId;
    // The report's own time wins, so a report sent later than it happened keeps its moment; the
    // argument is only the fallback.
    event["timestamp"] = isoTimestamp(report.timestamp.value_or(timestamp));
    event["platform"] = "native";
    event["level"] = report.level;
    event["release"] = report.release;
    event["dist"] = report.dist;
    event["environment"] = report.environment;
    // Fingerprint, tags, contexts and breadcrumbs are optional: unset ones leave no key, while a
    // set but empty one is still written.
    if (report.fingerprint) {
        event["fingerprint"] = *report.fingerprint;
    }
    if (report.tags) {
        event["tags"] = *report.tags;
    }
    if (report.contexts) {
        OrderedJson contexts = OrderedJson::object();
        for (const auto &[name, entries] : *report.contexts) {
            OrderedJson context = OrderedJson::object();
            for (const auto &[key, value] : entries) {
                context[key] = contextValueJson(value);
            }
            contexts[name] = std::move(context);
        }
        event["contexts"] = std::move(contexts);
    }
    if (report.breadcrumbs) {
        OrderedJson values = OrderedJson::array();
        for (const auto &breadcrumb : *report.breadcrumbs) {
            OrderedJson json = OrderedJson::object();
            if (breadcrumb.timestamp) {
                json["timestamp"] = isoTimestamp(*breadcrumb.timestamp);
            }
            json["category"] = breadcrumb.category;
            json["level"] = breadcrumb.level;
            if (breadcrumb.message) {
                json["message"] = *breadcrumb.message;
            }
            values.push_back(std::move(json));
        }
        // The nested braces make an object with the single key "values", the wrapper also used for
        // exceptions and threads.
        event["breadcrumbs"] = {{"values", std::move(values)}};
    }
    if (report.exception) {
        OrderedJson exception = OrderedJson::object();
        exception["type"] = report.exception->type;
        if (!report.exception->value.empty()) {
            exception["value"] = report.exception->value;
        }
        // Level alone decides this: "fatal" is written as an unhandled signal, and every other
        // level, such as "error", as a handled generic exception.
        exception["mechanism"] = {{"type", report.level == "fatal" ? "signalhandler" : "generic"},
                                  {"handled", report.level != "fatal"}};
        if (!report.exception->frames.empty()) {
            exception["stacktrace"] = stacktraceJson(report.exception->frames);
        }
        event["exception"] = {{"values", OrderedJson::array({std::move(exception)})}};
    }
    // Threads and images are plain lists, so here emptiness is what leaves the key out.
    if (!report.threads.empty()) {
        OrderedJson values = OrderedJson::array();
        for (const auto &thread : report.threads) {
            OrderedJson json = OrderedJson::object();
            if (!thread.name.empty()) {
                json["name"] = thread.name;
            }
            json["crashed"] = thread.crashed;
            if (!thread.frames.empty()) {
                json["stacktrace"] = stacktraceJson(thread.frames);
            }
            values.push_back(std::move(json));
        }
        event["threads"] = {{"values", std::move(values)}};
    }
    if (!report.images.empty()) {
        OrderedJson images = OrderedJson::array();
        for (const auto &image : report.images) {
            OrderedJson json = OrderedJson::object();
            json["type"] = "elf";
            json["code_file"] = image.codeFile;
            if (!image.buildId.empty()) {
                // The code id is the full build id, whereas the debug id uses only its first 16
                // bytes. An image with a short build id therefore carries a code id alone.
                json["code_id"] = image.buildId;
                if (const auto debugId = debugIdFromBuildId(image.buildId); !debugId.empty()) {
                    json["debug_id"] = debugId;
                }
            }
            json["image_addr"] = hexAddress(image.imageAddress);
            json["image_size"] = image.imageSize;
            images.push_back(std::move(json));
        }
        event["debug_meta"] = {{"images", std::move(images)}};
    }
    event["sdk"] = {{"name", kReporterClientName}, {"version", kReporterClientVersion}};
    return jsonItem("event", event);
}

EnvelopeItem sessionItem(const ReporterSessionUpdate &session) {
    OrderedJson json = OrderedJson::object();
    json["sid"] = session.sessionId;
    json["init"] = session.isInitial;
    json["started"] = isoTimestamp(session.started);
    json["timestamp"] = isoTimestamp(session.timestamp);
    json["status"] = session.status;
    json["errors"] = session.errors;
    // A session without a known duration has no "duration" key, which keeps it distinct from one
    // that lasted 0 seconds.
    if (session.durationSeconds) {
        json["duration"] = *session.durationSeconds;
    }
    // Unlike in events, release and environment sit in a nested object here.
    json["attrs"] = {{"release", session.release}, {"environment", session.environment}};
    return jsonItem("session", json);
}

EnvelopeItem feedbackItem(const ReporterFeedback &feedback, const ReporterFeedbackFacts &facts,
                          const std::string &eventId, WallTime timestamp) {
    // The user's words and contact details go into the "feedback" context of an otherwise ordinary
    // event, not to its top level. Email and name appear only if given.
    OrderedJson context = OrderedJson::object();
    context["message"] = feedback.message;
    if (feedback.email) {
        context["contact_email"] = *feedback.email;
    }
    if (feedback.name) {
        context["name"] = *feedback.name;
    }
    context["source"] = feedback.source;
    // Links the feedback to an earlier report by that report's event id.
    if (feedback.associatedEventId) {
        context["associated_event_id"] = *feedback.associatedEventId;
    }
    OrderedJson event = OrderedJson::object();
    event["event_id"] = eventId;
    event["timestamp"] = isoTimestamp(timestamp);
    event["platform"] = "native";
    event["level"] = "info";
    event["release"] = facts.release;
    event["dist"] = facts.dist;
    event["environment"] = facts.environment;
    if (!facts.tags.empty()) {
        event["tags"] = facts.tags;
    }
    event["contexts"] = {{"feedback", std::move(context)}};
    event["sdk"] = {{"name", kReporterClientName}, {"version", kReporterClientVersion}};
    return jsonItem("feedback", event);
}

EnvelopeItem attachmentItem(const ReporterAttachment &attachment) {
    EnvelopeItem item;
    // The bytes go in as they are, without JSON encoding. They may contain newlines, since a
    // reader takes the payload by its length.
    item.payload = attachment.data;
    item.header = OrderedJson{{"type", "attachment"},
                              {"length", attachment.data.size()},
                              {"filename", attachment.filename}};
    if (attachment.contentType) {
        item.header["content_type"] = *attachment.contentType;
    }
    item.header["attachment_type"] = "event.attachment";
    return item;
}

} // namespace tavlo
