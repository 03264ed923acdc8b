#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/reporter/dsn.h"
#include "diagnostics/reporter/envelope.h"
#include "diagnostics/reporter/hang_detector.h"
#include "diagnostics/reporter/upload_retry.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

const WallTime kAt = WallTime(std::chrono::seconds{1767225600});

TEST(ReporterDsn, ParsesTheUploadAddressAndKey) {
    struct Case {
        std::string dsn;
        std::string envelopeURL;
        std::string key;
    };
    const std::vector<Case> cases{
        {"https://abc123@o1.ingest.example.com/42",
         "https://o1.ingest.example.com/api/42/envelope/", "abc123"},
        {"https://abc123:secret@reports.example.com:8443/sub/path/7/",
         "https://reports.example.com:8443/sub/path/api/7/envelope/", "abc123"},
        {"http://k@127.0.0.1:5000/1", "http://127.0.0.1:5000/api/1/envelope/", "k"},
    };
    for (const auto &c : cases) {
        const auto dsn = ReporterDsn::parse(c.dsn);
        ASSERT_TRUE(dsn) << c.dsn;
        EXPECT_EQ(dsn->envelopeURL(), c.envelopeURL) << c.dsn;
        EXPECT_EQ(dsn->publicKey, c.key) << c.dsn;
        EXPECT_EQ(dsn->authHeader("tavlo.reporter/1.0").find("secret"), std::string::npos);
    }
}

TEST(ReporterDsn, RefusesWhatIsNoUsableDsn) {
    for (const std::string text :
         {"", "not a url", "https://example.com/42", "http://k@reports.example.com/42",
          "ftp://k@example.com/1", "https://k@example.com/", "https://k@example.com/1?x=2",
          "https://k@exa mple.com/1", "https://k@example.com:99999/1", "https://k@example.com:x/1",
          "https://a/b@example.com/1"}) {
        EXPECT_FALSE(ReporterDsn::parse(text)) << text;
    }
}

TEST(Envelope, CarriesFeedbackAndItsAttachmentsWhole) {
    ReporterFeedback feedback;
    feedback.message = "Category: Bug\n\nThe picker froze.";
    feedback.email = "someone@example.com";
    feedback.attachments = {{"shot.png", std::string("\x89PNG\r\n\0\n", 8), "image/png"},
                            {"notes.bin", "raw\nbytes\n", std::nullopt}};
    std::vector<EnvelopeItem> items{feedbackItem(
        feedback, {"io.orvane.tavlo@1.0+5", "5", "production", {{"feedback_category", "bug"}}},
        "0123456789abcdef0123456789abcdef", kAt)};
    for (const auto &attachment : feedback.attachments) {
        items.push_back(attachmentItem(attachment));
    }
    const Envelope envelope{
        envelopeHeader("0123456789abcdef0123456789abcdef", "https://k@example.com/1", kAt), items};

    const auto parsed = Envelope::parse(envelope.serialize());

    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header["event_id"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(parsed->header["sent_at"], "2026-01-01T00:00:00.000Z");
    ASSERT_EQ(parsed->items.size(), 3U);
    EXPECT_EQ(parsed->items[0].header["type"], "feedback");
    const auto payload = parseJson(parsed->items[0].payload);
    ASSERT_TRUE(payload);
    const auto &context = (*payload)["contexts"]["feedback"];
    EXPECT_EQ(context["message"], feedback.message);
    EXPECT_EQ(context["contact_email"], "someone@example.com");
    EXPECT_EQ(context["source"], "tavlo-form");
    EXPECT_FALSE(context.contains("name"));
    EXPECT_EQ((*payload)["tags"]["feedback_category"], "bug");
    EXPECT_EQ(parsed->items[1].header["type"], "attachment");
    EXPECT_EQ(parsed->items[1].header["filename"], "shot.png");
    EXPECT_EQ(parsed->items[1].header["content_type"], "image/png");
    EXPECT_EQ(parsed->items[1].payload, feedback.attachments[0].data);
    EXPECT_FALSE(parsed->items[2].header.contains("content_type"));
    EXPECT_EQ(parsed->items[2].payload, "raw\nbytes\n");
}

TEST(Envelope, RefusesTruncatedText) {
    const Envelope envelope{envelopeHeader("", "https://k@example.com/1", kAt),
                            {attachmentItem({"a.txt", "0123456789", std::nullopt})}};
    const auto text = envelope.serialize();
    EXPECT_TRUE(Envelope::parse(text));
    EXPECT_FALSE(Envelope::parse(text.substr(0, text.size() - 5)));
    EXPECT_FALSE(Envelope::parse("{not json}\n"));
}

TEST(Envelope, EventListsTheStackOutermostFirstWithElfImages) {
    CrashReport report;
    report.level = "fatal";
    report.release = "r";
    report.exception = CrashReportException{
        "SIGSEGV",
        "SIGSEGV",
        {{0x1010, "", "tavlo"}, {0x1020, "", "tavlo"}, {0x7000, "", "libc.so.6"}}};
    report.images = {{"tavlo", "00112233445566778899aabbccddeeff01020304", 0x1000, 0x1000}};
    const auto item = eventItem(report, "e", kAt);
    const auto json = parseJson(item.payload);
    ASSERT_TRUE(json);
    const auto &exception = (*json)["exception"]["values"][0];
    EXPECT_EQ(exception["mechanism"]["type"], "signalhandler");
    EXPECT_EQ(exception["mechanism"]["handled"], false);
    const auto &frames = exception["stacktrace"]["frames"];
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[0]["instruction_addr"], "0x7000");
    EXPECT_EQ(frames[2]["instruction_addr"], "0x1010");
    EXPECT_EQ(frames[2]["package"], "tavlo");
    const auto &image = (*json)["debug_meta"]["images"][0];
    EXPECT_EQ(image["type"], "elf");
    EXPECT_EQ(image["code_id"], "00112233445566778899aabbccddeeff01020304");
    EXPECT_EQ(image["debug_id"], "33221100-5544-7766-8899-aabbccddeeff");
    EXPECT_EQ(image["image_addr"], "0x1000");
}

TEST(UploadRetry, VerdictByAnswer) {
    const std::vector<std::pair<int, UploadVerdict>> cases{
        {200, UploadVerdict::delivered}, {202, UploadVerdict::delivered},
        {0, UploadVerdict::retry},       {408, UploadVerdict::retry},
        {429, UploadVerdict::retry},     {500, UploadVerdict::retry},
        {503, UploadVerdict::retry},     {400, UploadVerdict::refused},
        {401, UploadVerdict::refused},   {413, UploadVerdict::refused},
    };
    for (const auto &[status, verdict] : cases) {
        EXPECT_EQ(uploadVerdict({status, std::nullopt, ""}), verdict) << status;
    }
}

TEST(UploadRetry, PausesDoubleUpToFiveMinutesAndHonourTheServicesWait) {
    EXPECT_EQ(retryDelay(1, std::nullopt), 1s);
    EXPECT_EQ(retryDelay(2, std::nullopt), 2s);
    EXPECT_EQ(retryDelay(4, std::nullopt), 8s);
    EXPECT_EQ(retryDelay(9, std::nullopt), 256s);
    EXPECT_EQ(retryDelay(10, std::nullopt), 300s);
    EXPECT_EQ(retryDelay(60, std::nullopt), 300s);
    EXPECT_EQ(retryDelay(1, 30s), 30s);
    EXPECT_EQ(retryDelay(10, 30s), 300s);
    EXPECT_EQ(retryDelay(1, std::chrono::seconds{24 * 3600}), 3600s);
}

TEST(HangDetector, ReportsOnceAnEpisodeAfterTheThreshold) {
    HangDetector detector(5000ms);
    const MonotonicTime start{std::chrono::hours{1}};
    detector.pingSent(start);
    EXPECT_FALSE(detector.shouldReportHang(start + 4999ms));
    EXPECT_TRUE(detector.shouldReportHang(start + 5000ms));
    EXPECT_FALSE(detector.shouldReportHang(start + 60s)); // still the same episode
    detector.answered();
    detector.pingSent(start + 61s);
    EXPECT_FALSE(detector.shouldReportHang(start + 62s));
    EXPECT_TRUE(detector.shouldReportHang(start + 66s)); // a new episode
}

TEST(HangDetector, AnAnsweredPingNeverCounts) {
    HangDetector detector(5000ms);
    const MonotonicTime start{std::chrono::hours{1}};
    detector.pingSent(start);
    detector.answered();
    EXPECT_FALSE(detector.shouldReportHang(start + 10s));
}

} // namespace
} // namespace tavlo
