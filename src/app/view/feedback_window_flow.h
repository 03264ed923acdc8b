#pragma once

#include <memory>

namespace tavlo {

class AppModel;
class Executor;
class FeedbackWindowController;
class MainQueue;

// The feedback window's part of the program: the window controller, made on the first "Send
// Feedback…" and kept for the life of the process, its form sending through the model and
// rendering the model's debug report, its theme the stored one. Main thread.
class FeedbackWindowFlow {
public:
    // `background` reads screenshots and decodes their thumbnails; it must outlive the flow.
    FeedbackWindowFlow(AppModel &model, MainQueue &mainQueue, Executor &background);
    ~FeedbackWindowFlow();
    FeedbackWindowFlow(const FeedbackWindowFlow &) = delete;
    FeedbackWindowFlow &operator=(const FeedbackWindowFlow &) = delete;

    void present();
    // Null until the first request.
    [[nodiscard]] FeedbackWindowController *controller() const { return controller_.get(); }

private:
    AppModel &model_;
    MainQueue &mainQueue_;
    Executor &background_;
    std::unique_ptr<FeedbackWindowController> controller_;
};

} // namespace tavlo
