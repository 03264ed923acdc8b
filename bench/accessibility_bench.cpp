// The focus reads that run often: the twice-a-second poll of an unchanged field, the anchor of a
// typed trigger, the eligibility verdict, and the worst case of the rendered-caret walk (512 elements).
// The element tree is the tests' fake, so the figures are the logic's own cost without bus round trips.
#include <benchmark/benchmark.h>

#include "accessibility/cursor_position_observer.h"
#include "accessibility/focus_poll_scheduler.h"
#include "accessibility/focus_tracker.h"
#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/rendered_caret_resolver.h"
#include "accessibility/text_input_eligibility.h"
#include "accessibility/trigger_anchor_resolver.h"
#include "accessibility/trigger_text_observer.h"
#include "debug_log/debug_log.h"
#include "support/fake_accessibility_element.h"
#include "support/fake_accessibility_platform.h"
#include "support/fake_restart_manager.h"
#include "support/fake_trigger_session.h"
#include "support/fake_trust.h"
#include "support/fake_workspace.h"
#include "support/manual_main_queue.h"

namespace tavlo {
namespace {

// Times four accessibility reads in one process, with fakes standing in for the element tree. Each
// benchmark builds its elements and collaborators before the timing loop, so the loop holds the
// call under test, plus clearing the session's records in the refresh case. Three of them share
// the field built here, whose sixteen characters end in ":smi" and whose range bounds advance 8
// units per character. The fourth builds a wide tree of its own. The results go to DoNotOptimize
// where a call returns something to keep.
FakeElementRef typedField() {
    auto field = makeFakeTextField(2, "hello there :smi", 16);
    field->frameRect = ScreenRect{100, 100, 400, 20};
    field->rangeBounds = [](TextRange r) -> std::optional<ScreenRect> {
        return ScreenRect{100.0 + 8.0 * static_cast<double>(r.location), 102, 8, 16};
    };
    return field;
}

// Discards additions and removals, so the tracker gets the exclusion editor it needs without any
// state building up between iterations.
struct NoExclusions final : DisabledApplicationEditing {
    void add(const DisabledApplication &) override {}
    void remove(const DisabledApplication &) override {}
};

void BM_FocusTrackerRefreshOfAnUnchangedField(benchmark::State &state) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    DebugLog log(clock);
    FakeAccessibilityPlatform platform;
    FakeWorkspace workspace;
    // The process id 10 has to equal the key used for platform.applications below: it ties the
    // frontmost application to the fake tree that holds the focused field.
    workspace.frontmost = FocusedApplication{10, "Editor", "org.example.Editor"};
    auto application = FakeAccessibilityElement::make(1, "AXApplication");
    const auto field = typedField();
    application->focused = Expected<AccessibilityElementRef, AccessibilityErrorCode>(AccessibilityElementRef(field));
    platform.applications[10] = application;
    FakePermissionChecker checker(true);
    FakeRestartManager restart;
    NoExclusions exclusions;
    // The lambda asks the workspace at each call instead of keeping one answer, and captures it by
    // reference, so the workspace must outlive the provider.
    SystemFocusedElementProvider provider(platform, [&] { return workspace.frontmostApplication(); });
    TriggerTextObserver textObserver(checker, provider);
    TriggerAnchorResolver resolver([](std::int32_t) { return std::nullopt; }, [] { return std::vector<ScreenRect>{}; },
                                   clock, log);
    FakeTriggerSession session;
    CursorPositionObserver cursor(platform, queue);
    SystemFocusedElementChangeObserver change(platform, queue, log, clock,
                                              &SystemFocusedElementChangeObserver::setBooleanAccessibilityAttribute,
                                              [](std::int32_t) { return false; }, [](std::int32_t) { return false; });
    SystemFocusPollScheduler scheduler(workspace, queue);
    // Declared after everything it is given, so it is destroyed first.
    FocusTracker tracker({restart, exclusions, checker, provider, textObserver, resolver, session, cursor, change,
                          scheduler, workspace, platform, log});
    // Started once before the loop, which leaves start-up out of the figures; the refreshes then
    // find the same application, field and text each time.
    tracker.start();
    for (auto _ : state) {
        tracker.refresh();
        // Without these two clears, whatever the fake session records would pile up over the
        // iterations and memory growth would distort the timing.
        session.calls.clear();
        session.focusChanges.clear();
    }
}
BENCHMARK(BM_FocusTrackerRefreshOfAnUnchangedField)->Unit(benchmark::kMicrosecond);

void BM_TriggerAnchorAtTheTypedTrigger(benchmark::State &state) {
    ManualClock clock;
    DebugLog log(clock);
    // Unlike the refresh benchmark, this one supplies a 1280 by 800 rectangle, and the field's
    // frame lies wholly inside it.
    TriggerAnchorResolver resolver([](std::int32_t) { return std::nullopt; },
                                   [] { return std::vector<ScreenRect>{{0, 0, 1280, 800}}; }, clock, log);
    const auto field = typedField();
    for (auto _ : state) {
        // The colon is at offset 12 of the text, so the fake bounds put it at x = 100 + 8 * 12 =
        // 196.
        benchmark::DoNotOptimize(resolver.resolve(10, field, ":smi"));
    }
}
BENCHMARK(BM_TriggerAnchorAtTheTypedTrigger)->Unit(benchmark::kMicrosecond);

void BM_TextInputEligibility(benchmark::State &state) {
    const auto field = typedField();
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluateTextInputEligibility(*field));
    }
}
BENCHMARK(BM_TextInputEligibility)->Unit(benchmark::kMicrosecond);

void BM_RenderedCaretWalkThroughAFullQueue(benchmark::State &state) {
    ManualClock clock;
    auto document = FakeAccessibilityElement::make(1, "AXWebArea");
    document->urlText = "https://docs.google.com/document/d/doc1/edit";
    document->frameRect = ScreenRect{0, 0, 800, 600};
    auto frame = FakeAccessibilityElement::make(2, "AXWebArea");
    // The text area's direct parent has only a blank address; the document address sits one level
    // further up.
    frame->urlText = "about:blank";
    auto area = FakeAccessibilityElement::make(3, "AXTextArea");
    document->addChild(frame);
    frame->addChild(area);
    // Ids 10 to 699 give 690 plain groups beside the frame, more than the 512 elements the walk is
    // meant to reach.
    for (int id = 10; id < 700; ++id) {
        document->addChild(FakeAccessibilityElement::make(id, "AXGroup"));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderedCaretResolver::lookup(area, RenderedCaretEditor::knownEditors(), clock));
    }
}
BENCHMARK(BM_RenderedCaretWalkThroughAFullQueue)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavlo

// Defines main, so it has to stay outside the namespaces.
BENCHMARK_MAIN();
