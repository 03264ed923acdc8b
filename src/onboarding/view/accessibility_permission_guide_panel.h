#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "foundation/signal.h"
#include "onboarding/accessibility_permission_guide.h"

class QLabel;

namespace tavlo {

// The permission guide's small floating panel: a tool window that stays on top, never takes the
// keyboard and never activates the program, placed by the window manager. It says what was done
// about assistive technologies and what is left to do, adds a tip after a while, and its close
// button ends the guide. A session notice (the Wayland one), when given, stands under the body.
// Main thread.
class AccessibilityPermissionGuidePanel final : public QWidget,
                                                public AccessibilityPermissionGuidePresenting {
    Q_OBJECT
public:
    AccessibilityPermissionGuidePanel(AccessibilityPermissionGuideModel &model,
                                      std::function<void()> onClose, bool reduceMotion,
                                      const QString &sessionNotice = QString());

    void show() override;
    void hide() override;
    void close() override;

    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString body() const;
    [[nodiscard]] bool showsTip() const;
    // Empty without a notice.
    [[nodiscard]] QString sessionNotice() const;

private:
    void refresh();

    AccessibilityPermissionGuideModel &model_;
    std::function<void()> onClose_;
    bool reduceMotion_;
    QLabel *headline_;
    QLabel *body_;
    QLabel *tip_;
    QLabel *notice_;
    std::vector<Connection> connections_;
};

// The presenter the guide's session owns: the panel is deleted later, never inside its own click.
[[nodiscard]] std::unique_ptr<AccessibilityPermissionGuidePresenting>
makeAccessibilityPermissionGuidePanel(AccessibilityPermissionGuideModel &model,
                                      std::function<void()> onClose, bool reduceMotion,
                                      const QString &sessionNotice = QString());

} // namespace tavlo
