#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>

#include "input/navigation_key.h"

namespace tavlo {

// The query field above the emoji browser where the browser has one. It reports every edit at once,
// turns the arrow keys and Return into navigation keys for its host while the caret stays in the
// field (an arrow the host declines moves the caret as usual), and gives Escape two steps: first
// clear the text, then tell the host. A host's query replaces the text only while the user is not
// editing; during editing the field's own text wins and the host's arrives afterwards. The field asks
// for the keyboard focus by itself, once in its life, on the next turn after it is in a window.
// Main thread.
class EmojiSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit EmojiSearchField(QWidget *parent = nullptr);

    void setOnQueryChange(std::function<void(const QString &)> handler) {
        onQueryChange_ = std::move(handler);
    }
    // Answers whether the host handled the key.
    void setOnNavigationKey(std::function<bool(NavigationKey)> handler) {
        onNavigationKey_ = std::move(handler);
    }
    void setOnEscapeWhenEmpty(std::function<void()> handler) {
        onEscapeWhenEmpty_ = std::move(handler);
    }

    // The host's query (its binding): applied now unless the user is editing.
    void setQuery(const QString &query);
    [[nodiscard]] const QString &query() const { return query_; }
    [[nodiscard]] bool hasRequestedFocus() const { return hasRequestedFocus_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void requestFocus();
    [[nodiscard]] bool isEditing() const { return hasFocus(); }

    QString query_;
    std::optional<QString> pendingQuery_;
    bool hasRequestedFocus_ = false;
    std::function<void(const QString &)> onQueryChange_;
    std::function<bool(NavigationKey)> onNavigationKey_;
    std::function<void()> onEscapeWhenEmpty_;
};

} // namespace tavlo
