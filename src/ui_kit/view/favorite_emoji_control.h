#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

#include "foundation/main_queue.h"
#include "foundation/signal.h"
#include "ui_kit/emoji_chooser_model.h"
#include "ui_kit/favorite_emoji_drag_state.h"

class QAbstractButton;
class QFrame;
class QScrollArea;

namespace tavlo {

class EmojiCatalog;
class EmojiChooserView;
class EmojiGlyphCache;
class FavoriteEmojiCell;
class FavoriteEmojiStore;
class HiddenEmojiStore;
class MotionPreference;
class PickerAnimationRunner;
class TooltipView;
class UserDefaults;

// Edits the user's favorites (at most 30) in one sideways-scrolling row: a tile per favorite in
// the stored order, then an add button that opens an emoji chooser under it. A tile is dragged
// sideways to reorder (the others make room; on release it glides into its slot and the store
// moves it), removed with its remove button or accessibility action, or moved one place with the
// actions. With 30 favorites the add button is dimmed and inert, and resting on it for 0.1 s shows
// "Maximum of 30 favorites.". Every change goes to the store at once with the presentation's
// analytics source; the row keeps no copy and redraws whenever the stored list changes. A favorite
// the system cannot draw is not shown but keeps its place. Main thread.
class FavoriteEmojiControl : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kTooltipDelay = std::chrono::milliseconds{100};

    struct Services {
        FavoriteEmojiStore &store;
        const EmojiCatalog &catalog;
        UserDefaults &defaults; // "skinTone" and "hideCatFaceExpressions"
        const HiddenEmojiStore &hiddenEmoji;
        EmojiGlyphCache &glyphs;
        MotionPreference &motion;
        MainQueue &mainQueue;
        EmojiChooserModel::Search search; // the default chooser search
    };

    FavoriteEmojiControl(Services services, FavoriteEmojiPresentation presentation,
                         QWidget *parent = nullptr);
    ~FavoriteEmojiControl() override;

    [[nodiscard]] std::vector<FavoriteEmojiCell *> cells() const;
    [[nodiscard]] QAbstractButton *addButton() const { return addButton_; }
    [[nodiscard]] bool isMaximumTooltipPresented() const;
    [[nodiscard]] bool isPickerPresented() const;
    [[nodiscard]] EmojiChooserView *chooser() const { return chooser_; }
    [[nodiscard]] const std::optional<FavoriteEmojiDragState> &dragState() const {
        return dragState_;
    }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void layoutCells();
    void dragChanged(const std::string &emojiID, long index, double translation);
    void dragEnded();
    void finishDrop(const std::string &emojiID, long target);
    void addHoverChanged(bool hovered);
    void updateAddButton();
    void openChooser();
    [[nodiscard]] bool isFull() const;
    [[nodiscard]] bool reducesMotion() const;
    [[nodiscard]] double step() const;

    Services services_;
    FavoriteEmojiPresentation presentation_;
    FavoriteEmojiMetrics metrics_;
    QScrollArea *scroll_;
    QWidget *row_;
    QWidget *addHost_;
    QAbstractButton *addButton_;
    TooltipView *tooltip_;
    QFrame *popover_;
    EmojiChooserView *chooser_ = nullptr;
    PickerAnimationRunner *slide_;
    std::map<std::string, FavoriteEmojiCell *> cellsByID_;
    std::vector<std::pair<FavoriteEmojiCell *, long>> shown_; // cell and stored index
    std::map<long, double> offsets_;                          // by stored index, while animating
    std::optional<FavoriteEmojiDragState> dragState_;
    bool isAddHovered_ = false;
    ScheduledTask tooltipTask_;
    Connection favoritesConnection_;
    Connection availabilityConnection_;
};

} // namespace tavlo
