/*
 * Wires together the objects that carry out an emoji insertion and takes them apart in a safe
 * order. The target providers, key synthesizer, pacing and typer feed the replacer, which the
 * insertion uses together with a worker thread. They refer to one another directly, so they live
 * in one block that stays in place until the worker has ended.
 */
#include "platform/linux/insertion/system_emoji_insertion.h"

#include "accessibility/focused_element_change_observer.h"
#include "accessibility/focused_element_provider.h"
#include "foundation/executor.h"
#include "insertion/element_text_editing_target.h"
#include "insertion/revalidated_selection_typer.h"
#include "insertion/threaded_insertion_pacing.h"
#include "insertion/verified_text_replacer.h"
#include "platform/linux/x11/x11_keystroke_synthesizer.h"
#include "platform/qt/text_editing/qt_text_editing_target.h"

#include <unistd.h>

namespace tavlo {

// In build order; torn down explicitly in the destructor.
struct SystemEmojiInsertion::Parts {
    // Fields are built in the order they are declared below, and each may refer only to those
    // above it. The callbacks are moved out of the dependencies, so these are used up afterwards.
    explicit Parts(Dependencies &d)
        : elements(d.accessibility, d.frontmost),
          targets(d.accessibility, elements, d.frontmost,
                  &SystemFocusedElementChangeObserver::applicationHidesDocumentUntilRequested,
                  static_cast<std::int32_t>(::getpid()), &ownTargets, std::move(d.hidesPage)),
          synthesizer(d.ledger), pacing(d.mainQueue),
          typer(targets, pacing, [this](std::string_view text) { return synthesizer.postText(text); }),
          replacer({targets, synthesizer, typer, d.debugLog, pacing, d.clock, d.keysOnlyWindow}),
          worker(std::make_unique<SerialExecutor>("insertion")),
          insertion(std::make_unique<EmojiInsertion>(EmojiInsertion::Dependencies{
              replacer, *worker, d.mainQueue, d.clock, d.debugLog, d.usageRecorder, std::move(d.availability),
              std::move(d.skinTone), std::move(d.triggerCharacter), std::move(d.didInsert)})) {}

    SystemFocusedElementProvider elements;
    QtTextEditingTargetProvider ownTargets;
    ElementTextEditingTargetProvider targets;
    X11KeystrokeSynthesizer synthesizer;
    ThreadedInsertionPacing pacing;
    RevalidatedSelectionTyper typer;
    VerifiedTextReplacer replacer;
    // Held by pointer, like the insertion below, so that the destructor can end it while the other
    // parts still exist.
    std::unique_ptr<SerialExecutor> worker;
    std::unique_ptr<EmojiInsertion> insertion;
};

SystemEmojiInsertion::SystemEmojiInsertion(Dependencies dependencies)
    : parts_(std::make_unique<Parts>(dependencies)) {}

// Joining before the pacing is shut down could hang: a job would wait for the main thread while
// the main thread waits for the job. The remaining parts are freed after this body, when no job
// can use them.
SystemEmojiInsertion::~SystemEmojiInsertion() {
    parts_->insertion.reset();  // stops every job
    parts_->pacing.shutDown();  // a job waiting for the main thread gives up: we are the main thread
    parts_->worker.reset();     // joins
}

// The reference is valid only as long as this object.
EmojiInserting &SystemEmojiInsertion::inserting() { return *parts_->insertion; }

} // namespace tavlo
