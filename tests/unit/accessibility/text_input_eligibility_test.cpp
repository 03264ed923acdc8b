/*
 * Checks which focused elements count as text inputs and how a change of focus is told from a
 * flicker, using fake accessibility elements. The first table scripts an element's role,
 * attributes and value and expects one verdict. The later tests compare two focus reads: by
 * identity where there is one, then by role and value. The departure table joins both halves,
 * since it turns "has left" and the verdict on the current element into stay, leave or settle.
 */
#include "accessibility/text_input_eligibility.h"

#include "accessibility/focus_change_tests.h"
#include "support/fake_accessibility_element.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

struct EligibilityCase {
    std::string_view name;
    // Runs on a bare element without role, attribute list or text, so whatever a row does not set
    // stays absent and is part of the case.
    std::function<void(FakeAccessibilityElement &)> script;
    TextInputEligibility expected;
};

class TextInputEligibilityTest : public testing::TestWithParam<EligibilityCase> {};

TEST_P(TextInputEligibilityTest, JudgesTheElement) {
    auto element = FakeAccessibilityElement::make(1);
    GetParam().script(*element);
    EXPECT_EQ(evaluateTextInputEligibility(*element), GetParam().expected);
}

// Lists AXEditableAncestor without giving it an element. The name alone must not make the group
// editable; the row that also supplies the element shows the difference.
void webGroup(FakeAccessibilityElement &e) {
    e.attributes["AXRole"] = "AXGroup";
    e.names = std::set<std::string>{"AXRole", "AXDOMClassList", "AXEditableAncestor"};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextInputEligibilityTest,
    testing::Values(
        EligibilityCase{"secureSubroleWinsOverTextRole",
                        [](auto &e) {
                            e.attributes["AXRole"] = "AXTextField";
                            // The role alone would make this field editable; the subrole has to
                            // win, or a password field would be treated as ordinary text.
                            e.attributes["AXSubrole"] = "AXSecureTextField";
                        },
                        TextInputEligibility::secure},
        EligibilityCase{"staticTextWithSettableValue",
                        [](auto &e) {
                            e.attributes["AXRole"] = "AXStaticText";
                            e.names = std::set<std::string>{"AXValue"};
                            // A settable string value is enough for an unknown role further down,
                            // but a static text stays non-editable in spite of it.
                            e.settable["AXValue"] = true;
                            e.text = "label";
                        },
                        TextInputEligibility::nonEditable},
        EligibilityCase{"textArea", [](auto &e) { e.attributes["AXRole"] = "AXTextArea"; },
                        TextInputEligibility::editable},
        EligibilityCase{"webGroupInsideEditable",
                        [](auto &e) {
                            webGroup(e);
                            e.elementAttributes["AXEditableAncestor"] = FakeAccessibilityElement::make(7);
                        },
                        TextInputEligibility::editable},
        EligibilityCase{"webGroupOutsideEditable", [](auto &e) { webGroup(e); }, TextInputEligibility::nonEditable},
        EligibilityCase{"webAreaWithSettableValue",
                        [](auto &e) {
                            e.attributes["AXRole"] = "AXWebArea";
                            e.names = std::set<std::string>{"AXValue", "AXSelectedTextMarkerRange"};
                            // For a web area the settable value decides: this row and the next
                            // differ in nothing else, and both list a marker range.
                            e.settable["AXValue"] = true;
                        },
                        TextInputEligibility::editable},
        EligibilityCase{"webAreaWithFixedValue",
                        [](auto &e) {
                            e.attributes["AXRole"] = "AXWebArea";
                            e.names = std::set<std::string>{"AXValue", "AXSelectedTextMarkerRange"};
                            e.settable["AXValue"] = false;
                        },
                        TextInputEligibility::nonEditable},
        EligibilityCase{"unknownRoleWithReadableSelection",
                        [](auto &e) {
                            e.attributes["AXRole"] = "AXTerminal";
                            e.names = std::set<std::string>{"AXSelectedTextRange"};
                            // An empty selection at 0 is still a readable one, and being readable
                            // is what counts, not its length.
                            e.selection = TextRange{0, 0};
                        },
                        TextInputEligibility::editable},
        EligibilityCase{"unknownRoleWithSettableStringValue",
                        [](auto &e) {
                            e.attributes["AXRole"] = "AXTerminal";
                            e.names = std::set<std::string>{"AXValue"};
                            e.settable["AXValue"] = true;
                            // Makes the value a string. The next row leaves the text unset and,
                            // with the same settable value, gets only unknown.
                            e.text = "x";
                        },
                        TextInputEligibility::editable},
        EligibilityCase{"unknownRoleWithNonStringValue",
                        [](auto &e) {
                            e.attributes["AXRole"] = "AXTerminal";
                            e.names = std::set<std::string>{"AXValue"};
                            e.settable["AXValue"] = true;
                        },
                        TextInputEligibility::unknown},
        EligibilityCase{"unlistableAttributes", [](auto &e) { e.attributes["AXRole"] = "AXGroup"; },
                        TextInputEligibility::unknown},
        EligibilityCase{"noRoleNoAttributes", [](auto &) {}, TextInputEligibility::unknown}),
    [](const auto &row) { return std::string(row.param.name); });

// Judging the subrole has to come before any look at the value. The verdict alone would not show a
// read that was made and thrown away, so the reads of AXValue are counted.
TEST(TextInputEligibility, SecureFieldValueIsNeverRead) {
    auto field = FakeAccessibilityElement::make(1, "AXTextField");
    field->attributes["AXSubrole"] = "AXSecureTextField";
    field->text = "hunter2";
    EXPECT_EQ(evaluateTextInputEligibility(*field), TextInputEligibility::secure);
    EXPECT_EQ(field->readCount("AXValue"), 0);
}

// --- The focus-change tests the trigger session runs after each focus read.

FocusedElementIdentity identityOf(const FakeElementRef &element, std::int32_t pid = 10) {
    // Only the process number and the element vary between tests; the application's other fields
    // stay empty.
    return FocusedElementIdentity::make(FocusedApplication{pid, {}, {}}, element);
}

TEST(FocusChangeTests, UnobservedFocusNeverDiffers) {
    auto a = makeFakeTextField(1, "a", 1);
    auto b = makeFakeTextField(2, "b", 1);
    // The two fields differ in element, value and identity, yet with no observation to compare
    // against there is no difference to report.
    EXPECT_FALSE(focusDiffersFromObservation(FocusObservation::unobserved(), a, b, identityOf(b)));
}

TEST(FocusChangeTests, ObservedIdentityComparesByElementNotHash) {
    auto field = makeFakeTextField(1, "a", 1);
    auto identity = identityOf(field);
    auto rehashed = identity;
    // Only the hash changes while the element stays the same, so the identity must still compare
    // equal.
    rehashed.elementIdentifier = 12345;
    EXPECT_FALSE(focusDiffersFromObservation(FocusObservation::observed(identity), field, field, rehashed));
    // An identity that was there and is now missing counts as a change, even though both reads
    // gave the same element.
    EXPECT_TRUE(focusDiffersFromObservation(FocusObservation::observed(identity), field, field, std::nullopt));
    // The same element under process 11 instead of 10 is a different focus.
    EXPECT_TRUE(focusDiffersFromObservation(FocusObservation::observed(identity), field, field, identityOf(field, 11)));
}

TEST(FocusChangeTests, ObservedWithoutIdentityComparesTheLook) {
    auto a = makeFakeTextField(1, "same", 1);
    auto b = makeFakeTextField(2, "same", 1);
    auto c = makeFakeTextField(3, "other", 1);
    // Focus was seen but had no identity, so role and value must stand in for it.
    const auto observed = FocusObservation::observed(std::nullopt);
    // Without a previous element there is nothing to compare, which counts as no change.
    EXPECT_FALSE(focusDiffersFromObservation(observed, nullptr, b, std::nullopt));
    EXPECT_FALSE(focusDiffersFromObservation(observed, a, b, std::nullopt));
    EXPECT_TRUE(focusDiffersFromObservation(observed, a, c, std::nullopt));
    // The two fields look alike, but an identity has appeared where the observation had none, and
    // that alone is a change.
    EXPECT_TRUE(focusDiffersFromObservation(observed, a, b, identityOf(b)));
}

// One row for two focus reads that carry equal identities. With samePreviousAndCurrent set, a
// single element serves for both reads, and currentRole goes unused.
struct LeftCase {
    std::string_view name;
    std::string previousRole, previousValue, currentRole, currentValue;
    bool samePreviousAndCurrent;
    bool expected;
};

class FocusLeftOriginTest : public testing::TestWithParam<LeftCase> {};

TEST_P(FocusLeftOriginTest, UnderAnEqualIdentity) {
    const auto &row = GetParam();
    auto previous = makeFakeTextField(1, row.previousValue, 0, row.previousRole);
    auto current = row.samePreviousAndCurrent ? previous : makeFakeTextField(2, row.currentValue, 0, row.currentRole);
    if (row.samePreviousAndCurrent) {
        // Previous and current are one object here, so the new text shows through both. A value
        // kept from the first read, \":sm\" against \":smi\", would wrongly look like a move to
        // another field.
        previous->text = row.currentValue; // typed into between the two reads
    }
    // Passed as both the origin's and the current identity, so the identity check cannot decide
    // and the result has to come from role and value.
    const auto identity = identityOf(current);
    EXPECT_EQ(focusLeftOrigin(identity, previous, current, identity), row.expected);
}

// A different role under an equal identity means the field was replaced, as when a search field
// gives way to a text area. This holds only if the previous element was editable: from a button to
// a text field, role and value both differ and the origin still counts as kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, FocusLeftOriginTest,
    testing::Values(LeftCase{"searchFieldReplacedByTextArea", "AXSearchField", "x", "AXTextArea", "x", false, true},
                    LeftCase{"sameRoleAndValue", "AXTextField", "x", "AXTextField", "x", false, false},
                    LeftCase{"editableReplacedByButton", "AXTextField", "x", "AXButton", "x", false, true},
                    LeftCase{"previousNotEditable", "AXButton", "x", "AXTextField", "y", false, false},
                    LeftCase{"sameElementWhileTyping", "AXTextField", ":sm", "AXTextField", ":smi", true, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FocusChangeTests, OriginLeftWhenIdentityDiffersOrIsMissing) {
    auto a = makeFakeTextField(1, "a", 1);
    auto b = makeFakeTextField(2, "a", 1);
    // Role and value are the same for both fields; the differing identities alone decide.
    EXPECT_TRUE(focusLeftOrigin(identityOf(a), a, b, identityOf(b)));
    EXPECT_TRUE(focusLeftOrigin(identityOf(a), a, a, std::nullopt));
    // With equal identities and no previous element there is no sign of a move, so the origin is
    // kept.
    EXPECT_FALSE(focusLeftOrigin(identityOf(b), nullptr, b, identityOf(b)));
}

struct DepartureCase {
    std::string_view name;
    bool leftOrigin;
    std::optional<TextInputEligibility> current;
    FocusDeparture expected;
};

class FocusDepartureTest : public testing::TestWithParam<DepartureCase> {};

TEST_P(FocusDepartureTest, HoldsOnlyWhatCouldBeAFlicker) {
    EXPECT_EQ(classifyFocusDeparture(GetParam().leftOrigin, GetParam().current),
              GetParam().expected);
}

// While the origin is kept the verdict is ignored, even when it could not be read. After leaving
// it, an editable or secure element is a definite new target. Non-editable, unknown and unreadable
// ones may be a passing state, so they settle first.
INSTANTIATE_TEST_SUITE_P(
    Rows, FocusDepartureTest,
    testing::Values(
        DepartureCase{"sameField", false, TextInputEligibility::editable, FocusDeparture::stays},
        DepartureCase{"sameFieldUnreadable", false, std::nullopt, FocusDeparture::stays},
        DepartureCase{"anotherField", true, TextInputEligibility::editable, FocusDeparture::leaves},
        DepartureCase{"passwordField", true, TextInputEligibility::secure, FocusDeparture::leaves},
        DepartureCase{"documentOrWindow", true, TextInputEligibility::nonEditable,
                      FocusDeparture::settles},
        DepartureCase{"undecidedElement", true, TextInputEligibility::unknown,
                      FocusDeparture::settles},
        DepartureCase{"nothingReadable", true, std::nullopt, FocusDeparture::settles}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FocusChangeTests, ElementsWithNothingReadableLookTheSame) {
    auto a = FakeAccessibilityElement::make(1);
    auto b = FakeAccessibilityElement::make(2);
    EXPECT_TRUE(hasSameRoleAndValue(*a, *b));
    // An empty string is a value that was read and differs from no value at all.
    b->text = "";
    EXPECT_FALSE(hasSameRoleAndValue(*a, *b));
}

TEST(FocusedElementIdentity, EqualityFollowsElementsThenHashes) {
    auto field = FakeAccessibilityElement::make(1);
    const FocusedElementIdentity withElement{10, 1, field};
    // A separately made fake with the same number 1 stands for the same element, so equality holds
    // although the hashes are 1 and 2.
    const FocusedElementIdentity sameElementOtherHash{10, 2, FakeAccessibilityElement::make(1)};
    const FocusedElementIdentity noElement{10, 1, nullptr};
    const FocusedElementIdentity noElementOtherHash{10, 2, nullptr};
    EXPECT_EQ(withElement, sameElementOtherHash);
    EXPECT_EQ(noElement, (FocusedElementIdentity{10, 1, nullptr}));
    EXPECT_FALSE(noElement == noElementOtherHash);
    // Process and hash agree, but an identity with an element does not equal one without; the hash
    // decides only when both lack the element.
    EXPECT_FALSE(withElement == noElement);
    EXPECT_FALSE(withElement == (FocusedElementIdentity{11, 1, field}));
}

} // namespace
} // namespace tavlo
