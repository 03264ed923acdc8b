#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "foundation/clock.h"
#include "onboarding/recommended_application_marquee.h"
#include "personal/disabled_application_store.h"

class QTimer;

namespace tavlo {

// The recommended-applications step's icons, 58 points high: a still, centred row for fewer than
// five applications or under reduced motion (it may be wider than the window and is cut by it),
// else a strip that scrolls left and wraps, fading in and out at both ends. The strip is painted
// from the clock's offset in one pass; its frame timer runs only while it is shown, at most 30
// times a second. A strip shown anew starts from its beginning. Hovering an icon shows the
// application's name. Main thread.
class RecommendedApplicationIcons final : public QWidget {
    Q_OBJECT
public:
    RecommendedApplicationIcons(std::vector<DisabledApplication> applications, bool reduceMotion,
                                const Clock &clock, QWidget *parent = nullptr);

    [[nodiscard]] RecommendedApplicationLayout layout() const { return layout_; }
    [[nodiscard]] bool isAnimating() const;
    // Points the strip is moved left now; 0 for the row and before the strip is first shown.
    [[nodiscard]] double offset() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Where each painted icon lies now, with its application's index.
    struct PlacedIcon {
        QRectF rect;
        std::size_t index;
    };
    [[nodiscard]] std::vector<PlacedIcon> placedIcons() const;
    void paintIcons(QPainter &painter) const;

    std::vector<DisabledApplication> applications_;
    RecommendedApplicationLayout layout_;
    const Clock &clock_;
    QTimer *frameTimer_;
    // Made when the strip is first shown, so its start is the moment it appears.
    std::optional<RecommendedApplicationMarquee> marquee_;
};

} // namespace tavlo
