/*
 * Puts a wrapper around each focused target that the inner provider returns. Reads of identity,
 * selection and text go through to the real target, while writes are refused in the wrapper. The
 * flag given at construction decides both what the wrapper reports about the selected range and
 * whether select reaches the real target.
 */
#pragma once

#include "insertion/accessibility_text_editing_target.h"

#include <memory>

namespace tavlo {

// A field as an application without the editable-text interface shows it: readable, its selection
// settable or not, its text never writable. Wraps the real targets of a desktop test. Main thread.
class ReadOnlyTargets final : public FocusedTextEditingTargetProviding {
public:
    // The provider is kept by reference and must outlive this object.
    ReadOnlyTargets(FocusedTextEditingTargetProviding &inner, bool rangeSettable)
        : inner_(inner), rangeSettable_(rangeSettable) {}
    std::unique_ptr<AccessibilityTextEditingTarget> focusedTarget() override {
        auto target = inner_.focusedTarget();
        // No focused target stays null instead of becoming a wrapper around nothing, so the
        // forwarding methods can rely on inner_.
        return target ? std::make_unique<Target>(std::move(target), rangeSettable_) : nullptr;
    }

private:
    class Target final : public AccessibilityTextEditingTarget {
    public:
        Target(std::unique_ptr<AccessibilityTextEditingTarget> inner, bool rangeSettable)
            : inner_(std::move(inner)), rangeSettable_(rangeSettable) {}
        const FocusedElementIdentity &identity() const override { return inner_->identity(); }
        std::optional<AccessibilityTextSelection> selection() const override { return inner_->selection(); }
        std::optional<std::string> text(const AccessibilityTextSelection &range) const override {
            return inner_->text(range);
        }
        // Fixed, whatever the real target would answer.
        bool isInWebArea() const override { return false; }
        bool isEditableTextInput() const override { return inner_->isEditableTextInput(); }
        std::optional<bool> isSelectedRangeSettable() const override { return rangeSettable_; }
        bool canWriteSelectedText() const override { return false; }
        // With the flag off the real target is not asked at all, so its selection stays where it
        // was.
        bool select(TextRange range) override { return rangeSettable_ && inner_->select(range); }
        // Refused without touching the real target; the proof and the text are not looked at.
        SelectedTextWrite replaceSelectedText(const SelectedTextProof &,
                                              std::string_view) override {
            return SelectedTextWrite::refused;
        }
        SelectedTextWrite finishReplacing(const SelectedTextProof &, std::string_view) override {
            return SelectedTextWrite::refused;
        }

    private:
        std::unique_ptr<AccessibilityTextEditingTarget> inner_;
        bool rangeSettable_;
    };
    FocusedTextEditingTargetProviding &inner_;
    bool rangeSettable_;
};

} // namespace tavlo
