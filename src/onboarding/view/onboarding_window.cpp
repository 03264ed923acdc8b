/*
 * Shows the onboarding as one fixed-size window whose page is rebuilt whenever the state's step
 * changes. The buttons and the Return key end in advance(), goBack() or finish(), which change the
 * state; observers made in the constructor then build the new page and refresh the footer. The
 * window therefore holds no step of its own. The page fills the whole window and the footer lies
 * over it, so the footer is raised again after a page is built. Closing only hides the window, and
 * a later showOnboarding() goes on from the state's current step.
 */
#include "onboarding/view/onboarding_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/user_defaults.h"
#include "onboarding/onboarding_state.h"
#include "onboarding/view/onboarding_emoji_scene.h"
#include "onboarding/view/onboarding_page_parts.h"
#include "onboarding/view/onboarding_step_controls.h"
#include "onboarding/view/onboarding_tutorial_view.h"
#include "personal/favorite_emoji_store.h"
#include "personal/trigger_character_option.h"

namespace tavlo {

using Step = OnboardingState::Step;
using namespace onboarding_view;

namespace {

// Also the bottom margin of a standard page, which keeps its content clear of the footer lying
// over it.
constexpr int kFooterHeight = 100;
constexpr int kColumnWidth = 465;

// Hovering "Get started" gathers the emoji towards it.
class HoverFilter final : public QObject {
public:
    HoverFilter(QObject *parent, std::function<void(bool)> hovered)
        : QObject(parent), hovered_(std::move(hovered)) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Enter) {
            hovered_(true);
        } else if (event->type() == QEvent::Leave) {
            hovered_(false);
        }
        // The base class returns false, so the events are only watched and the button still gets
        // its own hover handling.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> hovered_;
};

} // namespace

// The reporter is built from the stored services, not from the parameter that was moved from, so
// the services member has to be initialised before it.
OnboardingWindow::OnboardingWindow(OnboardingWindowServices services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      services_(std::move(services)), reporter_(services_.state, services_.hub),
      footer_(new QWidget(this)), back_(borderedButton(QStringLiteral("Back"), footer_)),
      trailing_(primaryButton(QStringLiteral("Continue"), footer_)) {
    setObjectName(QStringLiteral("onboardingWindow"));
    setWindowTitle(QStringLiteral("Welcome to Tavlo"));
    // Pages and footer are placed by fixed geometry from the same two constants instead of by a
    // window layout, so the size must not vary.
    setFixedSize(kWidth, kHeight);
    // The window outlives its closing, so showOnboarding() can present the same object again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(30, 0, 30, 0);
    footerLayout->addWidget(back_);
    footerLayout->addStretch(1);
    footerLayout->addWidget(trailing_);
    footer_->setGeometry(0, kHeight - kFooterHeight, kWidth, kFooterHeight);
    connect(back_, &QPushButton::clicked, this, [this] { goBack(); });
    connect(trailing_, &QPushButton::clicked, this, [this] { advance(); });

    auto &state = services_.state;
    // The observers below cover what the footer is computed from: the step, the permission, the
    // application lookup, the tutorial's stage and the favorites. A new input to the footer's
    // choice needs an observer here too, or the button goes stale.
    connections_.push_back(state.step().observe([this](Step) {
        buildPage();
        updateFooter();
    }));
    connections_.push_back(
        state.isAccessibilityTrusted().observe([this](bool) { updateFooter(); }));
    // The exclusions page fills in once the installed applications have been looked up.
    connections_.push_back(state.isLookingUpRecommendedApplications().observe([this](bool) {
        if (services_.state.step().value() == Step::appExclusions) {
            buildPage();
        }
        updateFooter();
    }));
    connections_.push_back(state.tutorial().stage().observe([this](auto) { updateFooter(); }));
    connections_.push_back(
        services_.favorites.favorites().observe([this](const auto &) { updateFooter(); }));
    // The permission can change while another window is in front, so an open onboarding comes
    // forward once access is granted. The visibility check matters because presentWindow() would
    // otherwise open a closed window.
    connections_.push_back(services_.trusted.observe([this](bool trusted) {
        services_.state.setAccessibilityTrusted(trusted);
        if (trusted && isVisible()) {
            presentWindow();
        }
    }));
    buildPage();
    updateFooter();
}

OnboardingWindow::~OnboardingWindow() = default;

// Works for a closed window and for an open one. An open one gets no show event from this, so the
// new showing is reported here explicitly.
void OnboardingWindow::showOnboarding() {
    setWindowTitle(QStringLiteral("Welcome to Tavlo"));
    presentWindow();
    services_.state.raiseWelcomePresentationID();
    // The welcome page is built anew for each showing, which gives it a fresh scene and an enabled
    // button even if an earlier click had disabled it.
    if (services_.state.step().value() == Step::welcome) {
        buildPage();
    }
    reporter_.newShowing();
}

void OnboardingWindow::presentWindow() {
    // Placed only when hidden, so a window that is already open stays where the user moved it.
    if (!isVisible()) {
        // The window opens on the screen with the cursor. If no screen contains that point the
        // primary one is used, and with no screen at all the position is left alone.
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            // The available area leaves out panels and docks. For an area of 1920 by 1080 at the
            // origin the centre is 959, 539, which puts the window's middle at about y 489.
            const auto area = screen->availableGeometry();
            // Centred, 50 points above the middle.
            move(area.center().x() - kWidth / 2, area.center().y() - kHeight / 2 - 50);
        }
        show();
    }
    raise();
    activateWindow();
}

void OnboardingWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Takes over the current permission on each show, before the reporter hears of the appearance.
    services_.state.setAccessibilityTrusted(services_.trusted.value());
    reporter_.appeared();
}

void OnboardingWindow::keyPressEvent(QKeyEvent *event) {
    // Return is the default action of the page: "Get started", "Finish setup" or the footer's
    // Continue.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Return clicks the page's button rather than calling its action, so it follows the same path
    // as the mouse. When the footer offers a skip, the target stays null and Return skips nothing.
    const auto step = services_.state.step().value();
    QPushButton *target = nullptr;
    if (step == Step::welcome && page_) {
        target = page_->findChild<QPushButton *>(QStringLiteral("getStarted"));
    } else if (step == Step::success && page_) {
        target = page_->findChild<QPushButton *>(QStringLiteral("finishSetup"));
    } else if (onboardingFooterButton(services_.state,
                                      !services_.favorites.favorites().value().empty()) ==
               OnboardingFooterButton::continueButton) {
        target = trailing_;
    }
    // A disabled button swallows the key, for example "Get started" once its exit has begun.
    if (target != nullptr && target->isEnabled()) {
        target->click();
    }
}

// Reached both from the title bar's close button and from finish(), so each closing is reported in
// one place.
void OnboardingWindow::closeEvent(QCloseEvent *event) {
    reporter_.disappeared();
    QWidget::closeEvent(event);
}

// Leaving the introduction first applies the login item choice, and a failure keeps the user on
// that step. All other steps go straight to the state.
void OnboardingWindow::advance() {
    auto &state = services_.state;
    if (state.step().value() == Step::introduction && services_.launchAtLogin.apply) {
        // A completed version of 0 means a first run; 1 or more means the onboarding was finished
        // before.
        const bool isFirstRun = state.completedVersion().value() < 1;
        // The check box is found by object name and read through its "checked" property, so the
        // window needs no knowledge of its type. If it is absent the service's own selection
        // decides, and without that the choice is true.
        const auto *check =
            page_ ? page_->findChild<QWidget *>(QStringLiteral("launchAtLogin")) : nullptr;
        const bool choice = check != nullptr ? check->property("checked").toBool()
                                             : (services_.launchAtLogin.selection
                                                    ? services_.launchAtLogin.selection(isFirstRun)
                                                    : true);
        if (!services_.launchAtLogin.apply(choice, isFirstRun)) {
            // The step stays and shows why.
            if (auto *error = page_
                                  ? page_->findChild<QLabel *>(QStringLiteral("launchAtLoginError"))
                                  : nullptr) {
                // The service's message is preferred; the fixed sentence covers a service that has
                // no error function or returns no message.
                const auto message =
                    services_.launchAtLogin.error ? services_.launchAtLogin.error() : std::nullopt;
                error->setText(message ? fromUtf8(*message)
                                       : QStringLiteral("Tavlo could not change the login item."));
                error->setVisible(true);
            }
            return;
        }
    }
    // The focus is released before the state changes, because the step observer then discards the
    // page that may hold the focused widget.
    if (auto *focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    state.advance();
}

void OnboardingWindow::goBack() {
    if (auto *focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    services_.state.goBack();
}

void OnboardingWindow::finish() {
    // Completing comes before closing, so the state is already complete when closeEvent() reports
    // the disappearance.
    services_.state.complete();
    close();
}

void OnboardingWindow::updateFooter() {
    const auto step = services_.state.step().value();
    footer_->setVisible(showsOnboardingFooter(step));
    // The page covers the full window as a sibling of the footer, so without raising it the footer
    // could be hidden and get no clicks.
    footer_->raise();
    // keyPressEvent() makes the same choice from the same arguments. Keep the two alike, or Return
    // and the visible button will disagree.
    const auto button =
        onboardingFooterButton(services_.state, !services_.favorites.favorites().value().empty());
    switch (button) {
    case OnboardingFooterButton::skipForNow:
        trailing_->setText(QStringLiteral("Skip for now"));
        break;
    case OnboardingFooterButton::skipTutorial:
        trailing_->setText(QStringLiteral("Skip tutorial"));
        break;
    case OnboardingFooterButton::continueButton:
        trailing_->setText(QStringLiteral("Continue"));
        break;
    }
    // Only Continue gets the primary look and the default role; both skips are drawn bordered, so
    // they read as the lesser choice.
    trailing_->setStyleSheet(button == OnboardingFooterButton::continueButton
                                 ? primaryButtonStyle()
                                 : borderedButtonStyle());
    trailing_->setDefault(button == OnboardingFooterButton::continueButton);
    trailing_->setEnabled(isOnboardingFooterButtonEnabled(services_.state, button));
}

// Lays out a fixed-width, centred column with the title and subtitle above the control, which
// takes the remaining height.
QWidget *OnboardingWindow::standardStep(const QString &title, const QString &subtitle,
                                        QWidget *control) {
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 60, 0, kFooterHeight);
    outer->setSpacing(0);
    auto *column = new QWidget(page);
    column->setFixedWidth(kColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(27);
    auto *header = new QVBoxLayout();
    header->setSpacing(8);
    auto *titleLabel = label(title, 24, QFont::Bold, column);
    titleLabel->setObjectName(QStringLiteral("stepTitle"));
    header->addWidget(titleLabel);
    auto *subtitleLabel = label(subtitle, 17, QFont::Medium, column);
    makeSecondary(*subtitleLabel);
    header->addWidget(subtitleLabel);
    layout->addLayout(header);
    // The control was created as a child of the window. Moving it under the column ties its
    // lifetime to the page, so it goes when buildPage() discards that page.
    control->setParent(column);
    layout->addWidget(control, 1);
    outer->addWidget(column, 1, Qt::AlignHCenter);
    return page;
}

QWidget *OnboardingWindow::welcomePage() {
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignHCenter);
    auto *icon = new QLabel(content);
    icon->setPixmap(windowIcon().pixmap(70, 70));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *name = label(QStringLiteral("Tavlo"), 36, QFont::Bold, content);
    name->setAlignment(Qt::AlignCenter);
    layout->addSpacing(24);
    layout->addWidget(name);
    auto *tagline = label(QStringLiteral("The emoji picker Linux\nshould\u2019ve shipped with"), 20,
                          QFont::DemiBold, content);
    tagline->setAlignment(Qt::AlignCenter);
    makeSecondary(*tagline);
    layout->addSpacing(4);
    layout->addWidget(tagline);
    auto *start = primaryButton(QStringLiteral("Get started"), content);
    // keyPressEvent() finds the button by this name, so the two strings must stay equal.
    start->setObjectName(QStringLiteral("getStarted"));
    layout->addSpacing(28);
    layout->addWidget(start, 0, Qt::AlignHCenter);

    auto *scene = new OnboardingEmojiScene(content, services_.reduceMotion, this);
    scene_ = scene;
    // The filter is a child of the button it watches and is destroyed with it.
    start->installEventFilter(new HoverFilter(start, [scene](bool inside) {
        scene->setPhase(inside ? OnboardingEmojiScenePhase::gathered
                               : OnboardingEmojiScenePhase::interactive);
    }));
    // The scene is the context of the connection, so the handler is dropped together with the
    // scene pointer it captured.
    connect(start, &QPushButton::clicked, scene, [this, scene, start] {
        if (scene->phase() == OnboardingEmojiScenePhase::exiting) {
            return;
        }
        // Disabled at once, so neither a second click nor Return can start the exit twice. The
        // step is advanced by the callback handed over with the exiting phase, not by this handler
        // directly.
        start->setEnabled(false);
        scene->setPhase(OnboardingEmojiScenePhase::exiting, [this] { advance(); });
    });
    return scene;
}

QWidget *OnboardingWindow::successPage() {
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    auto *badge = new QLabel(QStringLiteral("\u2714"), content);
    badge->setFixedSize(100, 100);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: #34c759; color: white; border-radius: 28px; "
                                        "font-size: 52px; font-weight: 700;"));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = label(QStringLiteral("Tavlo is ready!"), 36, QFont::Bold, content);
    title->setAlignment(Qt::AlignCenter);
    layout->addSpacing(30);
    layout->addWidget(title);
    auto *finishButton = primaryButton(QStringLiteral("Finish setup"), content);
    // The name keyPressEvent() looks up for Return on this page.
    finishButton->setObjectName(QStringLiteral("finishSetup"));
    layout->addSpacing(30);
    layout->addWidget(finishButton, 0, Qt::AlignHCenter);
    // Goes to finish() instead of advance(): this page completes the onboarding and closes the
    // window.
    connect(finishButton, &QPushButton::clicked, this, [this] { finish(); });
    auto *scene = new OnboardingEmojiScene(content, services_.reduceMotion, this);
    scene_ = scene;
    return scene;
}

// Makes the body of a standard step with the window as its temporary parent; standardStep() then
// moves it into the page.
QWidget *OnboardingWindow::controlFor(Step step) {
    switch (step) {
    case Step::introduction:
        return makeIntroductionControl(services_, this);
    case Step::triggerCharacter:
        return makeTriggerCharacterControl(services_, this);
    case Step::skinTone:
        return makeSkinToneControl(services_, this);
    case Step::favorites:
        return makeFavoritesControl(services_, this);
    case Step::access:
        return makeAccessControl(services_, this);
    case Step::appExclusions:
        return makeRecommendedApplicationsControl(services_, this);
    case Step::privacy:
        return makePrivacyControl(services_, this);
    case Step::tutorial:
        // The tutorial model belongs to the state, so going back and returning makes a new view
        // over the same progress. The trigger character is read at this moment, which picks up a
        // choice made on an earlier step.
        return new OnboardingTutorialView(
            services_.state.tutorial(), triggerCharacter(services_.userDefaults),
            services_.prepareTutorialField, services_.pickerInteractions, services_.hub,
            services_.mainQueue, services_.completionSound, this);
    // These two steps build their whole page themselves and are not routed through here; the empty
    // widget below keeps the return value non-null.
    case Step::welcome:
    case Step::success:
        break;
    }
    return new QWidget(this);
}

// Replaces the current page with one for the state's step. It also runs without a step change,
// when the application lookup changes or the welcome is shown again, so anything kept only in the
// old page's widgets is lost.
void OnboardingWindow::buildPage() {
    if (page_) {
        // Deletion is deferred because this can run inside a signal from a button on that very
        // page, and deleting the sender at once would crash on return. Hiding it first keeps the
        // old page from showing through meanwhile.
        page_->hide();
        page_->deleteLater();
    }
    // The old scene belongs to the page being discarded; only the welcome and success pages set a
    // new one.
    scene_ = nullptr;
    const auto step = services_.state.step().value();
    QWidget *page = nullptr;
    switch (step) {
    case Step::welcome:
        page = welcomePage();
        break;
    case Step::success:
        page = successPage();
        break;
    case Step::introduction:
        page = standardStep(QStringLiteral("This is Tavlo."),
                            QStringLiteral("Your new default emoji picker is almost "
                                           "ready.\nLet\u2019s customize it together."),
                            controlFor(step));
        break;
    case Step::triggerCharacter:
        page = standardStep(QStringLiteral("Trigger character"),
                            QStringLiteral("Type this character in a field to open the picker"),
                            controlFor(step));
        break;
    case Step::skinTone:
        page = standardStep(QStringLiteral("Skin tone"),
                            QStringLiteral("Choose your preferred skin tone"), controlFor(step));
        break;
    case Step::favorites:
        page = standardStep(QStringLiteral("Favorite emojis"),
                            QStringLiteral("Choose the emojis you want close at hand"),
                            controlFor(step));
        break;
    case Step::access:
        page = standardStep(QStringLiteral("Permissions"),
                            QStringLiteral("Tavlo uses Accessibility access to detect triggers and "
                                           "insert emoji in other apps."),
                            controlFor(step));
        break;
    case Step::appExclusions:
        page = standardStep(
            QStringLiteral("Tavlo is paused in these apps"),
            QStringLiteral(
                "To avoid conflicts, Tavlo is disabled by default in these apps. You can always "
                "manage app exclusions in Settings."),
            controlFor(step));
        break;
    case Step::privacy:
        page = standardStep(
            QStringLiteral("Help us build a better Tavlo"),
            QStringLiteral(
                "Choose whether to share crash reports and ongoing usage data. We never send what "
                "you type, search for, or read in other apps."),
            controlFor(step));
        break;
    case Step::tutorial:
        page = standardStep(QStringLiteral("Get ready!"),
                            QStringLiteral("Time to try Tavlo and learn the basics"),
                            controlFor(step));
        break;
    }
    page->setObjectName(QStringLiteral("step-") + fromUtf8(rawValue(step)));
    page->setGeometry(0, 0, kWidth, kHeight);
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    page->show();
    page_ = page;
    // A newly created child is stacked above its older siblings, so the footer has to come back to
    // the top.
    footer_->raise();
}

} // namespace tavlo
