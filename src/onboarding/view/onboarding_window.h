#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "onboarding/onboarding_analytics_reporter.h"
#include "onboarding/onboarding_state.h"
#include "onboarding/view/onboarding_emoji_scene.h"
#include "onboarding/view/onboarding_window_services.h"

class QPushButton;

namespace tavlo {

// The onboarding window: a fixed 745 × 540 window showing the current step of the onboarding state,
// with the footer's Back and Continue on every standard step. It follows the accessibility trust,
// reports viewed steps and finished missions, and is hidden (not destroyed) by closing; `show`
// starts a new showing. Main thread.
class OnboardingWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 745;
    static constexpr int kHeight = 540;

    explicit OnboardingWindow(OnboardingWindowServices services, QWidget *parent = nullptr);
    ~OnboardingWindow() override;

    // A new showing: title, centred on the screen under the pointer, welcome entrance replayed.
    void showOnboarding();
    // Brings the window forward; centres it first when it was not visible.
    void presentWindow();
    // The footer's Continue (and the welcome page's "Get started").
    void advance();
    void goBack();
    // Finish: completes the onboarding and closes the window.
    void finish();

    [[nodiscard]] QWidget *currentPage() const { return page_; }
    [[nodiscard]] QPushButton *continueButton() const { return trailing_; }
    [[nodiscard]] QPushButton *backButton() const { return back_; }
    [[nodiscard]] OnboardingEmojiScene *scene() const { return scene_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildPage();
    void updateFooter();
    [[nodiscard]] QWidget *standardStep(const QString &title, const QString &subtitle,
                                        QWidget *control);
    [[nodiscard]] QWidget *welcomePage();
    [[nodiscard]] QWidget *successPage();
    [[nodiscard]] QWidget *controlFor(OnboardingState::Step step);

    OnboardingWindowServices services_;
    OnboardingAnalyticsReporter reporter_;
    QPointer<QWidget> page_;
    QPointer<OnboardingEmojiScene> scene_;
    QWidget *footer_;
    QPushButton *back_;
    QPushButton *trailing_;
    std::vector<Connection> connections_;
};

} // namespace tavlo
