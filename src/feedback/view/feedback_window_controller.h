#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "feedback/feedback_form.h"
#include "feedback/view/feedback_view.h"
#include "personal/theme_controller.h"

namespace tavlo {

// The feedback window: titled "Send Feedback", closable, 580 points wide and not resizable by the
// user. Closing hides it; the form inside keeps its state. Main thread.
class FeedbackWindow : public QWidget, public ThemedWindow {
    Q_OBJECT
public:
    FeedbackWindow();

    [[nodiscard]] std::optional<WindowAppearance> appearance() const override {
        return appearance_;
    }
    void setAppearance(std::optional<WindowAppearance> appearance) override;
    [[nodiscard]] bool hasThemedMarker() const override { return themed_; }
    void setThemedMarker(bool marked) override { themed_ = marked; }

    // Keeps the focus off every field until the window has been activated once more: the window
    // manager activates it a moment after it is shown, and Qt would then focus the first field.
    void keepFieldsUnfocused();

protected:
    bool event(QEvent *event) override;

private:
    bool keepFieldsUnfocused_ = false;
    std::optional<WindowAppearance> appearance_;
    bool themed_ = false;
};

// Hosts one feedback form at a time in the feedback window: builds a fresh, empty form when the
// window is shown after the form asked for a new height (after sending), centres the window on the
// screen under the pointer each time it comes up hidden, and animates height changes over 0.3 s
// keeping the top edge in place. Main thread.
class FeedbackWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 580;
    static constexpr int kFormHeight = 680;
    static constexpr auto kResizeDuration = std::chrono::milliseconds{300};

    struct Inputs {
        std::string versionSummary;
        std::function<void(FeedbackSubmission, std::function<void(FeedbackSubmitOutcome)>)>
            submitFeedback;
        std::function<std::string(const DebugReportOptions &)> debugReport; // may be empty
        MainQueue &mainQueue;
        Executor &background;
        std::shared_ptr<const FeedbackAttachmentFiles> files;
        // Brings the window forward (shown, raised, activated); absent: show and raise only.
        std::function<void(QWidget &)> present;
        bool reduceMotion = false;
        // The operating system and architecture; absent: those of the running system.
        std::optional<FeedbackSystemDetails> systemDetails;
    };

    explicit FeedbackWindowController(Inputs inputs);
    ~FeedbackWindowController() override;

    void show();
    void resize(int contentHeight, bool animated);

    [[nodiscard]] FeedbackWindow &window() { return *window_; }
    [[nodiscard]] FeedbackForm &form() { return *form_; }
    [[nodiscard]] FeedbackView &view() { return *view_; }
    [[nodiscard]] bool needsFreshForm() const { return needsFreshForm_; }
    [[nodiscard]] bool isResizing() const {
        return animation_.state() == QAbstractAnimation::Running;
    }

private:
    void makeForm();
    void centreOnPointerScreen();

    Inputs inputs_;
    FeedbackSystemDetails systemDetails_;
    std::unique_ptr<FeedbackWindow> window_;
    std::unique_ptr<FeedbackForm> form_;
    QPointer<FeedbackView> view_;
    bool needsFreshForm_ = false;
    QVariantAnimation animation_;
    int targetHeight_ = kFormHeight;
};

} // namespace tavlo
