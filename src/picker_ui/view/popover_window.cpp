#include "picker_ui/view/popover_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

#include "foundation/user_defaults.h"
#include "picker_ui/popover_panel.h"
#include "picker_ui/view/emoji_picker_view.h"
#include "picker_ui/view/keyboard_handling_host_view.h"
#include "picker_ui/view/picker_animation_runner.h"
#include "picker_ui/view/theme_palette.h"
#include "picker_ui/window_stack_keeping.h"

namespace tavlo {

namespace {

constexpr double kEntrySlide = 12;

[[nodiscard]] ModifierFlags modifierFlags(Qt::KeyboardModifiers modifiers) {
    ModifierFlags flags = 0;
    if (modifiers & Qt::ShiftModifier) {
        flags |= kShiftModifier;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= kCommandModifier;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= kOptionModifier;
    }
    if (modifiers & Qt::MetaModifier) {
        flags |= kControlModifier;
    }
    return flags;
}

[[nodiscard]] std::optional<NavigationKey> navigationKey(int key) {
    switch (key) {
    case Qt::Key_Left: return NavigationKey::leftArrow;
    case Qt::Key_Right: return NavigationKey::rightArrow;
    case Qt::Key_Down: return NavigationKey::downArrow;
    case Qt::Key_Up: return NavigationKey::upArrow;
    case Qt::Key_Return: return NavigationKey::enter;
    case Qt::Key_Enter: return NavigationKey::returnKey;
    case Qt::Key_Escape: return NavigationKey::escape;
    default: return std::nullopt;
    }
}

} // namespace

PopoverWindow::PopoverWindow(PopoverPanel &panel, Environment environment)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      panel_(panel), environment_(std::move(environment)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Tavlo Picker"));
    translucent_ = environment_.hasCompositor && environment_.hasCompositor();
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setMouseTracking(true);
    setGeometry(-2, -2, 274, 100);

    alphaRunner_ = new PickerAnimationRunner(this);
    slideRunner_ = new PickerAnimationRunner(this);
    host_ = new KeyboardHandlingHostView(this);
    host_->setOnKeyEvent([this](QKeyEvent *event) {
        const auto key = navigationKey(event->key());
        if (!key) {
            return false;
        }
        panel_.handleNavigationKey(*key, modifierFlags(event->modifiers()));
        return true;
    });
    root_ = new EmojiPickerView(panel_,
                                {environment_.glyphs, environment_.motion, environment_.mainQueue,
                                 environment_.displayText},
                                host_);
    root_->setOnShapeChange([this] { updateShape(); });
    ThemeController::adopt(*this, environment_.userDefaults);
    qApp->installEventFilter(this);
    updateShape();
}

PopoverWindow::~PopoverWindow() {
    releaseStackPlace();
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

PopoverManager::WindowFactory PopoverWindow::factory(Environment environment) {
    return [environment](PopoverPanel &panel) -> std::unique_ptr<PopoverPanelWindowing> {
        return std::make_unique<PopoverWindow>(panel, environment);
    };
}

void PopoverWindow::setAppearance(std::optional<WindowAppearance> appearance) {
    appearance_ = appearance;
    setPalette(themePalette(appearance));
    update();
}

bool PopoverWindow::isOnScreen() const { return isVisible() && !fadingOut_; }

void PopoverWindow::setFrame(const ScreenRect &frame) {
    const QRect rect(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                     static_cast<int>(std::lround(frame.width)),
                     static_cast<int>(std::lround(frame.height)));
    if (geometry() != rect) {
        setGeometry(rect);
    }
}

void PopoverWindow::orderFront() {
    if (fadingOut_) {
        alphaRunner_->stop();
        fadingOut_ = false;
        setWindowOpacity(1);
    }
    if (!isVisible()) {
        show();
    }
    if (environment_.stacking == nullptr) {
        raise();
        return;
    }
    // Asked on every show: each renews the keeper's raises. The keeper raises the window only over
    // other clients' windows, never over the program's own tooltip.
    keptWindow_ = nativeWindow();
    environment_.stacking->keepOnTop(*keptWindow_);
}

std::uint64_t PopoverWindow::nativeWindow() const {
    // The platform window's own id: Qt may make it anew while the widget keeps its first one.
    return windowHandle() != nullptr ? windowHandle()->winId() : winId();
}

void PopoverWindow::releaseStackPlace() {
    if (keptWindow_) {
        environment_.stacking->release(*keptWindow_);
        keptWindow_.reset();
    }
}

void PopoverWindow::animateIn(bool reduceMotion) {
    setWindowOpacity(0);
    alphaRunner_->start(PickerAnimation::easeOut(0.1),
                        [this](double t) { setWindowOpacity(std::clamp(t, 0.0, 1.0)); });
    if (reduceMotion) {
        root_->setEntryOffset(0);
        return;
    }
    const PickerAnimation entry{PickerAnimation::Kind::timed, {}, TimingCurve{0.16, 1.0, 0.3, 1.0},
                                0.18, 0};
    root_->setEntryOffset(kEntrySlide);
    slideRunner_->start(entry, [this](double t) { root_->setEntryOffset(kEntrySlide * (1 - t)); });
}

void PopoverWindow::fadeOut(std::function<void()> completion) {
    fadingOut_ = true;
    slideRunner_->stop();
    alphaRunner_->start(
        PickerAnimation::easeIn(0.09),
        [this](double t) { setWindowOpacity(std::clamp(1 - t, 0.0, 1.0)); },
        [this, completion = std::move(completion)] {
            releaseStackPlace();
            hide();
            if (completion) {
                completion();
            }
        });
}

void PopoverWindow::layoutPass() { root_->layoutLayers(); }

void PopoverWindow::setArrowCursor() { setCursor(Qt::ArrowCursor); }

void PopoverWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    host_->setGeometry(rect());
    root_->setGeometry(host_->rect());
    updateShape();
}

void PopoverWindow::paintEvent(QPaintEvent *) {
    // The root view paints the surface; without a compositor the rest is cut away by the mask.
}

void PopoverWindow::updateShape() {
    if (translucent_) {
        clearMask();
        return;
    }
    // One region per piece: a single fill polygon would join the pieces with stray edges.
    QRegion region;
    for (const auto &piece : root_->visibleShape().toSubpathPolygons()) {
        region = region.united(QRegion(piece.toPolygon(), Qt::WindingFill));
    }
    if (region.isEmpty()) {
        clearMask();
    } else {
        setMask(region);
    }
}

bool PopoverWindow::belongsToThisWindow(QObject *object) const {
    auto *widget = qobject_cast<QWidget *>(object);
    return widget != nullptr && widget->window() == this;
}

bool PopoverWindow::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    const auto isMouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                         type == QEvent::MouseMove || type == QEvent::Wheel ||
                         type == QEvent::MouseButtonDblClick;
    if (!isMouse && type != QEvent::Enter && type != QEvent::Leave) {
        return false;
    }
    if (!belongsToThisWindow(watched)) {
        return false;
    }
    if (type == QEvent::Enter) {
        if (watched == this) {
            panel_.pointerMoved();
        }
        return false;
    }
    if (type == QEvent::Leave) {
        if (watched == this) {
            panel_.pointerExited();
        }
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    PanelMouseEvent panelEvent;
    using T = PanelMouseEvent::Type;
    if (type == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const auto local = widget->mapTo(this, wheel->position());
        panelEvent = {T::scrollWheel, {local.x(), local.y()}, modifierFlags(wheel->modifiers())};
    } else {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const auto local = widget->mapTo(this, mouse->position());
        panelEvent.location = {local.x(), local.y()};
        panelEvent.modifierFlags = modifierFlags(mouse->modifiers());
        const auto button = mouse->button();
        const auto buttons = mouse->buttons();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            panelEvent.type = button == Qt::LeftButton    ? T::leftDown
                              : button == Qt::RightButton ? T::rightDown
                                                          : T::otherDown;
        } else if (type == QEvent::MouseButtonRelease) {
            panelEvent.type = button == Qt::LeftButton    ? T::leftUp
                              : button == Qt::RightButton ? T::rightUp
                                                          : T::otherUp;
        } else {
            if (watched == this || widget->parentWidget() == nullptr) {
                panel_.pointerMoved();
            }
            if (buttons & Qt::LeftButton) {
                panelEvent.type = T::leftDragged;
            } else if (buttons & Qt::RightButton) {
                panelEvent.type = T::rightDragged;
            } else if (buttons != Qt::NoButton) {
                panelEvent.type = T::otherDragged;
            } else {
                panel_.pointerMoved();
                return false;
            }
        }
    }
    // A press on the panel reaches Qt once per widget up the chain: decide once, at the receiver.
    return panel_.interceptMouse(panelEvent);
}

} // namespace tavlo
