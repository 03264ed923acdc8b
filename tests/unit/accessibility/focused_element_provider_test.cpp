#include "accessibility/focused_element_provider.h"

#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(SystemFocusedElementProvider, CopyMapsEmptyAndMistypedAnswers) {
    auto application = FakeAccessibilityElement::make(1, "AXApplication");
    application->focused = Expected<AccessibilityElementRef, AccessibilityErrorCode>(AccessibilityElementRef{});
    const auto empty = SystemFocusedElementProvider::defaultCopyFocusedElement(*application);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), 0);
    application->focused = Expected<AccessibilityElementRef, AccessibilityErrorCode>(makeUnexpected(kAXErrorCannotComplete));
    const auto failed = SystemFocusedElementProvider::defaultCopyFocusedElement(*application);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), kAXErrorCannotComplete);
}

class SystemFocusedElementProviderTest : public testing::Test {
protected:
    SystemFocusedElementProvider makeProvider() {
        return SystemFocusedElementProvider(
            platform, [this] { return frontmost; }, &SystemFocusedElementProvider::defaultCopyFocusedElement,
            [this](const AccessibilityElementRef &element) {
                ++resolveCalls;
                return SystemFocusedElementProvider::defaultResolve(element);
            },
            &SystemFocusedElementProvider::defaultIsGone);
    }
    FakeAccessibilityPlatform platform;
    std::optional<FocusedApplication> frontmost = FocusedApplication{10, "Editor", "org.example.Editor"};
    int resolveCalls = 0;
};

TEST_F(SystemFocusedElementProviderTest, KnownCaretHolderIsAnsweredWithoutResolving) {
    auto provider = makeProvider();
    auto field = makeFakeTextField(1, "x", 1);
    EXPECT_TRUE(sameElement(provider.resolvedElement(field), field));
    EXPECT_TRUE(sameElement(provider.resolvedElement(field), field));
    EXPECT_EQ(resolveCalls, 1);
}

TEST_F(SystemFocusedElementProviderTest, VanishedSuggestionStillLeadsBackToItsField) {
    auto provider = makeProvider();
    auto field = makeFakeTextField(1, "x", 1, "AXComboBox");
    auto list = FakeAccessibilityElement::make(2, "AXList");
    auto option = FakeAccessibilityElement::make(3, "AXStaticText");
    list->addChild(option);
    field->expanded = true;
    field->owned = {list};
    option->caretHolderElement = field;

    EXPECT_TRUE(sameElement(provider.resolvedElement(option), field));
    // The popup closed: the option's reads fail as invalid and resolution sees nothing any more.
    field->expanded = false;
    option->roleError = kAXErrorInvalidUIElement;
    EXPECT_TRUE(sameElement(provider.resolvedElement(option), field));
    // Not gone, merely elsewhere: the option itself.
    option->roleError = kAXErrorSuccess;
    EXPECT_TRUE(sameElement(provider.resolvedElement(option), option));
}

TEST_F(SystemFocusedElementProviderTest, FocusedElementOfTheFrontmostApplication) {
    auto application = FakeAccessibilityElement::make(1, "AXApplication");
    auto field = makeFakeTextField(2, "x", 1);
    application->focused = Expected<AccessibilityElementRef, AccessibilityErrorCode>(AccessibilityElementRef(field));
    platform.applications[10] = application;
    auto provider = makeProvider();
    EXPECT_TRUE(sameElement(provider.focusedElement(), field));
    EXPECT_EQ(field->timeouts.back(), kDefaultMessagingTimeout);

    frontmost->processIdentifier = 0;
    EXPECT_EQ(provider.focusedElement(), nullptr);
    frontmost.reset();
    EXPECT_EQ(provider.focusedElement(), nullptr);
}

} // namespace
} // namespace tavlo
