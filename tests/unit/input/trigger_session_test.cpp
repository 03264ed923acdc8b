#include "input/trigger_session.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "accessibility/focused_element_provider.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "debug_log/debug_log.h"
#include "foundation/notification_hub.h"
#include "foundation/text.h"
#include "foundation/user_defaults.h"
#include "input/command_shortcut_keys.h"
#include "input/event_tap_recovery_scheduler.h"
#include "ports/keys_only_window.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_keystroke_monitor.h"
#include "support/fake_popover_manager.h"
#include "support/fake_restart_manager.h"
#include "support/fake_trigger_session_surroundings.h"
#include "support/manual_clock.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

using namespace std::chrono_literals;

constexpr KeyCodeMap kSessionKeys{};
constexpr KeyCode kLetter = 38;
constexpr std::int32_t kPid = 42;
// Two top-level windows of the target's process: the page's, and a popup's or a second window's.
constexpr std::uint64_t kPageWindow = 0x1400003;
constexpr std::uint64_t kPopupWindow = 0x1400051;

// A text field whose caret sits at the end of its text, as after typing.
std::shared_ptr<FakeAccessibilityElement> makeField(int id) {
    auto field = FakeAccessibilityElement::make(id, "AXTextField");
    field->text = "";
    field->selection = TextRange{0, 0};
    return field;
}

class TriggerSessionTest : public testing::Test {
public: // the table rows below reach into the fixture
    TriggerSessionTest() {
        platform.applications[kPid] = FakeAccessibilityElement::make(1, "AXApplication");
        provider.focused = field;
        session = std::make_unique<TriggerSession>(TriggerSession::Dependencies{
            restartManager,
            [this] {
                auto made = std::make_unique<FakeKeystrokeMonitor>();
                monitor = made.get();
                return made;
            },
            cursorObserver,
            popover,
            anchorResolver,
            provider,
            platform,
            [this] { return frontmost; },
            [this] { return appExcluded; },
            [] { return false; },
            {},
            shortcutKeys,
            queue,
            clock,
            hub,
            defaults,
            log,
            {},
            [this](const AccessibilityElement &element) {
                const auto *fake = dynamic_cast<const FakeAccessibilityElement *>(&element);
                const auto found = fake ? eligibilityById.find(fake->id) : eligibilityById.end();
                return found != eligibilityById.end() ? found->second
                                                      : TextInputEligibility::editable;
            },
            {},
            [this] { return hiddenDocument; },
            [this] { return focusWindow; },
            &keysOnly});
        popover.setOnInsertionStarted([this] { session->insertionStarted(); });
        popover.setOnInsertionFailed([this] { session->insertionFailed(); });
        popover.setOnSessionEndRequested([this] { session->pickerClosed(); });
        stateConnection = 0;
        session->setOnStateChanged(
            [this](const TriggerSessionState &state) { states.push_back(state); });
        session->start();
    }

    // Types text as the user would: each character reaches the field (when it shows typing) and
    // the session as a key-down, then the debounce passes.
    void type(std::string_view text, bool fieldShowsTyping = true) {
        for (const auto &character : graphemeClusters(text)) {
            if (fieldShowsTyping) {
                field->text = *field->text + character;
                field->selection =
                    TextRange{static_cast<std::int64_t>(utf16Length(*field->text)), 0};
            }
            session->handleKeyDown(character, kLetter, character == ":" ? kShiftModifier : 0,
                                   KeyDestination::application);
        }
        queue.advance(TriggerSession::kDetectionDebounce);
    }
    // A key as the keyboard hook delivers it: swallowed exactly when the published snapshot says
    // so.
    void press(KeyCode code, ModifierFlags flags = 0, std::string characters = {}) {
        const bool swallowed =
            KeystrokeMonitor::shouldConsume(code, flags, session->consumptionSnapshot()->load());
        session->handleKeyDown(characters, code, flags,
                               swallowed ? KeyDestination::picker : KeyDestination::application);
    }
    void deleteBackward() {
        auto clusters = graphemeClusters(*field->text);
        if (!clusters.empty()) {
            clusters.pop_back();
        }
        std::string text;
        for (const auto &cluster : clusters) {
            text += cluster;
        }
        field->text = text;
        field->selection = TextRange{static_cast<std::int64_t>(utf16Length(text)), 0};
        press(kSessionKeys.deleteKey, 0, "\b");
        queue.advance(TriggerSession::kDetectionDebounce);
    }
    [[nodiscard]] std::vector<DebugEvent> events(std::string_view name) const {
        std::vector<DebugEvent> found;
        for (const auto &event : log.snapshot()) {
            if (event.name == name) {
                found.push_back(event);
            }
        }
        return found;
    }
    [[nodiscard]] static std::string fieldValue(const DebugEvent &event, std::string_view key) {
        for (const auto &entry : event.fields) {
            if (entry.key == key) {
                return entry.value;
            }
        }
        return "<absent>";
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    DebugLog log{clock};
    NotificationHub hub;
    InMemoryUserDefaults defaults;
    FakeRestartManager restartManager;
    FakeCursorObserver cursorObserver;
    FakePopoverManager popover;
    FakeAnchorResolver anchorResolver;
    FakeFocusedElementProvider provider;
    FakeAccessibilityPlatform platform;
    CommandShortcutKeys shortcutKeys{[] { return CommandShortcutKeys::Layouts{}; }};
    std::optional<FocusedApplication> frontmost =
        FocusedApplication{kPid, "Target", "org.example.target"};
    bool appExcluded = false;
    std::optional<HiddenDocumentRequest> hiddenDocument; // none: the application shows its document
    std::optional<std::uint64_t> focusWindow = kPageWindow; // the top-level window with the keyboard
    KeysOnlyWindow keysOnly;
    std::map<int, TextInputEligibility> eligibilityById;
    std::shared_ptr<FakeAccessibilityElement> field = makeField(7);
    // The field's web document: it takes no text.
    std::shared_ptr<FakeAccessibilityElement> document = [this] {
        eligibilityById[12] = TextInputEligibility::nonEditable;
        return FakeAccessibilityElement::make(12, "AXGroup");
    }();
    FakeKeystrokeMonitor *monitor = nullptr;
    std::vector<TriggerSessionState> states;
    int stateConnection = 0;
    std::unique_ptr<TriggerSession> session;
};

TEST_F(TriggerSessionTest, TypingTriggerAndQueryOpensAndUpdatesPicker) {
    type("hi :smi");
    ASSERT_TRUE(session->isActive());
    EXPECT_EQ(session->currentFilter(), "smi");
    EXPECT_EQ(popover.calls.front(), "show");
    EXPECT_EQ(popover.lastQuery(), "smi");
    EXPECT_EQ(popover.shows.back().anchor.source, TriggerAnchor::Source::characterBounds);
    EXPECT_EQ(popover.shows.back().evidence, TriggerTextEvidence::accessibility);
    EXPECT_EQ(anchorResolver.triggerTexts, std::vector<std::string>{":smi"});
    type("l");
    EXPECT_EQ(popover.calls.back(), "update");
    EXPECT_EQ(popover.lastQuery(), "smil");
    EXPECT_EQ(anchorResolver.triggerTexts.size(), 1u); // the anchor is resolved once per session
    EXPECT_EQ(states.back(), (TriggerSessionState{true, "smil"}));
    const auto starts = events("trigger.start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(fieldValue(starts[0], "app"), "org.example.target");
    EXPECT_EQ(fieldValue(starts[0], "source"), "S1");
    EXPECT_EQ(fieldValue(starts[0], "evidence"), "E1");
    EXPECT_EQ(fieldValue(starts[0], "queryLen"), "3");
    EXPECT_EQ(events("trigger.update").size(), 1u);
}

TEST_F(TriggerSessionTest, TypedTextNeverReachesTheLog) {
    type("hi :smile");
    press(kSessionKeys.escape);
    popover.keyClosesPicker = true;
    press(kSessionKeys.escape);
    for (const auto &event : log.snapshot()) {
        for (const auto &entry : event.fields) {
            EXPECT_EQ(entry.value.find("smil"), std::string::npos)
                << event.name << " " << entry.key;
        }
    }
}

TEST_F(TriggerSessionTest, UnreadableFieldOpensFromKeystrokes) {
    field->selection.reset(); // no caret: the text before it cannot be read
    type("hey :cat", false);
    ASSERT_TRUE(session->isActive());
    EXPECT_EQ(session->currentFilter(), "cat");
    EXPECT_EQ(session->replacementTextEvidence(), TriggerTextEvidence::capturedKeystrokes);
    EXPECT_EQ(fieldValue(events("trigger.start").at(0), "evidence"), "E2");
}

TEST_F(TriggerSessionTest, FieldLaggingBehindTypingShowsBufferQuery) {
    type(":sm");
    field->text = ":sm"; // the field has not caught up with the last key yet
    session->handleKeyDown("i", kLetter, 0, KeyDestination::application);
    queue.advance(TriggerSession::kDetectionDebounce);
    EXPECT_EQ(session->currentFilter(), "smi");
}

// A sandboxed web page: its text comes later than the keys. The picker opens from the keys at the
// field's line, and moves to the trigger once a caret move shows it there; then it stays.
TEST_F(TriggerSessionTest, PickerOpenedBeforeTheFieldShowsTheTriggerMovesToItOnceShown) {
    field->text = "hi";
    field->selection = TextRange{2, 0};
    anchorResolver.source = TriggerAnchor::Source::currentLine;
    type(" :smi", false);
    ASSERT_TRUE(session->isActive());
    EXPECT_EQ(session->replacementTextEvidence(), TriggerTextEvidence::capturedKeystrokes);
    EXPECT_EQ(popover.shows.back().anchor.source, TriggerAnchor::Source::currentLine);
    const auto shows = popover.shows.size();

    field->text = "hi :smi";
    field->selection = TextRange{7, 0};
    anchorResolver.source = TriggerAnchor::Source::characterBounds;
    clock.advance(1s);
    session->cursorPositionDidChange();
    queue.advance(TriggerSession::kDetectionDebounce);
    ASSERT_TRUE(session->isActive());
    ASSERT_EQ(popover.shows.size(), shows + 1);
    EXPECT_EQ(popover.shows.back().anchor.source, TriggerAnchor::Source::characterBounds);
    EXPECT_EQ(popover.lastQuery(), "smi");

    const auto resolutions = anchorResolver.triggerTexts.size();
    type("l");
    EXPECT_EQ(popover.lastQuery(), "smil");
    EXPECT_EQ(popover.shows.back().anchor.source, TriggerAnchor::Source::characterBounds);
    EXPECT_EQ(anchorResolver.triggerTexts.size(), resolutions); // found for good
}

// A field whose best anchor stays its line is not asked again on every key.
TEST_F(TriggerSessionTest, FieldWithOnlyALineIsAskedForTheAnchorAFewTimes) {
    anchorResolver.source = TriggerAnchor::Source::currentLine;
    type(":s");
    for (const auto *letter : {"m", "i", "l", "e"}) {
        type(letter);
    }
    const auto resolutions = anchorResolver.triggerTexts.size();
    EXPECT_EQ(resolutions, 1u + TriggerSession::kProvisionalAnchorReadings);
    type("y");
    type("s");
    EXPECT_EQ(anchorResolver.triggerTexts.size(), resolutions);
    EXPECT_EQ(popover.lastQuery(), "smileys");
    EXPECT_EQ(popover.shows.back().anchor.source, TriggerAnchor::Source::currentLine);
}

TEST_F(TriggerSessionTest, EscapeThatClosesPickerEndsSessionAndNeedsFreshTrigger) {
    type(":smi");
    popover.keyClosesPicker = true;
    press(kSessionKeys.escape);
    EXPECT_FALSE(session->isActive());
    ASSERT_FALSE(popover.handledKeys.empty());
    EXPECT_EQ(popover.handledKeys.back().first, NavigationKey::escape);
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "navigationKey");
    EXPECT_EQ(popover.pickerEnds.back(), AnalyticsPickerEnd::typingContinued);
    EXPECT_TRUE(session->requiresCurrentBufferTrigger());
    // The field still shows ":smi": a caret move must not reopen it.
    clock.advance(1s);
    session->cursorPositionDidChange();
    EXPECT_FALSE(session->isActive());
}

TEST_F(TriggerSessionTest, ArrowWhilePickerShowsGoesToPicker) {
    type(":smi");
    press(kSessionKeys.downArrow);
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(popover.handledKeys.back().first, NavigationKey::downArrow);
    EXPECT_EQ(session->keystrokeBuffer().text(), ":smi"); // arrows keep the query typed so far
}

// A quick typist's letters after Return can reach the field before the session handles Return:
// Return confirms the keys typed before it, whether the picker is open already or not.
TEST_F(TriggerSessionTest, ReturnConfirmsTheKeysTypedBeforeItNotTheLettersAfterIt) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "picker open" : "picker not yet open");
        session->end(TriggerSessionEndReason::returnOrEscape, true);
        field->text = "";
        for (const auto *key : {"h", "i", " ", ":", "f", "i", "r", "e"}) {
            session->handleKeyDown(key, kLetter, 0, KeyDestination::application);
        }
        if (open) {
            field->text = "hi :fire";
            field->selection = TextRange{8, 0};
            queue.advance(TriggerSession::kDetectionDebounce);
            ASSERT_TRUE(session->isActive());
        }
        field->text = "hi :fireok";
        field->selection = TextRange{10, 0};
        const auto handled = popover.handledKeys.size();
        press(kSessionKeys.enter, 0, "\r");
        ASSERT_EQ(popover.handledKeys.size(), handled + 1);
        EXPECT_EQ(popover.handledKeys.back().first, NavigationKey::enter);
        EXPECT_EQ(popover.lastQuery(), "fire");
    }
}

TEST_F(TriggerSessionTest, KeyAfterKeptOpenInsertionEndsSession) {
    type(":smi");
    popover.startInsertion();
    type("x");
    EXPECT_FALSE(session->isActive());
    const auto end = events("trigger.end").back();
    EXPECT_EQ(fieldValue(end, "reason"), "N1");
    EXPECT_EQ(fieldValue(end, "inserted"), "true");
}

// The end record agrees with the insertion's own: an insertion that ended without the emoji in the
// field is not counted, one that reached it (the picker kept open) still is.
TEST_F(TriggerSessionTest, EndRecordSaysInsertedOnlyWhenAnInsertionReachedTheField) {
    type("a :smi");
    popover.startInsertion();
    popover.failInsertion();
    popover.requestSessionEnd();
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "inserted"), "false");

    type(" :fire");
    popover.startInsertion(); // kept open, inserted
    popover.startInsertion();
    popover.failInsertion();
    popover.requestSessionEnd();
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "inserted"), "true");
}

TEST_F(TriggerSessionTest, PickerClosingAfterInsertionNeedsFreshTrigger) {
    type("a :smi");
    popover.startInsertion();
    popover.requestSessionEnd();
    const auto end = events("trigger.end").back();
    EXPECT_EQ(fieldValue(end, "reason"), "pickerClosed");
    EXPECT_EQ(fieldValue(end, "inserted"), "true");
    type("l"); // the old trigger text is still in the field
    EXPECT_FALSE(session->isActive());
    type(" :d"); // a new trigger opens again
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(session->currentFilter(), "d");
}

TEST_F(TriggerSessionTest, DeletingTriggerEndsSessionAndMutesCaretMoves) {
    type(":");
    ASSERT_TRUE(session->isActive());
    deleteBackward();
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "triggerDeleted");
    field->text = ":"; // a stale read of the old text
    clock.advance(100ms);
    session->cursorPositionDidChange();
    EXPECT_FALSE(session->isActive());
}

TEST_F(TriggerSessionTest, ExcludedApplicationOpensNothingAndLogsOnce) {
    appExcluded = true;
    type("hi :smi");
    type(" :");
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(popover.shows.empty());
    const auto suppressed = events("trigger.suppressed");
    ASSERT_EQ(suppressed.size(), 1u);
    EXPECT_EQ(fieldValue(suppressed[0], "reason"), "appDisabled");
    EXPECT_EQ(fieldValue(suppressed[0], "app"), "org.example.target");
}

TEST_F(TriggerSessionTest, SecureFieldOpensNothingAndLogsNothing) {
    eligibilityById[7] = TextInputEligibility::secure;
    type("pw :smi");
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(popover.shows.empty());
    EXPECT_TRUE(events("trigger.suppressed").empty());
    EXPECT_TRUE(events("trigger.start").empty());
}

TEST_F(TriggerSessionTest, UnknownEligibilityOpensNothing) {
    eligibilityById[7] = TextInputEligibility::unknown;
    type(":smi");
    EXPECT_FALSE(session->isActive());
    ASSERT_FALSE(events("trigger.suppressed").empty());
    EXPECT_EQ(fieldValue(events("trigger.suppressed")[0], "reason"), "U1");
}

TEST_F(TriggerSessionTest, SettingsShortcutWhilePickerShows) {
    int opened = 0;
    const auto connection = hub.openSettingsRequested.connect([&] { ++opened; });
    type(":smi");
    press(shortcutKeys.keyCodes().settings, kCommandModifier, ",");
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "settingsShortcut");
}

TEST_F(TriggerSessionTest, CopyShortcutCopiesFocusedEmoji) {
    type(":smi");
    popover.copySucceeds = true;
    popover.canCopy = true;
    session->publishConsumptionState();
    press(shortcutKeys.keyCodes().copy, kCommandModifier, "c");
    EXPECT_EQ(popover.copyCalls, 1);
    popover.requestSessionEnd();
    const auto end = events("trigger.end").back();
    EXPECT_EQ(fieldValue(end, "reason"), "pickerClosed");
    EXPECT_EQ(fieldValue(end, "inserted"), "true");
}

// The hidden picker swallows nothing: the arrow is the field's, and the session follows the field.
TEST_F(TriggerSessionTest, HiddenEmptyPickerLeavesArrowToFieldAndFollowsIt) {
    defaults.set("emptySearchBehavior", std::string("hidePicker"));
    type(":");
    ASSERT_TRUE(session->isActive());
    EXPECT_FALSE(session->showsPicker());
    EXPECT_EQ(popover.calls.back(), "hide");
    field->selection = TextRange{0, 0}; // the arrow moved the caret before the trigger
    press(kSessionKeys.downArrow);
    queue.advance(TriggerSession::kDetectionDebounce);
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "N4");
    EXPECT_FALSE(session->requiresCurrentBufferTrigger());
    EXPECT_TRUE(popover.handledKeys.empty());
}

TEST_F(TriggerSessionTest, ConsumptionSnapshotFollowsKeystrokes) {
    type(":smi", false);
    field->selection.reset();
    // Before the debounce ran: the buffer holds a trigger typed into an editable field.
    session->handleKeyDown("l", kLetter, 0, KeyDestination::application);
    auto state = session->consumptionSnapshot()->load();
    EXPECT_TRUE(state.bufferedDetectionShowsPicker);
    EXPECT_EQ(state.namedKeys, kSessionKeys);
    eligibilityById[7] = TextInputEligibility::nonEditable;
    session->focusChanged(field, field, FocusedElementIdentity::make(*frontmost, field));
    session->handleKeyDown("x", kLetter, 0, KeyDestination::application);
    state = session->consumptionSnapshot()->load();
    EXPECT_FALSE(state.bufferedDetectionShowsPicker);
    EXPECT_EQ(state.pendingDetectionShowsPicker, std::optional<bool>(false));
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->published.back(), state); // the grabs follow every republish
}

// The hook reads a trigger from the keys itself only where the focus may take one, as last
// published: from the start on, before the focus is read, in editable fields and those not known
// yet; never in a password field, a field that takes no text or an excluded application. The
// focus revision tells the hook of every move, before a key is typed there.
TEST_F(TriggerSessionTest, PublishesWhereTheHookMayReadATrigger) {
    const auto published = [this] { return session->consumptionSnapshot()->load(); };
    EXPECT_TRUE(published().acceptsTrigger) << "focus not read yet";
    EXPECT_EQ(published().triggerCharacter, ":");
    for (const auto eligibility : {TextInputEligibility::nonEditable, TextInputEligibility::secure,
                                   TextInputEligibility::unknown, TextInputEligibility::editable}) {
        const auto other = makeField(30 + static_cast<int>(eligibility));
        eligibilityById[other->id] = eligibility;
        provider.focused = other;
        const auto revision = published().focusRevision;
        session->focusChanged(field, other, FocusedElementIdentity::make(*frontmost, other));
        EXPECT_GT(published().focusRevision, revision);
        EXPECT_EQ(published().acceptsTrigger, eligibility == TextInputEligibility::unknown ||
                                                  eligibility == TextInputEligibility::editable)
            << static_cast<int>(eligibility);
        field = other;
    }
    type("hi :smi");
    EXPECT_TRUE(published().isSessionActive);
    appExcluded = true;
    type("l");
    EXPECT_FALSE(published().acceptsTrigger) << "excluded";
    EXPECT_FALSE(published().isSessionActive);
    appExcluded = false;
    session->applicationChanged("org.example.other");
    EXPECT_TRUE(published().acceptsTrigger) << "another application";
    session->stop();
    EXPECT_FALSE(published().acceptsTrigger) << "stopped";
}

// Where the hook may hold the trigger character's keys for a moment: only where a trigger can
// start, as the focus is known, before a key is typed there. A stopped program then delays that key
// only in a field it reads (or a page that hides its text, after text typed there), never in a
// window without a text field.
struct TriggerStartCase {
    std::string_view name;
    std::function<void(TriggerSessionTest &)> focus;
    TriggerStart published;
};

class TriggerSessionTriggerStartTest : public TriggerSessionTest,
                                       public testing::WithParamInterface<TriggerStartCase> {
public:
    void focusOn(TextInputEligibility eligibility) {
        const auto other = makeField(30);
        eligibilityById[other->id] = eligibility;
        provider.focused = other;
        session->focusChanged(field, other, FocusedElementIdentity::make(*frontmost, other));
        field = other;
    }
};

// A row's focus move to a field of that eligibility.
std::function<void(TriggerSessionTest &)> focusOn(TextInputEligibility eligibility) {
    return [eligibility](TriggerSessionTest &t) {
        static_cast<TriggerSessionTriggerStartTest &>(t).focusOn(eligibility);
    };
}

TEST_P(TriggerSessionTriggerStartTest, PublishesWhereATriggerMayStart) {
    GetParam().focus(*this);
    EXPECT_EQ(session->consumptionSnapshot()->load().triggerStart, GetParam().published);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionTriggerStartTest,
    testing::Values(
        TriggerStartCase{"readableEditableField", focusOn(TextInputEligibility::editable),
                         TriggerStart::inField},
        TriggerStartCase{"focusNotReadYet", [](TriggerSessionTest &) {}, TriggerStart::nowhere},
        TriggerStartCase{"focusReadForAKey", [](TriggerSessionTest &t) { t.type("h"); },
                         TriggerStart::inField},
        TriggerStartCase{"noFocus",
                         [](TriggerSessionTest &t) {
                             t.provider.focused = nullptr;
                             t.session->focusLost();
                         },
                         TriggerStart::nowhere},
        TriggerStartCase{"nonEditableFocus", focusOn(TextInputEligibility::nonEditable),
                         TriggerStart::nowhere},
        TriggerStartCase{"secureField", focusOn(TextInputEligibility::secure),
                         TriggerStart::nowhere},
        TriggerStartCase{"focusOfUnknownKind", focusOn(TextInputEligibility::unknown),
                         TriggerStart::nowhere},
        TriggerStartCase{"excludedApplication",
                         [](TriggerSessionTest &t) {
                             t.appExcluded = true;
                             t.type("h");
                         },
                         TriggerStart::nowhere},
        TriggerStartCase{"keysOnlyPage",
                         [](TriggerSessionTest &t) {
                             t.hiddenDocument = HiddenDocumentRequest{};
                             t.provider.focused = nullptr;
                             t.session->applicationChanged("org.example.browser");
                         },
                         TriggerStart::afterTypedText},
        TriggerStartCase{"keysOnlySession",
                         [](TriggerSessionTest &t) {
                             t.hiddenDocument = HiddenDocumentRequest{};
                             t.provider.focused = nullptr;
                             t.type("hi :thumbs", false);
                             ASSERT_TRUE(t.session->isActive());
                         },
                         TriggerStart::afterTypedText},
        TriggerStartCase{"pageStillAppearing",
                         [](TriggerSessionTest &t) {
                             t.hiddenDocument = HiddenDocumentRequest{t.clock.uptime()};
                             t.provider.focused = nullptr;
                             t.session->applicationChanged("org.example.browser");
                         },
                         TriggerStart::inField}),
    [](const auto &row) { return std::string(row.param.name); });

// Return pressed while the focus moves to a button of a dialog of the same application: the hook
// keeps it for the picker, and the session, reading the focus, ends without acting on it. The key
// goes back to the application, so the dialog gets it; a key the picker did take stays taken.
TEST_F(TriggerSessionTest, KeptKeyTheSessionDidNotActOnIsHandedBack) {
    session->focusChanged(nullptr, field, FocusedElementIdentity::make(*frontmost, field));
    type("hi :thumbs");
    ASSERT_TRUE(session->isActive());
    press(kSessionKeys.downArrow);
    EXPECT_EQ(popover.handledKeys.size(), 1u);
    auto button = FakeAccessibilityElement::make(21, "AXButton");
    eligibilityById[21] = TextInputEligibility::nonEditable;
    provider.focused = button;
    session->focusChanged(field, button, FocusedElementIdentity::make(*frontmost, button));
    ASSERT_TRUE(session->isActive()); // settling: the move may be a grab's flicker
    ASSERT_TRUE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                session->consumptionSnapshot()->load()));
    press(kSessionKeys.enter, 0, "\r");
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(popover.handledKeys.size(), 1u); // the picker never had it
    EXPECT_EQ(monitor->handedBack, std::vector<KeyCode>{kSessionKeys.enter});
}

TEST_F(TriggerSessionTest, FocusMovingToAnotherFieldEndsSession) {
    session->focusChanged(nullptr, field, FocusedElementIdentity::make(*frontmost, field));
    type(":smi");
    ASSERT_TRUE(session->isActive());
    auto other = makeField(8);
    provider.focused = other;
    session->focusChanged(field, other, FocusedElementIdentity::make(*frontmost, other));
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "focusChanged");
    EXPECT_EQ(popover.pickerEnds.back(), AnalyticsPickerEnd::focusChanged);
}

TEST_F(TriggerSessionTest, TriggerTypedJustBeforeFieldTookFocusIsFound) {
    auto label = makeField(9);
    eligibilityById[9] = TextInputEligibility::nonEditable;
    provider.focused = label;
    session->focusChanged(nullptr, label, FocusedElementIdentity::make(*frontmost, label));
    session->handleKeyDown(":", kLetter, kShiftModifier, KeyDestination::application);
    EXPECT_EQ(fieldValue(events("trigger.suppressed").at(0), "reason"), "nonEditableFocus");
    field->text = ":";
    field->selection = TextRange{1, 0};
    provider.focused = field;
    clock.advance(500ms);
    session->focusChanged(label, field, FocusedElementIdentity::make(*frontmost, field));
    EXPECT_TRUE(session->isActive());
}

TEST_F(TriggerSessionTest, CaretMoveDetectsFromKeystrokeOnlyShortlyAfterOne) {
    type("x");
    field->text = ":ab";
    field->selection = TextRange{3, 0};
    clock.advance(70ms); // 0.1 s after the key
    session->cursorPositionDidChange();
    ASSERT_FALSE(events("trigger.detect").empty());
    EXPECT_EQ(fieldValue(events("trigger.detect").back(), "source"), "S1");
    session->end(TriggerSessionEndReason::dismissed);
    clock.advance(200ms);
    session->cursorPositionDidChange();
    EXPECT_EQ(fieldValue(events("trigger.detect").back(), "source"), "S2");
}

TEST_F(TriggerSessionTest, ForcedEndWithoutSessionStillPublishes) {
    session->dismiss();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], (TriggerSessionState{false, ""}));
    EXPECT_TRUE(events("trigger.end").empty());
}

// The hook's grabs follow each publication: an end tells it once.
TEST_F(TriggerSessionTest, EndingASessionPublishesItsStateOnce) {
    type(":smi");
    queue.advance(TriggerSession::kDetectionDebounce);
    ASSERT_TRUE(session->isActive());
    ASSERT_NE(monitor, nullptr);
    const auto before = monitor->published.size();
    session->dismiss();
    EXPECT_EQ(monitor->published.size(), before + 1);
    EXPECT_FALSE(monitor->published.back().isSessionActive);
}

TEST_F(TriggerSessionTest, RevokedAccessStopsMonitorAndPublishes) {
    ASSERT_NE(monitor, nullptr);
    session->accessibilityRevoked();
    EXPECT_EQ(monitor->stopCount, 1);
    EXPECT_EQ(cursorObserver.stopCount, 1);
    EXPECT_EQ(states.size(), 1u);
    EXPECT_TRUE(events("trigger.end").empty());
}

TEST_F(TriggerSessionTest, WithoutTrustTriggerIsOnlyRecorded) {
    restartManager.trusted = false;
    session->handleKeyDown(":", kLetter, kShiftModifier, KeyDestination::application);
    queue.advance(1s);
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(fieldValue(events("trigger.suppressed").at(0), "reason"), "accessibilityNotGranted");
}

TEST_F(TriggerSessionTest, LockedScreenEmptiesBuffer) {
    field->selection.reset();
    type("secret :pw", false);
    ASSERT_FALSE(session->keystrokeBuffer().empty());
    session->handleCapturePaused();
    EXPECT_TRUE(session->keystrokeBuffer().empty());
    EXPECT_FALSE(session->isActive());
}

TEST_F(TriggerSessionTest, ScreenLockPausesCaptureAndForgetsTyping) {
    type("hi :smi");
    ASSERT_TRUE(session->isActive());
    session->setScreenLocked(true);
    EXPECT_TRUE(monitor->capturePaused);
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(session->keystrokeBuffer().empty());
    session->start(); // a monitor built while locked starts paused
    EXPECT_TRUE(monitor->capturePaused);
    session->setScreenLocked(false);
    EXPECT_FALSE(monitor->capturePaused);
}

// Keys another program's grab took (a password prompt over the field, a menu): they come without
// their characters, as the hook reports them, and went nowhere near the field.
struct KeysToOtherClientCase {
    std::string_view name;
    bool fieldReadable; // false: only the keys tell what is typed there
    bool hiddenPage;    // the application hides its page: the keys are the only witness
};

class TriggerSessionKeysToOtherClientTest
    : public TriggerSessionTest,
      public testing::WithParamInterface<KeysToOtherClientCase> {
public:
    void typeToOtherClient(std::string_view text) {
        for (const auto &character : graphemeClusters(text)) {
            session->handleKeyDown("", kLetter, character == ":" ? kShiftModifier : 0,
                                   KeyDestination::otherClient);
        }
        queue.advance(TriggerSession::kDetectionDebounce);
    }
};

TEST_P(TriggerSessionKeysToOtherClientTest, OpenNothingAndEndWhatIsOpen) {
    const auto &row = GetParam();
    if (!row.fieldReadable) {
        field->selection.reset();
    }
    if (row.hiddenPage) {
        hiddenDocument = HiddenDocumentRequest{std::nullopt};
        provider.focused = nullptr;
    }
    type("hi ", row.fieldReadable);
    typeToOtherClient(":heart");
    session->handleKeyDown("", kSessionKeys.enter, 0, KeyDestination::otherClient);
    queue.advance(2s);
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(popover.shows.empty());
    EXPECT_TRUE(events("trigger.start").empty());
    EXPECT_TRUE(session->keystrokeBuffer().empty());
    if (row.fieldReadable) {
        // A popover's own field in the frontmost window shows the keys: its caret moving opens
        // nothing while the keys go to the popover.
        field->text = "hi :heart";
        field->selection = TextRange{9, 0};
        clock.advance(1s);
        session->cursorPositionDidChange();
        queue.advance(2s);
        EXPECT_FALSE(session->isActive());
        EXPECT_TRUE(popover.shows.empty());
        field->text = "hi ";
        field->selection = TextRange{3, 0};
    }

    // The prompt closed: the field's own typing opens the picker again.
    type("hey :cat", row.fieldReadable);
    queue.advance(2s);
    ASSERT_TRUE(session->isActive());
    EXPECT_EQ(session->currentFilter(), "cat");

    // A menu takes the keyboard while the picker shows: the picker goes, Return is not its.
    typeToOtherClient("x");
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "focusLost");
    EXPECT_FALSE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                 session->consumptionSnapshot()->load()));
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerSessionKeysToOtherClientTest,
                         testing::Values(KeysToOtherClientCase{"readableField", true, false},
                                         KeysToOtherClientCase{"unreadableField", false, false},
                                         KeysToOtherClientCase{"hiddenPage", false, true}),
                         [](const auto &row) { return std::string(row.param.name); });

struct TriggerPreferenceCase {
    std::string_view name;
    std::string stored;
    std::string expected;
};

class TriggerSessionPreferenceTest : public TriggerSessionTest,
                                     public testing::WithParamInterface<TriggerPreferenceCase> {};

TEST_P(TriggerSessionPreferenceTest, ReadsTriggerCharacterPreference) {
    defaults.set("triggerCharacter", GetParam().stored);
    EXPECT_EQ(session->triggerCharacter(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerSessionPreferenceTest,
                         testing::Values(TriggerPreferenceCase{"semicolon", ";", ";"},
                                         TriggerPreferenceCase{"twoCharacters", "ab", ":"},
                                         TriggerPreferenceCase{"space", " ", ":"},
                                         TriggerPreferenceCase{"digit", "7", ":"},
                                         TriggerPreferenceCase{"letter", "x", ":"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TriggerSessionTest, TriggerCharacterChangeEndsSession) {
    type(":smi");
    defaults.set("triggerCharacter", std::string(";"));
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "triggerCharacterChanged");
    type(" ;cat");
    EXPECT_EQ(session->currentFilter(), "cat");
}

struct EndReasonCase {
    TriggerSessionEndReason reason;
    std::string_view logged;
    AnalyticsPickerEnd end;
};

// A key pressed while the picker shows ":smi": what the field then holds before its caret, and what
// the session does. Linux toolkits type nothing for Alt or Super with a letter, delete a word with
// Ctrl+BackSpace and the next word with Ctrl+Delete; navigation keys with Ctrl, Alt or Super are
// the application's shortcuts.
struct KeyInSessionCase {
    std::string_view name;
    KeyCode keyCode;
    ModifierFlags flags;
    std::string_view characters;
    std::string_view fieldAfter;
    std::optional<std::string_view> query; // the session's query afterwards; none: ended
    std::string_view endReason;            // when ended
    bool pickerGotKey;
};

class TriggerSessionKeyTest : public TriggerSessionTest,
                              public testing::WithParamInterface<KeyInSessionCase> {};

TEST_P(TriggerSessionKeyTest, FollowsWhatTheKeyDidToTheField) {
    const auto &row = GetParam();
    type("hi :smi");
    ASSERT_TRUE(session->isActive());
    field->text = std::string(row.fieldAfter);
    field->selection = TextRange{static_cast<std::int64_t>(utf16Length(row.fieldAfter)), 0};
    press(row.keyCode, row.flags, std::string(row.characters));
    queue.advance(TriggerSession::kDetectionDebounce);
    EXPECT_EQ(!popover.handledKeys.empty(), row.pickerGotKey);
    if (row.query) {
        EXPECT_TRUE(session->isActive());
        EXPECT_EQ(session->currentFilter(), *row.query);
    } else {
        EXPECT_FALSE(session->isActive());
        EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), row.endReason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionKeyTest,
    testing::Values(
        KeyInSessionCase{"altLetterTypesNothing", kLetter, kOptionModifier, "x", "hi :smi", "smi",
                         "", false},
        KeyInSessionCase{"superLetterTypesNothing", kLetter, kControlModifier, "x", "hi :smi",
                         "smi", "", false},
        KeyInSessionCase{"plainLetterExtends", kLetter, 0, "l", "hi :smil", "smil", "", false},
        KeyInSessionCase{"ctrlBackSpaceDeletesWord", kSessionKeys.deleteKey, kCommandModifier, "\b",
                         "hi :", "", "", false},
        KeyInSessionCase{"ctrlDeleteDeletesNextWord", kSessionKeys.forwardDelete, kCommandModifier,
                         "", "hi :smi", "smi", "", false},
        KeyInSessionCase{"plainDeleteEndsSession", kSessionKeys.forwardDelete, 0, "", "hi :smi",
                         std::nullopt, "triggerDeleted", false},
        KeyInSessionCase{"tabEndsSession", kSessionKeys.tab, 0, "\t", "hi :smi\t", std::nullopt,
                         "triggerDeleted", false},
        KeyInSessionCase{"ctrlReturnIsTheApplications", kSessionKeys.enter, kCommandModifier, "\r",
                         "hi :smi\n", std::nullopt, "returnOrEscape", false},
        KeyInSessionCase{"altLeftIsTheApplications", kSessionKeys.leftArrow, kOptionModifier, "",
                         "hi :", "", "", false},
        KeyInSessionCase{"shiftLeftIsThePickers", kSessionKeys.leftArrow, kShiftModifier, "",
                         "hi :smi", "smi", "", true},
        KeyInSessionCase{"escapeIsThePickers", kSessionKeys.escape, 0, "\x1b", "hi :smi", "smi", "",
                         true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(KeystrokeBuffer, DeletesLastWordAsToolkitsDo) {
    EXPECT_EQ(KeystrokeBuffer::withoutLastWord(":smi"), ":");
    EXPECT_EQ(KeystrokeBuffer::withoutLastWord(":"), "");
    EXPECT_EQ(KeystrokeBuffer::withoutLastWord("hi :"), "hi ");
    EXPECT_EQ(KeystrokeBuffer::withoutLastWord("hi :smile_cat  "), "hi :");
    EXPECT_EQ(KeystrokeBuffer::withoutLastWord("café"), "");
    EXPECT_EQ(KeystrokeBuffer::withoutLastWord(""), "");
}

// A keystroke reads the stretch before the caret the detection looks at, never the field's value.
TEST_F(TriggerSessionTest, KeystrokeReadsOnlyTheTextBeforeTheCaret) {
    field->text = std::string(1'000'000, 'x') + " hi ";
    field->selection = TextRange{static_cast<std::int64_t>(utf16Length(*field->text)), 0};
    type(":smi");
    ASSERT_EQ(session->currentFilter(), "smi");
    EXPECT_EQ(field->readCount("AXValue"), 0);
    ASSERT_FALSE(field->stringReads.empty());
    for (const auto &range : field->stringReads) {
        EXPECT_LE(range.length, TriggerSession::kTextBeforeCaretReadLength);
    }
}

// What happens to an open session when the world around it changes.
struct WorldChangeCase {
    std::string_view name;
    std::function<void(TriggerSessionTest &)> change;
    std::optional<std::string_view> endReason; // none: the session stays open
};

class TriggerSessionWorldTest : public TriggerSessionTest,
                                public testing::WithParamInterface<WorldChangeCase> {};

TEST_P(TriggerSessionWorldTest, EndsOrStaysOpen) {
    const auto &row = GetParam();
    session->applicationChanged(frontmost->bundleIdentifier);
    session->focusChanged(nullptr, field, FocusedElementIdentity::make(*frontmost, field));
    type("hi :smi");
    ASSERT_TRUE(session->isActive());
    row.change(*this);
    if (row.endReason) {
        EXPECT_FALSE(session->isActive());
        ASSERT_FALSE(events("trigger.end").empty());
        EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), *row.endReason);
    } else {
        EXPECT_TRUE(session->isActive());
        EXPECT_TRUE(events("trigger.end").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionWorldTest,
    testing::Values(
        WorldChangeCase{"sameApplicationAgain",
                        [](TriggerSessionTest &t) {
                            t.session->applicationChanged(std::string("org.example.target"));
                        },
                        std::nullopt},
        WorldChangeCase{"applicationChanged",
                        [](TriggerSessionTest &t) {
                            t.session->applicationChanged(std::string("org.example.other"));
                        },
                        "appChanged"},
        WorldChangeCase{"applicationLost",
                        [](TriggerSessionTest &t) { t.session->applicationLost(); }, "appLost"},
        WorldChangeCase{"focusLost",
                        [](TriggerSessionTest &t) {
                            t.provider.focused = nullptr;
                            t.session->focusLost();
                            t.queue.advance(TriggerSession::kFocusSettle);
                        },
                        "focusLost"},
        // Gecko and LibreOffice report the field's document (or nothing) as focused while a key
        // grab is active, and the field again right after.
        WorldChangeCase{"focusUnreadableForAMoment",
                        [](TriggerSessionTest &t) {
                            t.provider.focused = nullptr;
                            t.session->focusLost();
                            t.queue.advance(TriggerSession::kFocusSettle / 2);
                            t.provider.focused = t.field;
                            t.queue.advance(TriggerSession::kFocusSettle);
                        },
                        std::nullopt},
        WorldChangeCase{
            "focusFlickersToTheDocumentAndBack",
            [](TriggerSessionTest &t) {
                t.session->focusChanged(t.field, t.document,
                                        FocusedElementIdentity::make(*t.frontmost, t.document));
                t.session->focusChanged(t.document, t.field,
                                        FocusedElementIdentity::make(*t.frontmost, t.field));
                t.queue.advance(TriggerSession::kFocusSettle);
            },
            std::nullopt},
        WorldChangeCase{"focusBackOnlyWhenSettled",
                        [](TriggerSessionTest &t) {
                            t.session->focusChanged(
                                t.field, t.document,
                                FocusedElementIdentity::make(*t.frontmost, t.document));
                            // The tracker's read came too early; the settle check reads again.
                            t.queue.advance(TriggerSession::kFocusSettle);
                        },
                        std::nullopt},
        WorldChangeCase{"focusStaysOnTheDocument",
                        [](TriggerSessionTest &t) {
                            t.provider.focused = t.document;
                            t.session->focusChanged(
                                t.field, t.document,
                                FocusedElementIdentity::make(*t.frontmost, t.document));
                            EXPECT_TRUE(t.session->isActive());
                            t.queue.advance(TriggerSession::kFocusSettle);
                        },
                        "focusChanged"},
        WorldChangeCase{"sameFocusReported",
                        [](TriggerSessionTest &t) {
                            t.session->focusChanged(
                                t.field, t.field,
                                FocusedElementIdentity::make(*t.frontmost, t.field));
                        },
                        std::nullopt},
        WorldChangeCase{"focusMovedIntoPasswordField",
                        [](TriggerSessionTest &t) {
                            auto password = makeField(11);
                            t.eligibilityById[11] = TextInputEligibility::secure;
                            t.provider.focused = password;
                            t.session->focusChanged(
                                t.field, password,
                                FocusedElementIdentity::make(*t.frontmost, password));
                        },
                        "focusChanged"},
        WorldChangeCase{"returnFromAnotherKey",
                        [](TriggerSessionTest &t) {
                            t.session->handleKeyDown("\r", kLetter, 0, KeyDestination::application);
                        },
                        "returnOrEscape"},
        WorldChangeCase{"escapeFromAnotherKey",
                        [](TriggerSessionTest &t) {
                            t.session->handleKeyDown("\x1b", kLetter, 0,
                                                     KeyDestination::application);
                        },
                        "returnOrEscape"},
        WorldChangeCase{"lineFeed",
                        [](TriggerSessionTest &t) {
                            t.session->handleKeyDown("\n", kLetter, 0, KeyDestination::application);
                        },
                        "returnOrEscape"},
        WorldChangeCase{"triggerCharacterChanged",
                        [](TriggerSessionTest &t) { t.session->setTriggerCharacter(";"); },
                        "triggerCharacterChanged"}),
    [](const auto &row) { return std::string(row.param.name); });

// A key typed where no trigger may open a session: what is recorded, and that nothing opens.
struct ClosedFieldCase {
    std::string_view name;
    std::optional<TextInputEligibility> eligibility; // none: no focused element can be read
    std::optional<std::string_view>
        suppression; // the "reason" of "trigger.suppressed"; none: nothing logged
};

class TriggerSessionClosedFieldTest : public TriggerSessionTest,
                                      public testing::WithParamInterface<ClosedFieldCase> {};

TEST_P(TriggerSessionClosedFieldTest, RecordsSuppressionAndOpensNothing) {
    const auto &row = GetParam();
    if (row.eligibility) {
        eligibilityById[7] = *row.eligibility;
    } else {
        provider.focused = nullptr;
    }
    field->text = "hi :";
    field->selection = TextRange{4, 0};
    session->handleKeyDown(":", kLetter, kShiftModifier, KeyDestination::application);
    session->handleKeyDown(":", kLetter, kShiftModifier,
                           KeyDestination::application); // logged once
    field->text = "hi ::smi";
    field->selection = TextRange{8, 0};
    type("smi", false);
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(popover.shows.empty());
    const auto suppressed = events("trigger.suppressed");
    if (row.suppression) {
        ASSERT_EQ(suppressed.size(), 1u);
        EXPECT_EQ(fieldValue(suppressed[0], "reason"), *row.suppression);
    } else {
        EXPECT_TRUE(suppressed.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionClosedFieldTest,
    testing::Values(
        ClosedFieldCase{"noFocusedInput", std::nullopt, "noFocusedInput"},
        ClosedFieldCase{"nonEditable", TextInputEligibility::nonEditable, "nonEditableFocus"},
        ClosedFieldCase{"secureLogsNothing", TextInputEligibility::secure, std::nullopt},
        ClosedFieldCase{"unknownEligibility", TextInputEligibility::unknown, "U1"}),
    [](const auto &row) { return std::string(row.param.name); });

// An application that hides its page until asked: keys typed before its field can be read wait for
// the focus to arrive (up to 2 s after the request); where it never does, the keys alone open the
// session.
struct HiddenPageCase {
    std::string_view name;
    bool askedJustNow; // false: it could not be asked (not on the accessibility bus)
    std::string_view
        arrives; // what takes the focus 0.6 s after the keys: "field", "document" or "nothing"
    std::optional<std::string_view> evidence; // of the session that opens; none: no session
    std::optional<std::string_view> suppression;
};

class TriggerSessionHiddenPageTest : public TriggerSessionTest,
                                     public testing::WithParamInterface<HiddenPageCase> {};

TEST_P(TriggerSessionHiddenPageTest, KeysWaitForThePageFieldThenStandAlone) {
    const auto &row = GetParam();
    hiddenDocument =
        HiddenDocumentRequest{row.askedJustNow ? std::optional(clock.uptime()) : std::nullopt};
    provider.focused = nullptr; // only empty frames so far
    clock.advance(100ms);
    type("hi :th", false);
    session->focusLost(); // the focus poll finds nothing to read, as always on such a page
    type("umbs", false);
    if (row.askedJustNow) {
        EXPECT_FALSE(session->isActive()); // nothing is decided before the field had its time
        EXPECT_TRUE(events("trigger.suppressed").empty());
        queue.advance(500ms);
        if (row.arrives == "field") {
            field->text = "hi :thumbs";
            field->selection = TextRange{10, 0};
            provider.focused = field;
            session->focusChanged(nullptr, field, FocusedElementIdentity::make(*frontmost, field));
        } else if (row.arrives == "document") {
            provider.focused = document;
            session->focusChanged(nullptr, document,
                                  FocusedElementIdentity::make(*frontmost, document));
        }
        queue.advance(2s);
    }
    ASSERT_EQ(session->isActive(), row.evidence.has_value());
    const auto suppressed = events("trigger.suppressed");
    ASSERT_EQ(suppressed.size(), row.suppression ? 1u : 0u);
    if (row.suppression) {
        EXPECT_EQ(fieldValue(suppressed[0], "reason"), *row.suppression);
    }
    if (!row.evidence) {
        EXPECT_TRUE(popover.shows.empty());
        EXPECT_TRUE(session->keystrokeBuffer().empty());
        return;
    }
    EXPECT_EQ(session->currentFilter(), "thumbs");
    EXPECT_EQ(fieldValue(events("trigger.start").at(0), "evidence"), *row.evidence);
    EXPECT_EQ(popover.shows.back().evidence, *row.evidence == "E2"
                                                 ? TriggerTextEvidence::capturedKeystrokes
                                                 : TriggerTextEvidence::accessibility);
    EXPECT_EQ(anchorResolver.triggerTexts.size(), 1u); // once, when the session opened
    if (row.arrives == "nothing") {
        session->focusLost();
        queue.advance(1s); // past the time a lost focus is given to come back
        ASSERT_TRUE(session->isActive());
    }
    // More keys keep the session on what is typed, and Return goes to the picker.
    type("u", row.arrives == "field");
    EXPECT_EQ(session->currentFilter(), "thumbsu");
    EXPECT_TRUE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                session->consumptionSnapshot()->load()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionHiddenPageTest,
    testing::Values(HiddenPageCase{"fieldArrivesInTime", true, "field", "E1", std::nullopt},
                    HiddenPageCase{"fieldNeverReadable", true, "nothing", "E2", std::nullopt},
                    HiddenPageCase{"notOnTheBus", false, "nothing", "E2", std::nullopt},
                    HiddenPageCase{"focusSettlesOnTheDocument", true, "document", std::nullopt,
                                   "nonEditableFocus"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TriggerSessionTest, HiddenPageKeyThatMayMoveTheCaretUnseenEndsTheSession) {
    hiddenDocument = HiddenDocumentRequest{}; // not on the bus
    provider.focused = nullptr;
    type("hi ", false);
    for (const auto &[name, keyCode, flags, characters] :
         std::vector<std::tuple<std::string, KeyCode, ModifierFlags, std::string>>{
             {"Home", 110, 0, ""}, {"paste", 55, kCommandModifier, "v"}, {"End", 115, 0, ""}}) {
        type(":thu", false);
        ASSERT_TRUE(session->isActive()) << name;
        session->handleKeyDown(characters, keyCode, flags, KeyDestination::application);
        EXPECT_FALSE(session->isActive()) << name;
        EXPECT_TRUE(session->keystrokeBuffer().empty()) << name;
        type("mbs", false); // what follows no longer makes a trigger from the earlier keys
        EXPECT_FALSE(session->isActive()) << name;
        type(" ", false);
    }
}

TEST_F(TriggerSessionTest, HiddenPageKeysBeforeTheFocusArrivesKeepReturnAndEscapeForThePage) {
    hiddenDocument = HiddenDocumentRequest{clock.uptime()};
    provider.focused = nullptr;
    type(":thumbs", false);
    EXPECT_FALSE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                 session->consumptionSnapshot()->load()));
    press(kSessionKeys.enter, 0, "\r");
    queue.advance(3s);
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(session->keystrokeBuffer().empty());
    EXPECT_TRUE(popover.shows.empty());
}

// Where the page cannot be read, the keys are all there is: they count only in the window that had
// the keyboard for all of them, and a trigger opens a session only after a character typed there
// (a command line's ":w", typed first or after Return or Escape, stays the application's).
struct KeysOnlyOpeningCase {
    std::string_view name;
    std::function<void(TriggerSessionTest &)> keys;
    bool opens;
};

class TriggerSessionKeysOnlyOpeningTest : public TriggerSessionTest,
                                          public testing::WithParamInterface<KeysOnlyOpeningCase> {};

TEST_P(TriggerSessionKeysOnlyOpeningTest, OpensOnlyForATriggerAfterTextInTheSameWindow) {
    const auto &row = GetParam();
    hiddenDocument = HiddenDocumentRequest{}; // not on the bus
    provider.focused = nullptr;
    row.keys(*this);
    ASSERT_EQ(session->isActive(), row.opens);
    EXPECT_EQ(popover.shows.empty(), !row.opens);
    // Return goes to the picker only over a session that opened.
    EXPECT_EQ(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                              session->consumptionSnapshot()->load()),
              row.opens);
    if (row.opens) {
        EXPECT_EQ(session->currentFilter(), "thumbs");
        EXPECT_EQ(keysOnly.window(), focusWindow);
    } else {
        EXPECT_EQ(keysOnly.window(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionKeysOnlyOpeningTest,
    testing::Values(
        KeysOnlyOpeningCase{"afterText", [](TriggerSessionTest &t) { t.type("hi :thumbs", false); },
                            true},
        KeysOnlyOpeningCase{"afterAnEndedTrigger",
                            [](TriggerSessionTest &t) {
                                t.type("hi :zz ", false);
                                t.type(":thumbs", false);
                            },
                            true},
        KeysOnlyOpeningCase{"typedFirst", [](TriggerSessionTest &t) { t.type(":thumbs", false); },
                            false},
        // BackSpace takes back what it deletes; Tab and Delete leave what stands before the caret.
        KeysOnlyOpeningCase{"afterADeletedSemicolon",
                            [](TriggerSessionTest &t) {
                                t.type("hi ;", false);
                                t.press(kSessionKeys.deleteKey, 0, "\b");
                                t.type(":thumbs", false);
                            },
                            true},
        KeysOnlyOpeningCase{"afterADeletedTrigger",
                            [](TriggerSessionTest &t) {
                                t.type("hi :x", false);
                                t.press(kSessionKeys.deleteKey, 0, "\b");
                                t.press(kSessionKeys.deleteKey, 0, "\b");
                                t.type(":thumbs", false);
                            },
                            true},
        KeysOnlyOpeningCase{"afterADeletedSecondSpace",
                            [](TriggerSessionTest &t) {
                                t.type("hi  ", false);
                                t.press(kSessionKeys.deleteKey, 0, "\b");
                                t.type(":thumbs", false);
                            },
                            true},
        KeysOnlyOpeningCase{"afterAWordDeleted",
                            [](TriggerSessionTest &t) {
                                t.type("hi there", false);
                                t.press(kSessionKeys.deleteKey, kCommandModifier, "");
                                t.type(":thumbs", false);
                            },
                            true},
        KeysOnlyOpeningCase{"afterTab",
                            [](TriggerSessionTest &t) {
                                t.type("hi ", false);
                                t.press(kSessionKeys.tab, 0, "\t");
                                t.type(":thumbs", false);
                            },
                            true},
        KeysOnlyOpeningCase{"afterDelete",
                            [](TriggerSessionTest &t) {
                                t.type("hi ", false);
                                t.press(kSessionKeys.forwardDelete, 0, "\x7f");
                                t.type(":thumbs", false);
                            },
                            true},
        KeysOnlyOpeningCase{"rightAfterTheLetterOfADeletedSpace",
                            [](TriggerSessionTest &t) {
                                t.type("hi ", false);
                                t.press(kSessionKeys.deleteKey, 0, "\b");
                                t.type(":thumbs", false);
                            },
                            false},
        KeysOnlyOpeningCase{"afterAllTextDeleted",
                            [](TriggerSessionTest &t) {
                                t.type("hi", false);
                                t.press(kSessionKeys.deleteKey, 0, "\b");
                                t.press(kSessionKeys.deleteKey, 0, "\b");
                                t.type(":thumbs", false);
                            },
                            false},
        KeysOnlyOpeningCase{"afterTabTypedFirst",
                            [](TriggerSessionTest &t) {
                                t.press(kSessionKeys.tab, 0, "\t");
                                t.type(":thumbs", false);
                            },
                            false},
        KeysOnlyOpeningCase{"afterEscape",
                            [](TriggerSessionTest &t) {
                                t.type("ihello", false);
                                t.press(kSessionKeys.escape, 0, "\x1b");
                                t.type(":thumbs", false);
                            },
                            false},
        KeysOnlyOpeningCase{"afterReturn",
                            [](TriggerSessionTest &t) {
                                t.type("ls", false);
                                t.press(kSessionKeys.enter, 0, "\r");
                                t.type(":thumbs", false);
                            },
                            false},
        KeysOnlyOpeningCase{"afterHome",
                            [](TriggerSessionTest &t) {
                                t.type("hi ", false);
                                t.session->handleKeyDown("", 110, 0, KeyDestination::application);
                                t.type(":thumbs", false);
                            },
                            false},
        KeysOnlyOpeningCase{"textTypedInAnotherWindow",
                            [](TriggerSessionTest &t) {
                                t.focusWindow = kPopupWindow;
                                t.type("hi ", false);
                                t.focusWindow = kPageWindow;
                                t.type(":thumbs", false);
                            },
                            false},
        KeysOnlyOpeningCase{"keyboardOnNoWindow",
                            [](TriggerSessionTest &t) {
                                t.focusWindow.reset();
                                t.type("hi :thumbs", false);
                            },
                            false}),
    [](const auto &row) { return std::string(row.param.name); });

// A second window of the same process takes the keyboard while a session known from the keys alone
// is open: a popup, a second browser window, a script's focus move. The session ends, so nothing is
// inserted there, whether the activation is reported first or the next key shows it.
struct KeysOnlyWindowChangeCase {
    std::string_view name;
    std::function<void(TriggerSessionTest &)> change;
};

class TriggerSessionKeysOnlyWindowTest
    : public TriggerSessionTest,
      public testing::WithParamInterface<KeysOnlyWindowChangeCase> {};

TEST_P(TriggerSessionKeysOnlyWindowTest, AnotherWindowTakingTheKeyboardEndsTheSession) {
    hiddenDocument = HiddenDocumentRequest{};
    provider.focused = nullptr;
    type("hi :thumbs", false);
    ASSERT_TRUE(session->isActive());
    ASSERT_EQ(keysOnly.window(), kPageWindow);
    focusWindow = kPopupWindow;
    GetParam().change(*this);
    ASSERT_FALSE(session->isActive());
    const auto ends = events("trigger.end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(fieldValue(ends.back(), "reason"), loggedValue(TriggerSessionEndReason::focusChanged));
    EXPECT_TRUE(popover.handledKeys.empty()); // no insertion was asked for
    // What is typed there next is not the page's query.
    type("up", false);
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                 session->consumptionSnapshot()->load()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionKeysOnlyWindowTest,
    testing::Values(KeysOnlyWindowChangeCase{"activationReported",
                                             [](TriggerSessionTest &t) {
                                                 t.session->applicationChanged(
                                                     t.frontmost->bundleIdentifier);
                                             }},
                    KeysOnlyWindowChangeCase{"letterTypedThere",
                                             [](TriggerSessionTest &t) { t.type("s", false); }},
                    KeysOnlyWindowChangeCase{"returnPressedThere",
                                             [](TriggerSessionTest &t) {
                                                 t.press(kSessionKeys.enter, 0, "\r");
                                             }}),
    [](const auto &row) { return std::string(row.param.name); });

// An application just started takes keys before it lets its focused field be read (Kate and
// gnome-text-editor: 18 ms to 2 s after their window became active). The keys typed meanwhile are
// kept; once the focus of that same window reads as a field that takes text, within
// `LateFocusWait::kWait` of the window coming, the field is read once and its text decides.
struct LateFocusCase {
    std::string_view name;
    bool focusOnTheDocumentWhileTyping; // false: no focus can be read while the keys are typed
    std::function<void(TriggerSessionTest &)> meanwhile; // after the keys, before the focus reads
    std::chrono::milliseconds focusAfter;                // after the keys
    bool trackerReports; // false: only the session's own reads find the focus
    bool editable;       // false: the focus reads as the field's document, which takes no text
    bool opens;
};

class LateFocusFixture : public TriggerSessionTest {
public:
    // The window comes to the front and its focus cannot be read yet, or reads as something that
    // takes no text (`focusedMeanwhile`); the trigger is typed at once.
    void typeBeforeTheFocusReads(std::string_view typed,
                                 AccessibilityElementRef focusedMeanwhile = nullptr) {
        provider.focused = focusedMeanwhile;
        session->applicationChanged(frontmost->bundleIdentifier);
        if (focusedMeanwhile) {
            session->focusChanged(nullptr, focusedMeanwhile,
                                  FocusedElementIdentity::make(*frontmost, focusedMeanwhile));
        } else {
            session->focusLost();
        }
        clock.advance(30ms);
        type(typed, false);
    }
    // The focus reads now, on a field that shows what was typed.
    void focusArrives(bool trackerReports, bool editable, std::string_view shown) {
        field->text = std::string(shown);
        field->selection = TextRange{static_cast<std::int64_t>(utf16Length(shown)), 0};
        const auto focused = editable ? field : document;
        provider.focused = focused;
        if (trackerReports) {
            const std::optional<FocusedApplication> app = frontmost;
            session->focusChanged(nullptr, focused, FocusedElementIdentity::make(*app, focused));
        } else {
            queue.advance(TriggerSession::kLateFocusReadInterval);
        }
    }
};

class TriggerSessionLateFocusTest : public LateFocusFixture,
                                    public testing::WithParamInterface<LateFocusCase> {};

TEST_P(TriggerSessionLateFocusTest, FieldIsReadOnceItsFocusReadsInTime) {
    const auto &row = GetParam();
    typeBeforeTheFocusReads("hi :heart", row.focusOnTheDocumentWhileTyping ? document : nullptr);
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                session->consumptionSnapshot()->load()))
        << "Return typed now waits for the picker";
    row.meanwhile(*this);
    queue.advance(row.focusAfter);
    focusArrives(row.trackerReports, row.editable, "hi :heart");
    ASSERT_EQ(session->isActive(), row.opens);
    if (!row.opens) {
        EXPECT_TRUE(popover.shows.empty());
        queue.advance(LateFocusWait::kWait); // no later read opens it either
        EXPECT_TRUE(popover.shows.empty());
        return;
    }
    EXPECT_EQ(session->currentFilter(), "heart");
    const auto starts = events("trigger.start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(fieldValue(starts[0], "source"), "S2");
    EXPECT_EQ(fieldValue(starts[0], "evidence"), "E1");
    // Typing on goes on as in any field.
    type("s");
    EXPECT_EQ(session->currentFilter(), "hearts");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionLateFocusTest,
    testing::Values(
        LateFocusCase{"reportedByTheTracker", false, [](TriggerSessionTest &) {}, 600ms, true, true,
                      true},
        LateFocusCase{"foundByTheSessionsOwnRead", false, [](TriggerSessionTest &) {}, 300ms, false,
                      true, true},
        LateFocusCase{"justInsideTheWait", false, [](TriggerSessionTest &) {}, 4900ms, true, true,
                      true},
        LateFocusCase{"trackerPollsMeanwhile", false,
                      [](TriggerSessionTest &t) {
                          t.queue.advance(500ms);
                          t.session->applicationChanged(t.frontmost->bundleIdentifier);
                          t.session->focusLost();
                      },
                      100ms, true, true, true},
        // Kate shows a tab or a list cell focused before its editor.
        LateFocusCase{"typedWhileSomethingElseHadTheFocus", true, [](TriggerSessionTest &) {},
                      1500ms, true, true, true},
        LateFocusCase{"throughSomethingThatTakesNoText", false,
                      [](TriggerSessionTest &t) {
                          t.queue.advance(200ms);
                          t.provider.focused = t.document;
                          t.session->focusChanged(
                              nullptr, t.document,
                              FocusedElementIdentity::make(*t.frontmost, t.document));
                      },
                      400ms, true, true, true},
        // Kate shows an element of no known kind for a moment before its editor; a detection
        // that reads it decides nothing.
        LateFocusCase{"throughAnElementOfNoKnownKind", false,
                      [](TriggerSessionTest &t) {
                          t.queue.advance(200ms);
                          auto odd = FakeAccessibilityElement::make(13, "AXUnknown");
                          t.eligibilityById[13] = TextInputEligibility::unknown;
                          t.provider.focused = odd;
                          t.session->cursorPositionDidChange();
                          EXPECT_EQ(t.events("trigger.suppressed").size(), 1u)
                              << "only the trigger typed without a focus";
                      },
                      100ms, true, true, true},
        LateFocusCase{"afterTheWait", false, [](TriggerSessionTest &) {}, 5s, true, true, false},
        LateFocusCase{"notEditable", false, [](TriggerSessionTest &) {}, 600ms, true, false, false},
        LateFocusCase{"anotherApplication", false,
                      [](TriggerSessionTest &t) {
                          t.frontmost = FocusedApplication{kPid + 1, "Other", "org.example.other"};
                          t.platform.applications[kPid + 1] =
                              FakeAccessibilityElement::make(2, "AXApplication");
                          t.session->applicationChanged(t.frontmost->bundleIdentifier);
                      },
                      600ms, true, true, false},
        // The application moved the keyboard to another of its windows (Kate does as it starts):
        // the field there shows the keys, so they went there.
        LateFocusCase{"anotherWindowOfTheApplication", false,
                      [](TriggerSessionTest &t) { t.focusWindow = kPopupWindow; }, 600ms, true,
                      true, true}),
    [](const auto &row) { return std::string(row.param.name); });

// Where kept keys went, only the field's own text tells: a late read opens the picker only in the
// window the keys were typed in, on a field whose text before the caret ends with what they typed,
// or, in another window of the application (Kate moves the keyboard to a window it maps as it
// starts), on a field whose text before the caret is exactly what they typed. A field that shows a
// trigger of its own, or only the trigger and query, is not where they went.
struct LateFocusDestinationCase {
    std::string_view name;
    bool typedOnAButton; // false: no focus could be read while the keys were typed
    std::string_view typed;
    bool anotherWindow; // the field reads in another window of the application
    std::string_view shown;
    bool opens;
};

class TriggerSessionLateFocusDestinationTest
    : public LateFocusFixture,
      public testing::WithParamInterface<LateFocusDestinationCase> {};

TEST_P(TriggerSessionLateFocusDestinationTest, OpensOnlyWhereTheFieldShowsTheKeys) {
    const auto &row = GetParam();
    auto button = FakeAccessibilityElement::make(22, "AXButton");
    eligibilityById[22] = TextInputEligibility::nonEditable;
    typeBeforeTheFocusReads(row.typed, row.typedOnAButton ? button : nullptr);
    queue.advance(400ms);
    if (row.anotherWindow) {
        focusWindow = kPopupWindow;
    }
    focusArrives(true, true, row.shown);
    queue.advance(TriggerSession::kLateFocusConfirmWait);
    ASSERT_EQ(session->isActive(), row.opens);
    if (!row.opens) {
        EXPECT_TRUE(popover.shows.empty());
        // Return now is the field's.
        EXPECT_FALSE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                     session->consumptionSnapshot()->load()));
        queue.advance(LateFocusWait::kWait);
        EXPECT_TRUE(popover.shows.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionLateFocusDestinationTest,
    testing::Values(LateFocusDestinationCase{"sameWindowShowsTheKeys", false, "hi :heart", false,
                                             "hi :heart", true},
                    LateFocusDestinationCase{"sameWindowAfterEarlierText", false, "hi :heart",
                                             false, "well, hi :heart", true},
                    LateFocusDestinationCase{"sameWindowAnotherQuery", false, "hi :smile", false,
                                             "x :heart", false},
                    LateFocusDestinationCase{"sameWindowAnotherTextBeforeTheTrigger", false,
                                             "hi :heart", false, "so :heart", false},
                    LateFocusDestinationCase{"sameWindowLongerQuery", false, "hi :hear", false,
                                             "hi :heart", false},
                    LateFocusDestinationCase{"buttonThenEntryOfItsOwn", true, "hi :heart", false,
                                             "x :heart", false},
                    LateFocusDestinationCase{"buttonThenEntryOfItsOwnAnotherQuery", true,
                                             "hi :smile", false, ":heart", false},
                    LateFocusDestinationCase{"otherWindowShowsExactlyTheKeys", false, "hi :heart",
                                             true, "hi :heart", true},
                    LateFocusDestinationCase{"otherWindowEndsWithTheKeys", false, "hi :heart", true,
                                             "well, hi :heart", false},
                    LateFocusDestinationCase{"otherWindowOwnTrigger", false, "hi :heart", true,
                                             "x :heart", false},
                    LateFocusDestinationCase{"otherWindowAnotherQuery", false, "hi :smile", true,
                                             "x :heart", false}),
    [](const auto &row) { return std::string(row.param.name); });

// A trigger typed while the focus is on something that takes no text counts for a field that takes
// the focus within a second only in the same window: another application or window coming to the
// front with a field that ends in a trigger of its own opens nothing.
struct NonEditableTriggerCase {
    std::string_view name;
    std::function<void(TriggerSessionTest &)> change; // between the trigger and the field's focus
    bool opens;
};

class TriggerSessionNonEditableTriggerTest
    : public TriggerSessionTest,
      public testing::WithParamInterface<NonEditableTriggerCase> {};

TEST_P(TriggerSessionNonEditableTriggerTest, CountsOnlyInTheWindowItWasTypedIn) {
    const auto &row = GetParam();
    auto button = FakeAccessibilityElement::make(23, "AXButton");
    eligibilityById[23] = TextInputEligibility::nonEditable;
    provider.focused = button;
    session->applicationChanged(frontmost->bundleIdentifier);
    session->focusChanged(nullptr, button, FocusedElementIdentity::make(*frontmost, button));
    clock.advance(LateFocusWait::kWait); // long since the window came: nothing is kept
    session->handleKeyDown(":", kLetter, kShiftModifier, KeyDestination::application);
    queue.advance(300ms);
    row.change(*this);
    field->text = ":heart";
    field->selection = TextRange{6, 0};
    provider.focused = field;
    session->focusChanged(button, field, FocusedElementIdentity::make(*frontmost, field));
    queue.advance(1s);
    EXPECT_EQ(session->isActive(), row.opens);
    EXPECT_EQ(popover.shows.empty(), !row.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionNonEditableTriggerTest,
    testing::Values(
        NonEditableTriggerCase{"sameWindow", [](TriggerSessionTest &) {}, true},
        NonEditableTriggerCase{
            "anotherApplication",
            [](TriggerSessionTest &t) {
                t.frontmost = FocusedApplication{kPid + 1, "Other", "org.example.other"};
                t.platform.applications[kPid + 1] =
                    FakeAccessibilityElement::make(2, "AXApplication");
                t.focusWindow = 0x2200007;
                t.session->applicationChanged(t.frontmost->bundleIdentifier);
            },
            false},
        NonEditableTriggerCase{
            "anotherApplicationNotYetReported",
            [](TriggerSessionTest &t) {
                t.frontmost = FocusedApplication{kPid + 1, "Other", "org.example.other"};
                t.platform.applications[kPid + 1] =
                    FakeAccessibilityElement::make(2, "AXApplication");
                t.focusWindow = 0x2200007;
            },
            false},
        NonEditableTriggerCase{"anotherWindow",
                               [](TriggerSessionTest &t) { t.focusWindow = kPopupWindow; }, false}),
    [](const auto &row) { return std::string(row.param.name); });

// Keys the program read while no focus could be read, but that the field does not show, went
// elsewhere (read late, they may have been typed into the window before): they open nothing, and
// nothing typed next builds on them.
TEST_F(LateFocusFixture, KeysTheFieldDoesNotShowOpenNothing) {
    typeBeforeTheFocusReads("hi :x");
    focusArrives(true, true, "");
    EXPECT_FALSE(session->isActive());
    type("ab");
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(events("trigger.start").empty());
    EXPECT_FALSE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                 session->consumptionSnapshot()->load()));
}

// Keys typed long after the window came, while its focus still cannot be read, are not kept: an
// application that never shows its focus (a terminal off the accessibility bus) keeps its ":w" and
// Return as they are.
TEST_F(TriggerSessionTest, UnreadableFocusLongAfterTheWindowCameKeepsNothing) {
    provider.focused = nullptr;
    session->applicationChanged(frontmost->bundleIdentifier);
    session->focusLost();
    clock.advance(LateFocusWait::kWait);
    type("ls :w", false);
    EXPECT_TRUE(session->keystrokeBuffer().empty());
    EXPECT_FALSE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                 session->consumptionSnapshot()->load()));
}

// A terminal's screen is a text that takes no typing (VTE: a terminal of static text, editable
// false), and its caret follows every key. A command line's ":q", a shell's "hi :thumbsup" and
// Return are the terminal's, whenever they are typed after the window came, at a person's pace or
// in a burst: no picker opens, whatever the keys or the screen show, and Return reaches the
// terminal.
struct TerminalCase {
    std::string_view name;
    std::chrono::milliseconds typedAfterTheWindowCame;
    std::chrono::milliseconds keyPace;
    bool caretMovesReported; // the terminal's caret moves reach the session after each key
};

class TriggerSessionTerminalTest : public TriggerSessionTest,
                                   public testing::WithParamInterface<TerminalCase> {};

TEST_P(TriggerSessionTerminalTest, CommandLinesNeverOpenAPicker) {
    const auto &row = GetParam();
    auto screen = FakeAccessibilityElement::make(30, "AXStaticText");
    eligibilityById[30] = TextInputEligibility::nonEditable;
    screen->text = "~\n~\n";
    screen->selection = TextRange{4, 0};
    provider.focused = screen;
    session->applicationChanged("org.gnome.Terminal");
    session->focusChanged(nullptr, screen, FocusedElementIdentity::make(*frontmost, screen));
    clock.advance(row.typedAfterTheWindowCame);
    for (const std::string_view line : {":help", ":q", ":set nu", "hi :thumbsup"}) {
        SCOPED_TRACE(std::string(line));
        for (const auto &character : graphemeClusters(line)) {
            screen->text = *screen->text + character;
            screen->selection = TextRange{static_cast<std::int64_t>(utf16Length(*screen->text)), 0};
            session->handleKeyDown(character, kLetter, character == ":" ? kShiftModifier : 0,
                                   KeyDestination::application);
            if (row.caretMovesReported) {
                queue.advance(10ms);
                session->cursorPositionDidChange();
            }
            queue.advance(row.keyPace);
        }
        const auto handedBack = monitor->handedBack.size();
        const bool kept = KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                          session->consumptionSnapshot()->load());
        press(kSessionKeys.enter, 0, "\r");
        queue.advance(1s);
        EXPECT_EQ(monitor->handedBack.size(), handedBack + (kept ? 1u : 0u))
            << "a Return the hook kept goes back to the terminal";
        screen->text = *screen->text + "\n";
        screen->selection = TextRange{static_cast<std::int64_t>(utf16Length(*screen->text)), 0};
        if (row.caretMovesReported) {
            session->cursorPositionDidChange();
        }
        EXPECT_FALSE(session->isActive());
    }
    EXPECT_TRUE(popover.shows.empty());
    EXPECT_TRUE(popover.handledKeys.empty());
    EXPECT_TRUE(events("trigger.start").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionTerminalTest,
    testing::Values(TerminalCase{"rightAfterTheWindowCame", 30ms, 60ms, true},
                    TerminalCase{"aroundTheEndOfTheLateFocusWait", 4700ms, 60ms, true},
                    TerminalCase{"aroundTheEndOfTheWaitNoCaretMoves", 4700ms, 60ms, false},
                    TerminalCase{"longAfter", 20s, 60ms, true},
                    TerminalCase{"longAfterInABurst", 20s, 0ms, true},
                    TerminalCase{"rightAfterInABurst", 30ms, 0ms, false}),
    [](const auto &row) { return std::string(row.param.name); });

// Return typed in the same burst as the trigger, before the field could be read: the picker takes
// it when it opens within `kLateFocusConfirmWait`; otherwise it goes to the application as it was
// typed, and what was typed is the application's.
struct LateFocusReturnCase {
    std::string_view name;
    std::chrono::milliseconds focusAfter; // after Return
    bool pickerTakesReturn;
};

class TriggerSessionLateFocusReturnTest : public LateFocusFixture,
                                          public testing::WithParamInterface<LateFocusReturnCase> {
};

TEST_P(TriggerSessionLateFocusReturnTest, WaitsBrieflyForThePicker) {
    const auto &row = GetParam();
    typeBeforeTheFocusReads("hi :heart");
    ASSERT_TRUE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                session->consumptionSnapshot()->load()));
    press(kSessionKeys.enter, 0, "\r");
    EXPECT_TRUE(monitor->handedBack.empty()); // it waits
    queue.advance(row.focusAfter);
    focusArrives(false, true, "hi :heart");
    queue.advance(TriggerSession::kLateFocusConfirmWait);
    if (row.pickerTakesReturn) {
        ASSERT_TRUE(session->isActive());
        EXPECT_EQ(popover.handledKeys, (std::vector<std::pair<NavigationKey, ModifierFlags>>{
                                           {NavigationKey::enter, 0}}));
        EXPECT_TRUE(monitor->handedBack.empty());
    } else {
        EXPECT_FALSE(session->isActive());
        EXPECT_TRUE(popover.shows.empty());
        EXPECT_TRUE(popover.handledKeys.empty());
        EXPECT_EQ(monitor->handedBack, std::vector<KeyCode>{kSessionKeys.enter});
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TriggerSessionLateFocusReturnTest,
                         testing::Values(LateFocusReturnCase{"focusReadsInTime", 100ms, true},
                                         LateFocusReturnCase{"focusReadsTooLate", 250ms, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// A dead key or Compose inside the query makes one character of the keys after it ("œ" from
// Compose o e): the keys no longer tell the query, nor how many BackSpaces remove it. Where the
// field can be read, its text decides instead.
TEST_F(TriggerSessionTest, ComposeOrDeadKeyInsideAQueryKnownFromTheKeysEndsTheSession) {
    hiddenDocument = HiddenDocumentRequest{};
    provider.focused = nullptr;
    for (const auto &[name, before, after] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"compose", "hi :c", "oeur"}, {"deadKey", " :caf", "e"}}) {
        type(before, false);
        ASSERT_TRUE(session->isActive()) << name;
        session->handleCharacterlessKey();
        EXPECT_FALSE(session->isActive()) << name;
        type(after, false);
        EXPECT_FALSE(session->isActive()) << name;
        EXPECT_FALSE(KeystrokeMonitor::shouldConsume(kSessionKeys.enter, 0,
                                                     session->consumptionSnapshot()->load()))
            << name;
    }
    hiddenDocument.reset();
    provider.focused = field;
    type("hi :caf");
    session->handleCharacterlessKey();
    EXPECT_TRUE(session->isActive());
}

// A dead-key accent after the query keeps the session as it was until the accented letter arrives.
// A field whose accessible text trails the keys: it shows "hi" while " :thumbsup" is typed, then
// only the space, then (after `arrival`, or never) everything. A read without the trigger re-reads
// the field for a short while; a key whose effect the keys cannot tell ends the session at once.
struct LateTextCase {
    std::string_view name;
    std::optional<std::chrono::milliseconds> arrival; // after the read that lacked the trigger
    std::optional<std::tuple<KeyCode, ModifierFlags, std::string>> keyBeforeTheRead;
    std::optional<std::chrono::milliseconds> endsAfter; // none: the session stays open
};

class TriggerSessionLateTextTest : public TriggerSessionTest,
                                   public testing::WithParamInterface<LateTextCase> {};

TEST_P(TriggerSessionLateTextTest, ReadsAgainForAShortWhileBeforeEnding) {
    const auto &row = GetParam();
    type("hi");
    type(" :thumbsup", false);
    ASSERT_TRUE(session->isActive());
    if (row.keyBeforeTheRead) {
        const auto &[code, flags, characters] = *row.keyBeforeTheRead;
        session->handleKeyDown(characters, code, flags, KeyDestination::application);
        queue.advance(TriggerSession::kDetectionDebounce);
        ASSERT_TRUE(session->isActive());
    }
    clock.advance(TriggerSession::kKeystrokeDetectionWindow + 50ms);
    field->text = "hi "; // the first of the keys arrived
    field->selection = TextRange{3, 0};
    session->cursorPositionDidChange();
    std::optional<std::chrono::milliseconds> endedAfter;
    for (auto elapsed = 0ms; elapsed <= 600ms; elapsed += 10ms) {
        if (row.arrival && elapsed == *row.arrival) {
            field->text = "hi :thumbsup";
            field->selection = TextRange{12, 0};
        }
        if (!endedAfter && !session->isActive()) {
            endedAfter = elapsed;
        }
        queue.advance(10ms);
    }
    EXPECT_EQ(endedAfter, row.endsAfter);
    if (row.endsAfter) {
        EXPECT_EQ(fieldValue(events("trigger.end").back(), "reason"), "N4");
    } else {
        EXPECT_TRUE(events("trigger.end").empty());
        EXPECT_EQ(session->currentFilter(), "thumbsup");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TriggerSessionLateTextTest,
    testing::Values(
        LateTextCase{"arrivesInTime", 120ms, std::nullopt, std::nullopt},
        LateTextCase{"arrivesRightBeforeTheWaitEnds", 290ms, std::nullopt, std::nullopt},
        LateTextCase{"arrivesTooLate", 400ms, std::nullopt, TriggerSession::kLateTextWait},
        LateTextCase{"neverArrives", std::nullopt, std::nullopt, TriggerSession::kLateTextWait},
        LateTextCase{"afterHome", 120ms,
                     std::tuple<KeyCode, ModifierFlags, std::string>{110, 0, ""}, 0ms},
        LateTextCase{"afterAPaste", 120ms,
                     std::tuple<KeyCode, ModifierFlags, std::string>{55, kCommandModifier, "v"},
                     0ms}),
    [](const auto &row) { return std::string(row.param.name); });

// A read that shows only the start of the typed trigger keeps the keys' query; a read after a key
// the keys cannot follow is believed.
TEST_F(TriggerSessionTest, ReadShowingPartOfTheTypedTriggerKeepsTheKeysQuery) {
    type("hi ");
    type(":thumbsup", false);
    clock.advance(TriggerSession::kKeystrokeDetectionWindow + 50ms);
    field->text = "hi :thu";
    field->selection = TextRange{7, 0};
    session->cursorPositionDidChange();
    EXPECT_EQ(session->currentFilter(), "thumbsup");

    session->handleKeyDown("", 110, 0, KeyDestination::application); // Home
    queue.advance(TriggerSession::kDetectionDebounce);
    clock.advance(TriggerSession::kKeystrokeDetectionWindow + 50ms);
    session->cursorPositionDidChange();
    EXPECT_EQ(session->currentFilter(), "thu");
}

// The wait ends with the session: a Return that requests the insertion reads nothing more.
TEST_F(TriggerSessionTest, LateTextReadStopsOnceTheInsertionStarts) {
    type("hi");
    type(" :thumbsup", false);
    clock.advance(TriggerSession::kKeystrokeDetectionWindow + 50ms);
    field->text = "hi ";
    field->selection = TextRange{3, 0};
    session->cursorPositionDidChange();
    ASSERT_TRUE(session->isActive());
    const auto detections = events("trigger.detect").size();
    session->insertionStarted();
    queue.advance(TriggerSession::kLateTextWait * 2);
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(events("trigger.detect").size(), detections);
}

TEST_F(TriggerSessionTest, PendingAccentKeepsSessionUntilTheLetterArrives) {
    type(":caf");
    ASSERT_EQ(session->currentFilter(), "caf");
    const auto updates = events("trigger.update").size();
    field->text = ":caf\u00B4"; // the accent placeholder the keyboard shows
    field->selection = TextRange{5, 0};
    press(21); // the dead key types nothing itself
    session->cursorPositionDidChange();
    queue.advance(TriggerSession::kDetectionDebounce);
    EXPECT_EQ(session->currentFilter(), "caf");
    EXPECT_EQ(events("trigger.update").size(), updates);
    field->text = ":caf\u00E9";
    field->selection = TextRange{5, 0};
    session->handleKeyDown("\u00E9", kLetter, 0, KeyDestination::application);
    queue.advance(TriggerSession::kDetectionDebounce);
    EXPECT_EQ(session->currentFilter(), "caf\u00E9");
}

TEST(SystemEventTapRecoveryScheduler, RunsOnlyTheLatestActionUnlessCancelled) {
    ManualClock clock;
    ManualMainQueue queue{clock};
    SystemEventTapRecoveryScheduler scheduler(queue);
    std::vector<int> ran;
    scheduler.schedule(1s, [&] { ran.push_back(1); });
    scheduler.schedule(2s, [&] { ran.push_back(2); });
    queue.advance(1500ms);
    EXPECT_TRUE(ran.empty());
    queue.advance(1s);
    EXPECT_EQ(ran, std::vector<int>{2});
    scheduler.schedule(1s, [&] { ran.push_back(3); });
    scheduler.cancel();
    queue.advance(5s);
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(TriggerSessionEndReason, MapsToLoggedValueAndPickerEnd) {
    const std::vector<EndReasonCase> rows{
        {TriggerSessionEndReason::pickerClosed, "pickerClosed", AnalyticsPickerEnd::other},
        {TriggerSessionEndReason::dismissed, "dismissed", AnalyticsPickerEnd::dismissed},
        {TriggerSessionEndReason::appLost, "appLost", AnalyticsPickerEnd::focusChanged},
        {TriggerSessionEndReason::typedAfterInsertion, "N1", AnalyticsPickerEnd::typingContinued},
        {TriggerSessionEndReason::returnOrEscape, "returnOrEscape", AnalyticsPickerEnd::dismissed},
        {TriggerSessionEndReason::noFrontmostApp, "N2", AnalyticsPickerEnd::focusChanged},
        {TriggerSessionEndReason::focusMismatch, "N3", AnalyticsPickerEnd::focusChanged},
        {TriggerSessionEndReason::triggerTextGone, "N4", AnalyticsPickerEnd::typingContinued},
        {TriggerSessionEndReason::navigationKey, "navigationKey",
         AnalyticsPickerEnd::typingContinued},
        {TriggerSessionEndReason::secureField, "secureField", AnalyticsPickerEnd::other},
        {TriggerSessionEndReason::triggerCharacterChanged, "triggerCharacterChanged",
         AnalyticsPickerEnd::other},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(loggedValue(row.reason), row.logged) << rawValue(row.reason);
        EXPECT_EQ(pickerEnd(row.reason), row.end) << rawValue(row.reason);
        EXPECT_EQ(parseTriggerSessionEndReason(rawValue(row.reason)), row.reason);
    }
    EXPECT_EQ(parseTriggerSessionEndReason("N1"), std::nullopt);
}

} // namespace
} // namespace tavlo
