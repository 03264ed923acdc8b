#pragma once

#include <QWidget>

namespace tavlo {

// The accent capsule "Coming soon" with a small cluster of stars, white text, a light rim and a
// soft accent glow; it never wraps or shrinks. Main thread.
class ComingSoonBadge : public QWidget {
    Q_OBJECT
public:
    explicit ComingSoonBadge(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont badgeFont() const;
};

// Marks a control as not yet available: disabled (so neither clicks nor keys reach it), grey at
// 0.3 opacity, "Coming soon" as its accessible description, and a full-colour badge centred over
// it. Returns the badge, which follows the control's geometry. Main thread.
namespace ComingSoonModifier {
ComingSoonBadge *apply(QWidget &control);
}

} // namespace tavlo
