#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui_kit/card_picker_metrics.h"

class QPainter;

namespace tavlo {

class AppKitRadioGroup;

// One value out of a short row of cards: each card paints a picture or sample of its option, may
// carry a small accent badge centred on its top edge and a one-line caption under it; the chosen
// card is ringed. The row is an `AppKitRadioGroup`, so the cards are real radio buttons for the
// keyboard and assistive technologies (a badge is read after the label: "Semicolon  ;,
// Recommended"). The picker keeps no selection of its own: a choice is reported through
// `optionChosen`, and the owner answers with `setSelection`. Changing the selection, the enabled
// state, badges or contents repaints the cards in place; only new options, metrics or captions
// build the buttons again. Main thread.
class CardPicker : public QWidget {
    Q_OBJECT
public:
    // Paints the option's content centred in `card` (the card's own rectangle).
    using Content = std::function<void(QPainter &painter, const QRectF &card, const QWidget &on)>;

    struct Option {
        QString id;
        Content content;
        QString label; // the caption
        QString accessibilityLabel;
        std::optional<QString> badge;
    };

    CardPicker(QString title, CardPickerMetrics metrics, bool hasLabel,
               QWidget *parent = nullptr);

    void setOptions(std::vector<Option> options);
    // An id that is no option leaves every card unringed.
    void setSelection(std::optional<QString> id);
    [[nodiscard]] const std::optional<QString> &selection() const { return selection_; }
    void setMetrics(CardPickerMetrics metrics);
    void setHasLabel(bool hasLabel);
    [[nodiscard]] AppKitRadioGroup *group() const { return group_; }

    // Text content in the system font: the trigger characters, skin-tone emoji.
    [[nodiscard]] static Content textContent(QString text, int pixelSize,
                                             QFont::Weight weight = QFont::Normal);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void optionChosen(const QString &id);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configure();
    void select(int index);
    void paintCard(QPainter &painter, const QWidget &button, std::size_t index) const;
    void paintBadges(QPainter &painter) const;
    [[nodiscard]] bool hasBadges() const;

    QString title_;
    CardPickerMetrics metrics_;
    bool hasLabel_;
    std::vector<Option> options_;
    std::optional<QString> selection_;
    AppKitRadioGroup *group_;
    // Badges stand half above the cards, outside the buttons; they are painted over the row.
    QWidget *badges_;
};

} // namespace tavlo
