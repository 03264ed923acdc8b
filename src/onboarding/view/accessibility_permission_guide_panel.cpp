/*
 * Shows the accessibility guide as a small frameless window and keeps its texts in step with the
 * guide's model. A change of the instructions or of the tip flag leads to refresh(), which
 * rewrites the labels from the model and then fits the window's height. PanelHandle stands between
 * the guide and the window: it forwards show, hide and close, and ends the window's life through
 * Qt's event loop. A click on the close button only calls the callback; closing the window is left
 * to the code behind it.
 */
#include "onboarding/view/accessibility_permission_guide_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "onboarding/view/onboarding_page_parts.h"

namespace tavlo {

using Instructions = AccessibilityPermissionGuideInstructions;

namespace {

// refresh() measures the wrapped texts at this same width, so the fixed width and the computed
// height belong together.
constexpr int kPanelWidth = 400;
constexpr int kFadeInMs = 180;

// Owns the panel for the session; hands it to Qt for deletion, so a close from the panel's own
// button returns into a live widget.
class PanelHandle final : public AccessibilityPermissionGuidePresenting {
public:
    explicit PanelHandle(AccessibilityPermissionGuidePanel *panel) : panel_(panel) {}
    // close() takes the window off the screen at once, while deleteLater() waits until control is
    // back in the event loop. A plain delete would destroy the button in the middle of its own
    // clicked signal if the callback drops this handle.
    ~PanelHandle() override {
        if (panel_) {
            panel_->close();
            panel_->deleteLater();
        }
    }
    void show() override {
        if (panel_) {
            panel_->show();
        }
    }
    void hide() override {
        if (panel_) {
            panel_->hide();
        }
    }
    // Closing only hides the window, as WA_DeleteOnClose is not set; the panel lives on until the
    // handle is destroyed.
    void close() override {
        if (panel_) {
            panel_->close();
        }
    }

private:
    // Becomes null by itself when the panel is destroyed elsewhere, which is why each method tests
    // it first.
    QPointer<AccessibilityPermissionGuidePanel> panel_;
};

} // namespace

// The model is kept by reference and read on each refresh, so it must stay alive as long as the
// observers can fire. The labels get the panel as parent and are deleted with it.
AccessibilityPermissionGuidePanel::AccessibilityPermissionGuidePanel(
    AccessibilityPermissionGuideModel &model, std::function<void()> onClose, bool reduceMotion,
    const QString &sessionNotice)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowStaysOnTopHint),
      model_(model), onClose_(std::move(onClose)), reduceMotion_(reduceMotion),
      headline_(onboarding_view::label(QString(), 14, QFont::DemiBold, this)),
      body_(onboarding_view::label(QString(), 12, QFont::Normal, this)),
      tip_(onboarding_view::label(
          QStringLiteral("Already on and still not working? Restart the applications you type "
                         "in, or log out and back in, so they join the accessibility bus."),
          12, QFont::Normal, this)),
      notice_(onboarding_view::label(sessionNotice, 12, QFont::DemiBold, this)) {
    setObjectName(QStringLiteral("permissionGuidePanel"));
    setWindowTitle(QStringLiteral("Tavlo Accessibility"));
    // Works together with Qt::WindowDoesNotAcceptFocus and the NoFocus policies: showing the panel
    // or clicking its button leaves the keyboard with the application in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without this attribute a QWidget subclass does not paint the background given in its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(kPanelWidth);
    // The selector must match the object name set above; it keeps the border and background off
    // the child labels.
    setStyleSheet(QStringLiteral("#permissionGuidePanel { background: palette(window); border: 1px "
                                 "solid rgba(128,128,128,0.3);"
                                 " border-radius: 20px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout();
    header->setSpacing(10);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    headline_->setObjectName(QStringLiteral("guideHeadline"));
    body_->setObjectName(QStringLiteral("guideBody"));
    texts->addWidget(headline_);
    texts->addWidget(body_);
    notice_->setObjectName(QStringLiteral("guideSessionNotice"));
    // A hidden label takes no room in the layout, so an empty notice leaves no gap.
    notice_->setVisible(!sessionNotice.isEmpty());
    texts->addWidget(notice_);
    header->addLayout(texts, 1);
    header->addSpacing(8);
    auto *close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("guideClose"));
    close->setFixedSize(20, 20);
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; border-radius: 10px; background: rgba(128,128,128,0.16);"
        " font-size: 9px; font-weight: 700; }"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    tip_->setObjectName(QStringLiteral("guideTip"));
    layout->addWidget(tip_);
    onboarding_view::makeSecondary(*body_);
    onboarding_view::makeSecondary(*tip_);
    // The callback may drop the PanelHandle during this click, since the panel is then only
    // scheduled for deletion. An empty callback is allowed and makes the button do nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose_) {
            onClose_();
        }
    });
    // Both observers ignore the value they receive and let refresh() read the whole state from the
    // model, so either change gives a complete result.
    connections_.push_back(model_.instructions.observe([this](Instructions) { refresh(); }));
    connections_.push_back(model_.showsTroubleshootingTip.observe([this](bool) { refresh(); }));
    // Fills in the current state for the first display. It needs the finished layout, so it comes
    // after the widgets are added.
    refresh();
}

QString AccessibilityPermissionGuidePanel::headline() const { return headline_->text(); }
QString AccessibilityPermissionGuidePanel::body() const { return body_->text(); }
// isHidden() tells whether the tip itself was switched off; isVisible() would also be false
// whenever the panel is off screen.
bool AccessibilityPermissionGuidePanel::showsTip() const { return !tip_->isHidden(); }
QString AccessibilityPermissionGuidePanel::sessionNotice() const {
    return notice_->isHidden() ? QString() : notice_->text();
}

// The order matters: texts and tip visibility are set first, because the height at the end is
// measured from them.
void AccessibilityPermissionGuidePanel::refresh() {
    switch (model_.instructions.value()) {
    case Instructions::switchedOn:
        headline_->setText(QStringLiteral("Accessibility is now on for this desktop"));
        body_->setText(QStringLiteral(
            "Assistive technologies are switched on for the whole desktop, not only for "
            "Tavlo. Applications that were already running may need a restart before "
            "Tavlo can see them; browsers and other Chromium-based applications started "
            "before the switch must be restarted."));
        break;
    case Instructions::turnOnInSettings:
        headline_->setText(QStringLiteral("Turn on assistive technologies in Settings"));
        body_->setText(QStringLiteral(
            "Tavlo could not switch them on by itself. In the Accessibility settings that "
            "just opened, turn on assistive technologies. The switch is desktop-wide; "
            "applications already running may need a restart, and browsers and other "
            "Chromium-based applications started before the switch must be restarted."));
        break;
    case Instructions::turnOnManually:
        headline_->setText(QStringLiteral("Turn on assistive technologies"));
        body_->setText(QStringLiteral(
            "Tavlo could not switch them on by itself, and no accessibility settings were "
            "found. Turn on assistive technologies in your desktop's Accessibility "
            "settings, then log out and back in."));
        break;
    }
    tip_->setVisible(model_.showsTroubleshootingTip.value());
    // Wrapped labels need their height for the panel's fixed width: adjustSize alone asks the
    // layout for its width-less hint and clips the longer texts.
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kPanelWidth)
                                                     : layout()->totalSizeHint().height();
    // Set anew on each refresh, so the window grows when the tip appears and shrinks again for
    // shorter texts.
    setFixedHeight(height);
}

// Returns early on a visible panel, so a repeated call does not start the fade over.
void AccessibilityPermissionGuidePanel::show() {
    if (isVisible()) {
        return;
    }
    // Set before the window appears, otherwise it could flash at full opacity before the fade
    // begins.
    setWindowOpacity(reduceMotion_ ? 1.0 : 0.0);
    QWidget::show();
    if (!reduceMotion_) {
        // Without a start value the animation begins at the current opacity, the 0.0 set above. It
        // deletes itself when finished, and as a child of the panel it goes with it if that
        // happens sooner.
        auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(kFadeInMs);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// The qualified name is needed: a plain hide() would call this override again without end. The
// same holds for close() and for the call inside show().
void AccessibilityPermissionGuidePanel::hide() { QWidget::hide(); }

void AccessibilityPermissionGuidePanel::close() { QWidget::close(); }

std::unique_ptr<AccessibilityPermissionGuidePresenting>
makeAccessibilityPermissionGuidePanel(AccessibilityPermissionGuideModel &model,
                                      std::function<void()> onClose, bool reduceMotion,
                                      const QString &sessionNotice) {
    return std::make_unique<PanelHandle>(new AccessibilityPermissionGuidePanel(
        model, std::move(onClose), reduceMotion, sessionNotice));
}

} // namespace tavlo
