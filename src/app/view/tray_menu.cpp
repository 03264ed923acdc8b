/*
 * Keeps the tray icon and its menu in step with the application model. Observers on updates, the
 * current application, exclusions, onboarding and trust all lead to rebuild(), which takes a
 * snapshot with state(), turns it into a list of items and replaces the actions only if that list
 * changed. A chosen action goes through perform(), which calls the model or the quit callback. The
 * two icon variants are drawn once, at construction.
 */
#include "app/view/tray_menu.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "accessibility/desktop_session.h"
#include "accessibility/focus_tracker.h"
#include "app/app_model.h"
#include "app/feedback_flow.h"
#include "app/menu_bar_item.h"
#include "app/restart/app_restart_manager.h"
#include "app/update/update_service.h"
#include "personal/disabled_application_store.h"
#include "platform/qt/tray_icon.h"

namespace tavlo {

namespace {

constexpr int kIconSize = 64;
// The dot is 0.3 of the icon's height; the ring cleared around it 0.08 on every side.
constexpr double kDotShare = 0.3;
constexpr double kRingShare = 0.08;

QString qString(const std::string &text) { return QString::fromStdString(text); }

} // namespace

// The dotted icon is drawn from the stored plain one, so the class must declare plainIcon_ before
// dottedIcon_: members are initialised in declaration order, whatever the order written here.
TrayMenu::TrayMenu(TrayIcon &trayIcon, AppModel &model, QIcon icon, QString displayName,
                   std::function<void()> quit, QObject *parent)
    : QObject(parent), trayIcon_(trayIcon), model_(model), displayName_(std::move(displayName)),
      quit_(std::move(quit)), plainIcon_(std::move(icon)),
      dottedIcon_(iconWithUpdateDot(plainIcon_)) {
    // Takes any arguments, because the observed values differ in type. They are ignored, as
    // rebuild() reads everything again.
    const auto later = [this](auto &&...) { rebuild(); };
    auto &updates = model_.updateService();
    connections_.push_back(updates.availableUpdateVersion().observe(later));
    connections_.push_back(updates.canCheckForUpdates().observe(later));
    connections_.push_back(model_.menuApplicationMonitor().currentApplication().observe(later));
    connections_.push_back(model_.disabledApplicationStore().applications().observe(later));
    connections_.push_back(model_.userDefaults().observe(kOnboardingCompletedVersionKey, later));
    if (auto *manager = model_.restartManager()) {
        connections_.push_back(manager->accessibilityTrusted().observe(later));
    }
    // Each opening re-checks the trust; the answer arrives through the observation above.
    connect(&trayIcon_.menu(), &QMenu::aboutToShow, this, [this] {
        if (auto *manager = model_.restartManager()) {
            manager->refreshTrust();
        }
        model_.menuApplicationMonitor().refresh();
    });
    // Fills the menu for the first time, without waiting for a change.
    rebuild();
}

TrayMenu::~TrayMenu() = default;

// Gathers one snapshot from the model. Fields whose source is absent, such as trust without a
// restart manager, keep the defaults of MenuBarMenuState.
MenuBarMenuState TrayMenu::state() const {
    MenuBarMenuState state;
    state.phase = appPhase(model_.onboardingCompletedVersion());
    if (auto *manager = const_cast<AppModel &>(model_).restartManager()) {
        state.isAccessibilityTrusted = manager->isAccessibilityTrusted();
    }
    state.currentApplication = model_.menuApplicationMonitor().currentApplication().value();
    // Exclusions are looked up by identifier, so an application without one keeps the default.
    if (state.currentApplication && state.currentApplication->bundleIdentifier) {
        state.isCurrentApplicationDisabled =
            const_cast<AppModel &>(model_).disabledApplicationStore().isDisabled(
                *state.currentApplication->bundleIdentifier);
    }
    state.availableUpdateVersion = model_.updateService().availableUpdateVersion().value();
    if (model_.desktopSession() == DesktopSessionType::wayland) {
        state.sessionNotice = std::string(kWaylandSessionNotice);
    }
    return state;
}

void TrayMenu::rebuild() {
    const auto current = state();
    auto items = menuBarMenuItems(current, model_.updateService().canCheckForUpdates().value(),
                                  /*hasFeedbackClient=*/model_.feedback().hasClient(), displayName_.toStdString());
    // Set before the early return below, so the icon follows the update state even when the items
    // are the same.
    trayIcon_.setIcon(current.availableUpdateVersion ? dottedIcon_ : plainIcon_);
    // An unchanged menu keeps its actions: a tray host may be about to choose one of them.
    if (items == items_ && !trayIcon_.menu().actions().isEmpty()) {
        // Reached only if the menu already has actions; an empty one is always filled, even when
        // the lists compare equal.
        return;
    }
    items_ = std::move(items);
    auto &menu = trayIcon_.menu();
    // Also deletes the actions the menu owns, and their connections to perform() go with them.
    menu.clear();
    for (const auto &item : items_) {
        // An item without an action stands for a separator.
        if (!item.action) {
            menu.addSeparator();
            continue;
        }
        auto *action = menu.addAction(qString(item.title));
        action->setEnabled(item.isEnabled);
        // Copied out for the lambda below, which must not refer into items_: the next rebuild
        // replaces that list.
        const auto kind = *item.action;
        if (kind == MenuBarAction::settings) {
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        } else if (kind == MenuBarAction::quit) {
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        }
        if (item.hasUpdateDot) {
            action->setIcon(accentDot());
        }
        connect(action, &QAction::triggered, this, [this, kind] { perform(kind); });
    }
    trayIcon_.setToolTip(displayName_);
}

// Carries out the choice by its kind alone; nothing of the menu item is passed along. The session
// notice is text to read, so choosing it does nothing.
void TrayMenu::perform(MenuBarAction action) {
    switch (action) {
    case MenuBarAction::sessionNotice:
        break;
    case MenuBarAction::continueSetup:
        model_.showOnboarding();
        break;
    case MenuBarAction::enableAccessibility:
        model_.startAccessibilityPermissionGuide();
        break;
    case MenuBarAction::settings:
        model_.openSettings();
        break;
    case MenuBarAction::toggleApplication:
        toggleCurrentApplication();
        break;
    case MenuBarAction::sendFeedback:
        model_.showFeedback();
        break;
    case MenuBarAction::updates:
        model_.updateService().checkForUpdates();
        break;
    case MenuBarAction::quit:
        // Must hold a function: calling an empty std::function throws.
        quit_();
        break;
    }
}

// Flips the exclusion of the application that is current now, not the one named when the menu was
// drawn. Without a tracker, an application or an identifier it does nothing.
void TrayMenu::toggleCurrentApplication() {
    auto *tracker = model_.tracker();
    const auto application = model_.menuApplicationMonitor().currentApplication().value();
    // Read again: the application may have gone since the menu was built.
    if (tracker == nullptr || !application || !application->bundleIdentifier) {
        return;
    }
    const DisabledApplication entry{*application->bundleIdentifier, application->displayName,
                                    application->bundlePath};
    // Asked from the store at the moment of the click and then inverted: an excluded application
    // is passed as false, any other as true.
    const bool excluded = model_.disabledApplicationStore().isDisabled(entry.bundleIdentifier);
    tracker->setApplication(entry, !excluded);
}

// A dot of 8 on a transparent square of 16. The offset is (16 - 8) / 2 = 4, so it spans 4 to 12
// both ways and sits in the middle.
QIcon TrayMenu::accentDot() {
    constexpr int kSize = 16;
    constexpr int kDot = 8;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QApplication::palette().color(QPalette::Highlight));
    painter.drawEllipse(QRectF((kSize - kDot) / 2.0, (kSize - kDot) / 2.0, kDot, kDot));
    painter.end();
    return QIcon(pixmap);
}

// Draws the icon with a dot in its bottom right corner and a cleared ring around it. A null icon
// is not painted, which leaves the dot alone on a transparent ground.
QIcon TrayMenu::iconWithUpdateDot(const QIcon &icon) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        icon.paint(&painter, QRect(0, 0, kIconSize, kIconSize));
    }
    // For 64 pixels the dot is 19.2 wide and spans 44.8 to 64. The ring adds 5.12 on each side, so
    // the cleared circle runs from 39.68 to 69.12 and the pixmap's edge cuts off the rest.
    const double dot = kDotShare * kIconSize;
    const QRectF dotRect(kIconSize - dot, kIconSize - dot, dot, dot);
    const double ring = kRingShare * kIconSize;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // In this mode the shape removes what lies under it, and only the brush's opacity counts, not
    // its black. This separates the dot from the icon on a background of any colour.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawEllipse(dotRect.adjusted(-ring, -ring, ring, ring));
    // Back to normal painting; otherwise the dot would erase as well and stay invisible.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(QApplication::palette().color(QPalette::Highlight));
    painter.drawEllipse(dotRect);
    // Painting must be finished before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace tavlo
