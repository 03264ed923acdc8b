/*
 * Shows the feedback window when the model asks for it. The flow registers itself as the model's
 * presenter, builds the controller on the first request and shows that same one again afterwards.
 */
#include "app/view/feedback_window_flow.h"

#include "app/app_model.h"
#include "app/view/window_presenter.h"
#include "feedback/feedback_form_rules.h"
#include "feedback/view/feedback_window_controller.h"
#include "feedback/view/system_feedback_attachment_files.h"
#include "personal/theme_controller.h"

namespace tavlo {

FeedbackWindowFlow::FeedbackWindowFlow(AppModel &model, MainQueue &mainQueue, Executor &background)
    : model_(model), mainQueue_(mainQueue), background_(background) {
    model_.setFeedbackPresenter([this] { present(); });
}

// The presenter captures `this`, so it is removed before the flow goes away.
FeedbackWindowFlow::~FeedbackWindowFlow() { model_.setFeedbackPresenter({}); }

void FeedbackWindowFlow::present() {
    if (!controller_) {
        const auto &release = model_.releaseMetadata();
        // The callbacks capture the model's address rather than the flow, so they need the model
        // to outlive them but not this object.
        auto *model = &model_;
        controller_ = std::make_unique<FeedbackWindowController>(FeedbackWindowController::Inputs{
            FeedbackFormRules::versionSummary(release.displayLabel, release.build),
            [model](FeedbackSubmission submission,
                    std::function<void(FeedbackSubmitOutcome)> done) {
                model->submitFeedback(submission, std::move(done));
            },
            [model](const DebugReportOptions &options) {
                return model->debugReport(options.includesSearchQueries);
            },
            mainQueue_, background_, std::make_shared<SystemFeedbackAttachmentFiles>(),
            [](QWidget &window) { presentWindow(window); }, false, std::nullopt});
        // Done once per window, before it is first shown.
        ThemeController::adopt(controller_->window(), model_.userDefaults());
    }
    controller_->show();
}

} // namespace tavlo
