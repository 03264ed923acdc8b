#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "catalog/emoji.h"
#include "foundation/signal.h"
#include "picker/emoji_menu.h"
#include "picker/emoji_picker_controller.h"
#include "picker_ui/emoji_menu_presentation.h"
#include "picker_ui/view/painted_items_accessibility.h"

namespace tavlo {

class EmojiGlyphCache;
class EmojiPickerState;
class MotionPreference;
class PickerAnimationRunner;

// The per-emoji action menu: a 270-pt card naming the emoji over the rows of the menu's page
// (favorite, alias, hide, copy; or cancel and confirm under a line explaining the consequence).
// It draws the picker state's open menu and nothing else: keys reach the controller, which moves
// the highlight and the page; the pointer highlights a row only once it has moved since the card
// appeared; a click on an enabled row activates it through the controller. A new card is made for
// every opening. Main thread.
class EmojiActionMenuView : public QWidget, public AccessiblePaintedItems {
    Q_OBJECT
public:
    using DisplayText = std::function<std::optional<std::string>(const Emoji &)>;
    using MenuRequestHandler = std::function<void(const EmojiPickerController::MenuRequest &)>;

    struct Services {
        EmojiGlyphCache &glyphs;
        MotionPreference &motion;
        DisplayText displayText;
    };

    EmojiActionMenuView(EmojiPickerState &state, EmojiPickerController &controller,
                        Services services, QWidget *parent = nullptr);
    ~EmojiActionMenuView() override;

    // What an activated row asks the picker to do next (copy, create an alias).
    void setOnMenuRequest(MenuRequestHandler handler) { onMenuRequest_ = std::move(handler); }
    // Replaces the default activation through the controller (the panel passes its own).
    void setOnActivate(std::function<void(EmojiMenu::Row)> handler) {
        onActivate_ = std::move(handler);
    }

    // The card's height for the current page; the widget keeps this size.
    [[nodiscard]] int cardHeight() const;
    [[nodiscard]] QRect rowRect(EmojiMenu::Row row) const;
    [[nodiscard]] const EmojiMenuPointerRule &pointerRule() const { return pointerRule_; }
    [[nodiscard]] QSize sizeHint() const override;

    // The header as one element named by the emoji, then the page's rows.
    [[nodiscard]] std::vector<Item> accessibleItems() const override;
    void pressAccessibleItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void menuDidChange(const std::optional<EmojiMenu> &menu);
    void setHoveredRow(std::optional<EmojiMenu::Row> row);
    void activate(EmojiMenu::Row row);
    [[nodiscard]] std::optional<EmojiMenu::Row> rowAt(QPointF point) const;
    [[nodiscard]] double explanationHeight() const;
    [[nodiscard]] int rowsTop() const;
    void paintRow(QPainter &painter, const EmojiMenu &menu, EmojiMenu::Row row, bool dark);

    EmojiPickerState &state_;
    EmojiPickerController &controller_;
    Services services_;
    MenuRequestHandler onMenuRequest_;
    std::function<void(EmojiMenu::Row)> onActivate_;
    std::optional<EmojiMenu> menu_;
    EmojiMenuPointerRule pointerRule_;
    std::optional<EmojiMenu::Row> hoveredRow_;
    std::optional<EmojiMenu::Row> pressedRow_;
    PickerAnimationRunner *pageRunner_ = nullptr;
    double pageProgress_ = 1;
    Connection menuConnection_;
};

} // namespace tavlo
