// The Debug Info sheet against a fixed snapshot and a small debug log: what it shows, what Copy
// copies, the switch, Refresh and the confirmed clear; screenshots in light and dark.
#include "diagnostics/view/debug_info_sheet.h"

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "diagnostics/view/debug_report_text_view.h"
#include "support/manual_clock.h"

namespace tavlo {
namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// statics like the application itself. The first call builds it and later calls return the same
// object, since Qt allows one application per process.
QApplication &application() {
    static int argc = 1;
    static char name[] = "tavlo_debug_info_sheet_tests";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Built from constants alone, so the snapshot gives a report no reason to differ between runs.
// 1767225600 is 2026-01-01 00:00:00 UTC; the time inside application lies 3600 s earlier, and the
// one in searchEvent 600 s earlier.
DebugSnapshot fixedSnapshot() {
    DebugSnapshot snapshot;
    snapshot.generatedAt = WallTime(std::chrono::seconds{1767225600});
    snapshot.timeZone = "Europe/Berlin";
    snapshot.application = {"io.orvane.tavlo",
                            "1.4.0",
                            812,
                            "beta",
                            "Release",
                            WallTime(std::chrono::seconds{1767222000})};
    snapshot.mac = {"Linux Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)",
                    "x86-64",
                    "de_DE",
                    {"de-DE", "en-US"},
                    "de",
                    "light",
                    "nominal"};
    // The second rectangle leaves out the top 32 rows of the first: 32 + 1408 = 1440.
    snapshot.displays = {{{0, 0, 2560, 1440}, {0, 32, 2560, 1408}, 1, true}};
    snapshot.isAccessibilityTrusted = true;
    snapshot.emojiCount = 3790;
    snapshot.settings = {{"trigger character", ":"}, {"diagnostic data", "on"}};
    return snapshot;
}

class DebugInfoSheetTest : public ::testing::Test {
protected:
    void SetUp() override { (void)application(); }

    // The callbacks count their calls, so a test can tell a new snapshot from a mere re-rendering.
    // Clearing really empties events, so the next read finds none. They capture this, so a sheet
    // must not outlive the fixture; the tests keep it local to their bodies.
    DebugInfoSheetModel::Sources sources() {
        return {[this] {
                    ++snapshots;
                    return fixedSnapshot();
                },
                [this] { return events; },
                [this] {
                    ++clears;
                    events.clear();
                }};
    }
    // The length of the query matters as well as its text: while queries are hidden the report
    // shows a count instead, 12 for "party popper" with its space and 6 for "rocket".
    static DebugEvent searchEvent(const std::string &query) {
        return {WallTime(std::chrono::seconds{1767225000}),
                "trigger.start",
                DebugEvent::Level::info,
                {{"query", query, true, std::nullopt}}};
    }

    std::vector<DebugEvent> events{searchEvent("party popper")};
    int snapshots = 0;
    int clears = 0;
    std::vector<std::string> copies;
};

TEST_F(DebugInfoSheetTest, ShowsTheReportAndCopiesExactlyWhatIsShown) {
    DebugInfoSheet sheet(sources(), nullptr,
                         [this](const std::string &text) { copies.push_back(text); });
    EXPECT_EQ(sheet.width(), 620);
    EXPECT_EQ(sheet.height(), 520);
    EXPECT_EQ(snapshots, 1) << "a report is taken when the sheet opens";
    // Kept as the reference for the copy below, which has to match it character for character.
    const auto shown = sheet.textView().report();
    EXPECT_NE(shown.find("Debug"), std::string::npos);
    EXPECT_EQ(shown.find("party popper"), std::string::npos) << "queries stay hidden by default";
    EXPECT_NE(shown.find("\u2039"
                         "12 chars\u203A"),
              std::string::npos);
    EXPECT_EQ(sheet.textView().editor().lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(sheet.textView().editor().isReadOnly());

    // The copy lands in copies through the function given to the constructor, so the test needs no
    // system clipboard.
    sheet.copyReport();
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(copies[0], shown);
    EXPECT_TRUE(sheet.isShowingCopied());

    // The copied mark has to go as soon as the text changes, because what was copied is then no
    // longer what is shown. The second copy must follow the new text.
    sheet.includeQueriesSwitch().setChecked(true);
    EXPECT_FALSE(sheet.isShowingCopied());
    EXPECT_EQ(snapshots, 1) << "the switch re-renders without a new snapshot";
    const auto withQueries = sheet.textView().report();
    EXPECT_NE(withQueries.find("party popper"), std::string::npos);
    sheet.copyReport();
    EXPECT_EQ(copies.back(), withQueries);
}

TEST_F(DebugInfoSheetTest, RefreshRereadsAndClearNeedsConfirmation) {
    DebugInfoSheet sheet(sources(), nullptr, [](const std::string &) {});
    // Added after the sheet took its opening report, so only a reread can bring it in; the
    // snapshot count goes from 1 to 2.
    events.push_back(searchEvent("rocket"));
    sheet.refresh();
    EXPECT_EQ(snapshots, 2);
    const auto withTwo = sheet.textView().report();

    sheet.setClearConfirmation([] { return false; });
    sheet.confirmClearDebugLog();
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(sheet.textView().report(), withTwo);

    // Once confirmed, the clear callback runs a single time and a third snapshot follows, so the
    // sheet shows the emptied log without a separate refresh.
    sheet.setClearConfirmation([] { return true; });
    sheet.confirmClearDebugLog();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(snapshots, 3);
    EXPECT_EQ(sheet.textView().report().find("\u2039"
                                             "6 chars\u203A"),
              std::string::npos);
}

TEST_F(DebugInfoSheetTest, Screenshots) {
    const std::filesystem::path folder(TAVLO_SCREENSHOTS);
    std::filesystem::create_directories(folder);
    for (const bool dark : {false, true}) {
        // A new sheet for each pass: the dark palette is set on the sheet, not on the application,
        // so it cannot leak into another one.
        DebugInfoSheet sheet(sources(), nullptr, [](const std::string &) {});
        if (dark) {
            QPalette palette;
            palette.setColor(QPalette::Window, QColor(36, 36, 40));
            palette.setColor(QPalette::WindowText, QColor(236, 236, 236));
            palette.setColor(QPalette::Base, QColor(28, 28, 30));
            palette.setColor(QPalette::Text, QColor(236, 236, 236));
            palette.setColor(QPalette::Button, QColor(58, 58, 62));
            palette.setColor(QPalette::ButtonText, QColor(236, 236, 236));
            palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 165));
            sheet.setPalette(palette);
        }
        // Copying before the sheet is shown puts its copied state into the picture.
        sheet.copyReport();
        sheet.show();
        QApplication::processEvents();
        const auto image = sheet.grab();
        const auto file =
            folder / (std::string("debug-info-sheet-") + (dark ? "dark" : "light") + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    }
}

} // namespace
} // namespace tavlo
