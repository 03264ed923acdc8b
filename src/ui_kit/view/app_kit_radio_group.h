#pragma once

#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui_kit/card_picker_metrics.h"

class QHBoxLayout;
class QPainter;

namespace tavlo {

class SettingsRadioButton;

// A horizontal row of equally wide radio buttons whose faces are painted by their owner (the cards
// of the card picker). To assistive technologies it is one radio group whose children are the
// buttons, each with its label and checked state. Arrow keys move the choice one step (up and left
// back, down and right forward) without wrapping and stop at a disabled neighbour; Space chooses the
// focused button. A click reports nothing but the index; the owner writes its value and sets the
// states again. Main thread.
class AppKitRadioGroup : public QWidget {
    Q_OBJECT
public:
    // Paints one card face into the button (the whole button rectangle).
    using Face = std::function<void(QPainter &, const SettingsRadioButton &)>;

    struct Option {
        QString id;
        Face content;
        QString accessibilityLabel;
    };

    explicit AppKitRadioGroup(QWidget *parent = nullptr);

    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
    void setMetrics(std::optional<CardPickerMetrics> metrics) { metrics_ = metrics; }
    [[nodiscard]] const std::optional<CardPickerMetrics> &metrics() const { return metrics_; }
    void setHasLabel(bool hasLabel) { hasLabel_ = hasLabel; }
    [[nodiscard]] bool hasLabel() const { return hasLabel_; }
    [[nodiscard]] const std::vector<QString> &optionIDs() const { return optionIDs_; }
    [[nodiscard]] const std::vector<SettingsRadioButton *> &buttons() const { return buttons_; }

    // Replaces every button; does nothing before metrics are set.
    void rebuild(const std::vector<Option> &options);
    // `focus`: the keyboard made the choice, so the button takes the focus and assistive
    // technologies hear of the new value.
    void select(int index, bool focus);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    void move(int from, int step);

    std::function<void(int)> onSelect_ = [](int) {};
    QHBoxLayout *stack_;
    std::vector<SettingsRadioButton *> buttons_;
    std::vector<QString> optionIDs_;
    std::optional<CardPickerMetrics> metrics_;
    bool hasLabel_ = false;
};

// One button of the group: accepts the focus whatever the desktop's keyboard navigation says,
// draws only its owner's face and, while it has the keyboard focus, a ring 3 points outside the
// card. Main thread.
class SettingsRadioButton : public QRadioButton {
    Q_OBJECT
public:
    SettingsRadioButton(AppKitRadioGroup::Face face, CardPickerMetrics metrics,
                        QWidget *parent = nullptr);

    void setFace(AppKitRadioGroup::Face face);
    // True while `setSelected` changes the state, so the group hears only the user's choices.
    [[nodiscard]] bool isApplyingSelection() const { return applying_; }
    // Sets the state as the group decides it, none checked included.
    void setSelected(bool selected);
    void setOnMove(std::function<void(int)> onMove) { onMove_ = std::move(onMove); }
    [[nodiscard]] const CardPickerMetrics &metrics() const { return metrics_; }
    // The card's rectangle inside the button's 4-point padding.
    [[nodiscard]] QRectF cardRect() const;
    // The focus ring's rectangle: the card grown by 3 points.
    [[nodiscard]] QRectF focusRingRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;

private:
    AppKitRadioGroup::Face face_;
    CardPickerMetrics metrics_;
    std::function<void(int)> onMove_ = [](int) {};
    // The ring shows for focus the keyboard brought, not for the window's first focus.
    bool showsFocusRing_ = false;
    bool applying_ = false;
};

} // namespace tavlo
