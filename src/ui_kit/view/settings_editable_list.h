#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "ui_kit/settings_editable_list_layout.h"

class QFrame;
class QLabel;
class QListWidget;
class QMimeData;
class QPushButton;

namespace tavlo {

class ClickOutsideDetector;

// The look of the list bar's "+" and "−" buttons: a 24-point square, the symbol in the secondary
// colour (primary while pressed, on a soft rounded fill), 0.4 opacity while disabled. Main thread.
class ListBarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Symbol { plus, minus };
    ListBarButton(Symbol symbol, const QString &label, const QString &help,
                  QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol symbol_;
};

// A settings list between two hairlines, with a bar of "+" and "−" buttons and a count under it.
// Rows come from the pane (an id and a maker of the row's view, each 38 points high); the pane owns
// the selection, what adding and removing mean and the texts. Multiple selection; a double-click
// runs the pane's primary action; reordering by drag when the pane moves rows and every row is on
// view; files dropped on it go to the pane when at least one is acceptable (the control highlights
// while such a drag is over it). A long list shows six rows, any later selected row, and "Show
// all" / "Show less". A click elsewhere in the window clears the selection. Main thread.
class SettingsEditableList : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString id;
        std::function<QWidget *()> makeView;
        // What a screen reader says for the row: the item widget is invisible to it.
        QString accessibleName{};
        QString accessibleDescription{};
    };
    struct FileDrop {
        // Which local files the list takes (the pane's content type); only those are handed on.
        std::function<bool(const QString &path)> accepts;
        std::function<void(const QStringList &paths)> perform;
    };
    struct Configuration {
        SettingsEditableListLayout::Metrics metrics;
        std::optional<double> minHeight;
        QString emptyLabel;
        QString listLabel;
        QString addLabel;
        QString removeLabel;
        QString addHelp;
        bool showsEveryRow = false;
    };

    explicit SettingsEditableList(Configuration configuration, QWidget *parent = nullptr);
    ~SettingsEditableList() override;

    void setRows(std::vector<Row> rows);
    void setCountLabel(const QString &text);
    void setSelection(const std::set<QString> &selection);
    [[nodiscard]] const std::set<QString> &selection() const { return selection_; }
    void setOnAdd(std::function<void()> onAdd) { onAdd_ = std::move(onAdd); }
    void setOnRemove(std::function<void()> onRemove) { onRemove_ = std::move(onRemove); }
    void setPrimaryAction(std::function<void(const std::set<QString> &)> action) {
        primaryAction_ = std::move(action);
    }
    void setFileDrop(std::optional<FileDrop> drop) { fileDrop_ = std::move(drop); }
    // Sources are indices into the rows, the destination the index they go before.
    void setMoveRows(std::function<void(const std::vector<std::size_t> &, std::size_t)> move);
    void setAddDisabled(bool disabled);
    // The add button's popover: its content, and whether it shows.
    void setAddPopover(QWidget *content);
    void setAddPopoverPresented(bool presented);
    [[nodiscard]] bool isAddPopoverPresented() const;

    [[nodiscard]] ListBarButton *addButton() const { return addButton_; }
    [[nodiscard]] ListBarButton *removeButton() const { return removeButton_; }
    [[nodiscard]] QListWidget *listView() const { return list_; }
    [[nodiscard]] QLabel *emptyText() const { return empty_; }
    [[nodiscard]] QLabel *countText() const { return count_; }
    [[nodiscard]] QPushButton *showAllButton() const;
    [[nodiscard]] bool isExpanded() const { return isExpanded_; }
    [[nodiscard]] bool isDropTargeted() const { return isDropTargeted_; }
    [[nodiscard]] QStringList visibleRowIDs() const;
    [[nodiscard]] bool allowsReordering() const;

Q_SIGNALS:
    void selectionChanged(const std::set<QString> &selection);
    void addPopoverDismissed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    void listSelectionDidChange();
    void writeSelection(std::set<QString> selection);
    [[nodiscard]] QStringList acceptableFiles(const QMimeData *data) const;
    void setDropTargeted(bool targeted);

    Configuration configuration_;
    std::vector<Row> rows_;
    std::set<QString> selection_;
    std::vector<std::size_t> visible_;
    bool isExpanded_ = false;
    bool isDropTargeted_ = false;
    bool rebuilding_ = false;
    bool rebuildPending_ = false;
    std::function<void()> onAdd_ = [] {};
    std::function<void()> onRemove_ = [] {};
    std::function<void(const std::set<QString> &)> primaryAction_;
    std::function<void(const std::vector<std::size_t> &, std::size_t)> moveRows_;
    std::optional<FileDrop> fileDrop_;
    QListWidget *list_;
    QLabel *empty_;
    QLabel *count_;
    ListBarButton *addButton_;
    ListBarButton *removeButton_;
    QPointer<QPushButton> showAll_;
    QFrame *addPopover_;
    ClickOutsideDetector *outside_;
};

} // namespace tavlo
