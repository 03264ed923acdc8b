/*
 * Puts a feedback form and its view into one fixed-width window that is kept and reused for as
 * long as the controller lives. The form reaches the window through callbacks set in makeForm: a
 * height request lands in resize(), which sets the size at once or lets the animation drive it,
 * and also marks the form as spent. show() acts on that mark when the window comes up from hidden,
 * so a window already up keeps its content. The window itself handles palette and focus.
 */
#include "feedback/view/feedback_window_controller.h"

#include <cmath>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "feedback/feedback_system_details.h"
#include "feedback/view/feedback_form_parts.h"
#include "feedback/view/feedback_view.h"
#include "foundation/main_queue.h"

namespace tavlo {

// Qt::CustomizeWindowHint switches off the default title-bar set, so just the title and the close
// button named here are asked for.
FeedbackWindow::FeedbackWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Send Feedback"));
    setAccessibleName(QStringLiteral("Send Feedback"));
    // The window itself can hold the focus, so that no field has to.
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Takes the focus now and leaves the flag for event() to repeat this at the next activation.
void FeedbackWindow::keepFieldsUnfocused() {
    keepFieldsUnfocused_ = true;
    setFocus(Qt::OtherFocusReason);
}

bool FeedbackWindow::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && keepFieldsUnfocused_) {
        // Cleared on first use, so later activations leave the focus where the user put it.
        keepFieldsUnfocused_ = false;
        setFocus(Qt::OtherFocusReason);
    }
    return handled;
}

// QColor::lightness() runs from 0 to 255, so a desktop window colour of 40 picks the dark palette
// and one of 240 the light one.
void FeedbackWindow::setAppearance(std::optional<WindowAppearance> appearance) {
    appearance_ = appearance;
    // Without an explicit appearance the window follows the desktop's palette.
    setPalette(appearance
                   ? feedbackPalette(*appearance == WindowAppearance::dark)
                   : feedbackPalette(
                         QGuiApplication::palette().color(QPalette::Window).lightness() < 128));
}

FeedbackWindowController::FeedbackWindowController(Inputs inputs)
    : inputs_(std::move(inputs)),
      systemDetails_(inputs_.systemDetails ? *inputs_.systemDetails
                                           : currentFeedbackSystemDetails(inputs_.versionSummary)),
      window_(std::make_unique<FeedbackWindow>()) {
    // Injected details may carry a summary of their own; the one in the inputs wins in either
    // case.
    systemDetails_.versionSummary = inputs_.versionSummary;
    window_->setAppearance(std::nullopt);
    animation_.setDuration(static_cast<int>(kResizeDuration.count()));
    // Ease in and out, as the window server's default timing curve.
    QEasingCurve easing(QEasingCurve::BezierSpline);
    easing.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation_.setEasingCurve(easing);
    // setFixedSize sets the minimum and maximum together, so the user cannot resize the window
    // between two steps either.
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &height) { window_->setFixedSize(kWidth, height.toInt()); });
    // Ends on the stored target instead of relying on the last interpolated step.
    connect(&animation_, &QVariantAnimation::finished, this,
            [this] { window_->setFixedSize(kWidth, targetHeight_); });
    makeForm();
    resize(kFormHeight, false);
}

FeedbackWindowController::~FeedbackWindowController() {
    // Stopped first, so that no further step runs while the view and the form are taken down.
    animation_.stop();
    // The view observes the form: it goes first.
    delete view_.data();
    form_.reset();
}

void FeedbackWindowController::makeForm() {
    // The view is a child of the window, so deleting it also takes it out of the layout, and the
    // QPointer turns null. On the first call it is null already and delete does nothing.
    delete view_.data();
    form_.reset();
    FeedbackForm::Owner owner;
    QPointer<FeedbackWindow> window = window_.get();
    owner.closeWindow = [window] {
        if (window) {
            window->close();
        }
    };
    // Copied, not moved: each later form needs these functions again.
    owner.submitFeedback = inputs_.submitFeedback;
    owner.debugReport = inputs_.debugReport;
    owner.resizeWindow = [this](int height) {
        // Once the form asked for another height it is spent: the next opening starts afresh.
        needsFreshForm_ = true;
        resize(height, true);
    };
    form_ = std::make_unique<FeedbackForm>(
        std::move(owner), FeedbackForm::Services{inputs_.mainQueue, inputs_.background,
                                                 inputs_.files, systemDetails_});
    view_ = new FeedbackView(*form_, {inputs_.mainQueue, inputs_.background, inputs_.reduceMotion},
                             window_.get());
    window_->layout()->addWidget(view_);
}

void FeedbackWindowController::show() {
    // Read before presenting, which changes visibility. A minimised window counts as up and keeps
    // its form and position.
    const bool cameUp = !window_->isVisible() && !window_->isMinimized();
    if (cameUp) {
        if (needsFreshForm_) {
            needsFreshForm_ = false;
            makeForm();
            // Comes before centring, which reads the window's size.
            resize(kFormHeight, false);
        }
        centreOnPointerScreen();
    }
    if (inputs_.present) {
        inputs_.present(*window_);
    } else {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    if (cameUp) {
        // No field of a fresh or re-shown form starts with the focus.
        window_->keepFieldsUnfocused();
    }
}

void FeedbackWindowController::resize(int contentHeight, bool animated) {
    targetHeight_ = contentHeight;
    // An interrupted run stops where it is, and the next one starts from the current height: a
    // change from 680 to 400 cut off at 500 continues from 500.
    animation_.stop();
    // Qt measures from the top-left corner, so changing the height keeps the top edge in place.
    if (animated) {
        animation_.setStartValue(window_->height());
        animation_.setEndValue(contentHeight);
        animation_.start();
    } else {
        window_->setFixedSize(kWidth, contentHeight);
    }
}

void FeedbackWindowController::centreOnPointerScreen() {
    // Null when the pointer lies on no screen; the primary screen and then the first listed one
    // stand in, and with no screen at all the window stays where it is.
    auto *screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        const auto screens = QGuiApplication::screens();
        if (screens.isEmpty()) {
            return;
        }
        screen = screens.first();
    }
    const auto area = screen->availableGeometry();
    const auto frame = window_->frameGeometry().size();
    // With an area starting at 1920 that is 1920 wide and a frame 580 wide, x is 1920 + 960 - 290
    // = 2590. Dividing by 2.0 keeps half points until the final rounding.
    const auto x = std::lround(area.x() + area.width() / 2.0 - frame.width() / 2.0);
    const auto y = std::lround(area.y() + area.height() / 2.0 - frame.height() / 2.0);
    window_->move(static_cast<int>(x), static_cast<int>(y));
}

} // namespace tavlo
