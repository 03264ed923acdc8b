/*
 * Judges an element by its role first and by its attributes only when the role settles nothing.
 * evaluateTextInputEligibility runs its tests in a fixed order and the first one that answers
 * wins: secure field, known role, web content, then a readable selection or a settable value. The
 * role sets it consults belong to TriggerTextObserver and are defined at the end. rawValue and
 * parseTextInputEligibility turn a verdict into text and back.
 */
#include "accessibility/text_input_eligibility.h"

#include "accessibility/trigger_text_observer.h"

namespace tavlo {

namespace {
constexpr std::string_view kSecureTextField = "AXSecureTextField";
} // namespace

std::string_view rawValue(TextInputEligibility eligibility) {
    switch (eligibility) {
    case TextInputEligibility::editable:
        return "editable";
    case TextInputEligibility::nonEditable:
        return "nonEditable";
    case TextInputEligibility::secure:
        return "secure";
    case TextInputEligibility::unknown:
        break;
    }
    return "unknown";
}

std::optional<TextInputEligibility> parseTextInputEligibility(std::string_view raw) {
    // Compares against rawValue, so each spelling exists once. An enumerator left out of this list
    // would have a text that does not parse back.
    for (const auto eligibility : {TextInputEligibility::editable, TextInputEligibility::nonEditable,
                                   TextInputEligibility::secure, TextInputEligibility::unknown}) {
        if (rawValue(eligibility) == raw) {
            return eligibility;
        }
    }
    return std::nullopt;
}

bool isSecureField(const std::optional<std::string> &role, const AccessibilityElement &element) {
    // A missing role compares unequal, so the subrole still decides.
    if (role == kSecureTextField) {
        return true;
    }
    return element.subrole() == kSecureTextField;
}

TextInputEligibility webEditability(const AccessibilityElement &element, const std::optional<std::string> &role,
                                    const std::set<std::string> &attributeNames) {
    // The name is looked up first, so an element that does not list the attribute is not asked for
    // it.
    if (attributeNames.contains("AXEditableAncestor") && element.hasEditableAncestor()) {
        return TextInputEligibility::editable;
    }
    // A web area counts only when its value is known to be settable; an unreadable answer is taken
    // as no.
    if (role == "AXWebArea" && attributeNames.contains("AXValue") &&
        element.isAttributeSettable("AXValue").value_or(false)) {
        return TextInputEligibility::editable;
    }
    return TextInputEligibility::nonEditable;
}

TextInputEligibility evaluateTextInputEligibility(const AccessibilityElement &element) {
    const auto role = element.role();
    // Must come before the role sets: a password field with role AXTextField and subrole
    // AXSecureTextField would otherwise be judged editable.
    if (isSecureField(role, element)) {
        return TextInputEligibility::secure;
    }
    if (role) {
        if (TriggerTextObserver::nonTextRoles().contains(*role)) {
            return TextInputEligibility::nonEditable;
        }
        if (TriggerTextObserver::textInputRoles().contains(*role)) {
            return TextInputEligibility::editable;
        }
    }
    const auto names = element.attributeNames();
    if (!names) {
        return TextInputEligibility::unknown;
    }
    // Web content branches off before the selection test below, since a page that is only read can
    // have a selected range too.
    if (names->contains("AXSelectedTextMarkerRange") || names->contains("AXDOMClassList")) {
        return webEditability(element, role, *names);
    }
    // Listing the attribute is not enough; the element must also return a range.
    if (names->contains("AXSelectedTextRange") && element.selectedTextRange()) {
        return TextInputEligibility::editable;
    }
    if (names->contains("AXValue") && element.isAttributeSettable("AXValue").value_or(false) && element.value()) {
        return TextInputEligibility::editable;
    }
    return TextInputEligibility::unknown;
}

const std::set<std::string, std::less<>> &TriggerTextObserver::textInputRoles() {
    static const std::set<std::string, std::less<>> roles{"AXTextField", "AXTextArea", "AXSearchField",
                                                           "AXComboBox"};
    return roles;
}

// A role in neither set is no verdict: it falls through to the attribute tests.
const std::set<std::string, std::less<>> &TriggerTextObserver::nonTextRoles() {
    static const std::set<std::string, std::less<>> roles{
        "AXApplication", "AXButton",     "AXImage",    "AXMenuButton",        "AXPopUpButton",
        "AXCheckBox",    "AXRadioButton", "AXSlider",  "AXScrollBar",         "AXScrollArea",
        "AXLink",        "AXMenuBar",    "AXMenuBarItem", "AXMenu",           "AXMenuItem",
        "AXStaticText",  "AXTabGroup",   "AXTab",      "AXIncrementor",       "AXDisclosureTriangle",
        "AXTable",       "AXOutline",    "AXRow",      "AXCell",              "AXColumn",
        "AXList",        "AXToolbar",    "AXValueIndicator", "AXSplitter",    "AXProgressIndicator"};
    return roles;
}

} // namespace tavlo
