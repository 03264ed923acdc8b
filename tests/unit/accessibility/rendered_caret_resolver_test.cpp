/*
 * Checks how the caret that a web editor draws itself is found from the focused text area. The
 * first part reads a document's identity out of its URL. The second builds a small element tree
 * and runs the lookup, which climbs from the text area through typing frames to the editor's
 * document and then searches down for the caret element. Results are a caret with its frame, a
 * caret that is unavailable, or not applicable. Limits on ancestors, searched elements and time
 * keep the lookup bounded.
 */
#include "accessibility/rendered_caret_resolver.h"

#include "support/fake_accessibility_element.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct IdentityCase {
    std::string_view name;
    std::string_view url;
    std::optional<std::string> expected;
};

class WebDocumentIdentityTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(WebDocumentIdentityTest, ReadsTheDocumentIdentity) {
    EXPECT_EQ(RenderedCaretEditor::webDocumentIdentity(GetParam().url), GetParam().expected);
}

// The identity is the path segment after "d", with or without a "u/1" part before it, and without
// query or fragment. Scheme, host and document type must all match, and a path that ends at "d"
// has no identity.
INSTANTIATE_TEST_SUITE_P(
    Rows, WebDocumentIdentityTest,
    testing::Values(IdentityCase{"editLink", "https://docs.google.com/document/d/abc123/edit", "abc123"},
                    IdentityCase{"userSegment", "https://docs.google.com/document/u/1/d/xyz/edit?x=1#h", "xyz"},
                    IdentityCase{"endsWithD", "https://docs.google.com/document/d", std::nullopt},
                    IdentityCase{"notADocument", "https://docs.google.com/spreadsheets/d/abc/edit", std::nullopt},
                    IdentityCase{"plainHttp", "http://docs.google.com/document/d/abc/edit", std::nullopt},
                    IdentityCase{"otherHost", "https://example.org/document/d/abc/edit", std::nullopt},
                    IdentityCase{"rootOnly", "https://docs.google.com/", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// document (web area, editor URL) > typing frame (web area, about:blank) > text area (focused);
// document > ... > caret element with the editor's DOM identifier.
class RenderedCaretResolverTest : public testing::Test {
protected:
    void SetUp() override {
        document->urlText = "https://docs.google.com/document/d/doc1/edit";
        // The document covers x 0 to 800 and y 100 to 700, so the caret at (300, 200) lies inside
        // it. Tests move the caret against these edges.
        document->frameRect = ScreenRect{0, 100, 800, 600};
        typingFrame->urlText = "about:blank";
        document->addChild(page);
        document->addChild(typingFrame);
        typingFrame->addChild(textArea);
        page->addChild(caret);
        caret->attributes["AXDOMIdentifier"] = "kix-current-user-cursor-caret";
        caret->frameRect = ScreenRect{300, 200, 0, 18};
    }
    RenderedCaretLookup lookup() {
        return RenderedCaretResolver::lookup(textArea, RenderedCaretEditor::knownEditors(), clock);
    }
    ManualClock clock;
    FakeElementRef document = FakeAccessibilityElement::make(1, "AXWebArea");
    FakeElementRef typingFrame = FakeAccessibilityElement::make(2, "AXWebArea");
    FakeElementRef textArea = FakeAccessibilityElement::make(3, "AXTextArea");
    FakeElementRef page = FakeAccessibilityElement::make(4, "AXGroup");
    FakeElementRef caret = FakeAccessibilityElement::make(5, "AXGroup");
};

// A drawn caret may have no width, so a frame with an empty area must still count as inside.
TEST_F(RenderedCaretResolverTest, FindsAZeroWidthCaretInsideTheDocument) {
    EXPECT_EQ(lookup(), (RenderedCaretLookup{RenderedCaretLookup::Kind::caret, ScreenRect{300, 200, 0, 18}}));
}

TEST_F(RenderedCaretResolverTest, CaretRightOfTheDocumentIsUnavailableWithItsFrame) {
    // Two pixels past the right edge at 800. The frame is still returned, so the caller can tell a
    // caret out of view from one that was not found.
    caret->frameRect = ScreenRect{802, 200, 0, 18};
    EXPECT_EQ(lookup(), (RenderedCaretLookup{RenderedCaretLookup::Kind::caretUnavailable, ScreenRect{802, 200, 0, 18}}));
}

TEST_F(RenderedCaretResolverTest, TextFieldIsNotApplicableWithoutFurtherReads) {
    textArea->attributes["AXRole"] = "AXTextField";
    EXPECT_EQ(lookup().kind, RenderedCaretLookup::Kind::notApplicable);
    // The role alone settles this, so no ancestor may be read; such reads are calls into another
    // application.
    EXPECT_EQ(textArea->readCount("AXParent"), 0);
}

TEST_F(RenderedCaretResolverTest, InnerFrameOfTheSameDocumentIsAProxy) {
    // Same identity doc1 as the outer document, so the walk passes through this frame. With doc2
    // it is a document of its own, and its parent's caret does not belong to it.
    typingFrame->urlText = "https://docs.google.com/document/d/doc1/preview";
    EXPECT_EQ(lookup().kind, RenderedCaretLookup::Kind::caret);
    typingFrame->urlText = "https://docs.google.com/document/d/doc2/preview";
    EXPECT_EQ(lookup().kind, RenderedCaretLookup::Kind::notApplicable);
}

TEST_F(RenderedCaretResolverTest, UnreadableUrlStopsTheWalk) {
    // Without a URL the frame cannot be told from a foreign document, so the walk must not pass
    // it.
    typingFrame->urlText.reset();
    EXPECT_EQ(lookup().kind, RenderedCaretLookup::Kind::notApplicable);
}

TEST_F(RenderedCaretResolverTest, CaretInsideTheTypingFrameIsNotApplicable) {
    page->childList.clear();
    typingFrame->addChild(caret);
    EXPECT_EQ(lookup().kind, RenderedCaretLookup::Kind::notApplicable);
}

TEST_F(RenderedCaretResolverTest, DocumentBeyondTwelveAncestorsIsNeverExamined) {
    // Eleven groups between the typing frame and the document make the document the 13th ancestor.
    typingFrame->parentElement.reset();
    // Removes the typing frame, which SetUp added last, so that it hangs only below the new chain
    // of groups.
    document->childList.pop_back();
    auto top = document;
    for (int id = 20; id < 31; ++id) {
        auto group = FakeAccessibilityElement::make(id, "AXGroup");
        top->addChild(group);
        top = group;
    }
    top->addChild(typingFrame);
    EXPECT_EQ(lookup().kind, RenderedCaretLookup::Kind::notApplicable);
    // The typing frame is ancestor 1 and the groups are 2 to 12, so the walk ends before it reads
    // anything from ancestor 13.
    EXPECT_EQ(document->readCount("AXURL"), 0);
}

TEST_F(RenderedCaretResolverTest, CaretBehindMoreThan512ElementsIsUnavailable) {
    page->childList.clear();
    // These 600 siblings come before the caret and use up the limit of 512, so the search ends
    // without a frame to return.
    for (int id = 100; id < 700; ++id) {
        page->addChild(FakeAccessibilityElement::make(id, "AXGroup"));
    }
    page->addChild(caret);
    EXPECT_EQ(lookup(), (RenderedCaretLookup{RenderedCaretLookup::Kind::caretUnavailable, std::nullopt}));
}

TEST_F(RenderedCaretResolverTest, HungApplicationEndsWithinTheBudget) {
    const auto start = clock.uptime();
    for (const auto &element : {document, typingFrame, textArea, page, caret}) {
        element->clock = &clock;
        element->readLatency = std::chrono::milliseconds{15};
    }
    const auto result = lookup();
    EXPECT_NE(result.kind, RenderedCaretLookup::Kind::caret);
    // The time is checked between reads, and a read under way cannot be cut short. With 15 ms
    // each, the seventh starts at 90 ms and ends at 105, so one read beyond the 100 ms budget is
    // allowed.
    EXPECT_LE(clock.uptime() - start, std::chrono::milliseconds{100 + 15});
}

TEST_F(RenderedCaretResolverTest, UnreadableDocumentFrameIsUnavailable) {
    // A frame without width cannot tell whether the caret is in view, so no caret position is
    // given although the caret element has one.
    document->frameRect = ScreenRect{0, 0, 0, 10};
    EXPECT_EQ(lookup(), (RenderedCaretLookup{RenderedCaretLookup::Kind::caretUnavailable, std::nullopt}));
}

} // namespace
} // namespace tavlo
