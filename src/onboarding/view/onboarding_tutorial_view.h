#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "foundation/main_queue.h"
#include "foundation/signal.h"
#include "onboarding/onboarding_tutorial.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavlo {

class NotificationHub;
class OnboardingTutorialCompletionSound;

// The tutorial step: a mission card and the practice field in which the user summons the real
// picker. Picker interactions and insertions count only while the practice field has keyboard focus
// (insertions elsewhere are not the user's practice). A done mission moves on one second later. The
// field's text is read and written by the insertion like any other field of ours. Main thread.
class OnboardingTutorialView final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kAdvanceDelay = std::chrono::seconds{1};

    OnboardingTutorialView(OnboardingTutorial &tutorial, std::string triggerCharacter,
                           std::function<void()> prepareField,
                           Signal<EmojiPickerInteraction> *pickerInteractions, NotificationHub &hub,
                           MainQueue &mainQueue,
                           OnboardingTutorialCompletionSound *completionSound = nullptr,
                           QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *practiceField() const { return field_; }
    void restart();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] bool fieldHasFocus() const;
    void refresh();
    void scheduleAdvance();

    OnboardingTutorial &tutorial_;
    std::string triggerCharacter_;
    std::function<void()> prepareField_;
    MainQueue &mainQueue_;
    // Chimes once each time a mission turns done; absent, the tutorial is silent.
    OnboardingTutorialCompletionSound *completionSound_;
    OnboardingTutorial::MissionStatus lastStatus_;
    QWidget *card_;
    QPushButton *pill_;
    QLabel *instruction_;
    QLabel *check_;
    QLineEdit *field_;
    ScheduledTask advanceTask_;
    // The advance is keyed on the presentation: only its change restarts the wait.
    std::optional<OnboardingTutorial::Presentation> advanceKey_;
    std::vector<Connection> connections_;
};

} // namespace tavlo
