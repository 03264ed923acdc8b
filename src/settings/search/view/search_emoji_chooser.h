#pragma once

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "catalog/emoji.h"
#include "catalog/search_result.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace tavlo {

// The compact emoji chooser of the Search pane's lists, 308 by 350: a search field over a grid of
// emoji. With no query it offers the whole catalogue, otherwise what `search` finds (as many as the
// catalogue holds, at least 30); emoji in `excluded` are never offered. A search that finds nothing
// says "Try a different search.". Choosing an emoji (click or Return) hands it to `onSelect`.
// Main thread.
class SearchEmojiChooser : public QWidget {
    Q_OBJECT
public:
    using Search =
        std::function<std::vector<SearchResult>(std::string_view query, std::size_t limit)>;
    static constexpr QSize kSize{308, 350};
    static constexpr std::size_t kMinimumLimit = 30;

    struct Inputs {
        std::span<const Emoji> catalogue;
        Search search;
        std::function<std::string(const Emoji &)> glyph;
        std::function<std::set<std::string>()> excluded;
        std::function<void(const Emoji &)> onSelect;
    };

    explicit SearchEmojiChooser(Inputs inputs, QWidget *parent = nullptr);

    void setQuery(const QString &query);
    // Starts again with an empty query.
    void reset();
    [[nodiscard]] const std::vector<Emoji> &offered() const { return offered_; }
    [[nodiscard]] QLabel *emptyText() const { return empty_; }
    void choose(const Emoji &emoji);

private:
    void refresh();

    Inputs inputs_;
    QLineEdit *field_;
    QListWidget *grid_;
    QLabel *empty_;
    std::vector<Emoji> offered_;
};

} // namespace tavlo
