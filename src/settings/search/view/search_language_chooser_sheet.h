#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>

#include "settings/search/search_language_chooser_list.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavlo {

// "Add a secondary language": a 400 by 460 sheet with a search field, the suggested languages and
// the full list (languages already chosen dimmed with a check mark, not selectable), Cancel and
// Add. The arrow keys move the selection while the field keeps the focus; Return or a double-click
// adds; every change of the query selects its top row again. `onAdd` runs at most once, then the
// sheet closes. Main thread.
class SearchLanguageChooserSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kSize{400, 460};

    SearchLanguageChooserSheet(std::vector<SearchLanguage> suggested,
                               std::vector<SearchLanguage> all, std::set<std::string> added,
                               std::function<void(const SearchLanguage &)> onAdd,
                               QWidget *parent = nullptr);

    void setQuery(const QString &query);
    [[nodiscard]] const std::optional<SearchLanguageChooserList::Row> &selection() const {
        return selection_;
    }
    void moveSelection(int delta);
    void commit();
    [[nodiscard]] QLineEdit *field() const { return field_; }
    [[nodiscard]] QListWidget *listView() const { return list_; }
    [[nodiscard]] QPushButton *addButton() const { return add_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] SearchLanguageChooserList currentList() const;
    void rebuild();
    void showSelection();

    std::vector<SearchLanguage> suggested_;
    std::vector<SearchLanguage> all_;
    std::set<std::string> added_;
    std::function<void(const SearchLanguage &)> onAdd_;
    std::optional<SearchLanguageChooserList::Row> selection_;
    std::vector<std::optional<SearchLanguageChooserList::Row>> rowOfItem_; // headers: none
    QLineEdit *field_;
    QListWidget *list_;
    QPushButton *add_;
    bool committed_ = false;
};

// The one-line name of a language: its English name, then its own name when that differs.
[[nodiscard]] QString searchLanguageLabel(const SearchLanguage &language);

} // namespace tavlo
