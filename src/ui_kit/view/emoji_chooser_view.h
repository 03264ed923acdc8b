#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "catalog/emoji.h"
#include "foundation/signal.h"
#include "search/emoji_visibility.h"
#include "ui_kit/emoji_chooser_model.h"

namespace tavlo {

class EmojiCatalog;
class EmojiGlyphCache;
class EmojiPickerState;
class ExpandedEmojiPickerView;
class MainQueue;
class MotionPreference;
class UserDefaults;

// A small searchable grid of every emoji from which the user picks one (the favorites editor's
// add popover, the alias and hidden-emoji lists). It hosts the picker's category browser over a
// picker state of its own, which it fills itself: on showing with the empty query, on every edit
// of its search field, and again with the current query whenever the catalog learns which emoji
// the system can draw. Holding Alt reveals emoji names. It reports a choice and a dismissal
// (Escape in the empty field) and writes no store. A chooser shown again starts afresh with an
// empty query. Main thread.
class EmojiChooserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 308;
    static constexpr int kHeight = 350;

    struct Services {
        UserDefaults &defaults; // the stored skin tone
        const EmojiCatalog &catalog;
        EmojiGlyphCache &glyphs;
        MotionPreference &motion;
        MainQueue &mainQueue;
    };
    struct Inputs {
        std::vector<Emoji> catalogue;
        EmojiChooserModel::Search search;
        EmojiVisibility visibility;
        std::set<std::string, std::less<>> excludedEmojiIDs;
        QString emptySearchDescription = QStringLiteral("Try a different search.");
        std::function<void(const Emoji &)> onSelect;
        std::function<void()> onDismiss;
    };

    EmojiChooserView(Services services, Inputs inputs, QWidget *parent = nullptr);
    ~EmojiChooserView() override;

    // Replaces what the host decides (its visibility and exclusions follow its stores).
    void setVisibility(EmojiVisibility visibility);
    void setExcludedEmojiIDs(std::set<std::string, std::less<>> excluded);

    [[nodiscard]] EmojiPickerState &pickerState() const { return *state_; }
    [[nodiscard]] ExpandedEmojiPickerView *browser() const { return browser_; }

    [[nodiscard]] QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh(const std::string &query);
    void buildBrowser();

    Services services_;
    Inputs inputs_;
    std::unique_ptr<EmojiPickerState> state_;
    ExpandedEmojiPickerView *browser_ = nullptr;
    Connection availabilityConnection_;
};

} // namespace tavlo
