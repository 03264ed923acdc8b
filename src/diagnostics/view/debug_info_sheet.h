#pragma once

#include <QDialog>

#include "diagnostics/debug_info_sheet_model.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavlo {

class DebugReportTextView;

// The Debug Info sheet: the Markdown debug report to read, with or without search queries, to copy
// for a bug report, to take again, and the debug log to clear after a confirmation. A modal dialog
// of 620 × 520; it takes a report when it opens. Main thread.
class DebugInfoSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 520;

    // `copyText` puts the text on the clipboard (the system clipboard when empty).
    DebugInfoSheet(DebugInfoSheetModel::Sources sources, QWidget *parent = nullptr,
                   std::function<void(const std::string &)> copyText = {});

    [[nodiscard]] const DebugInfoSheetModel &model() const { return model_; }
    [[nodiscard]] DebugReportTextView &textView() { return *textView_; }
    [[nodiscard]] QCheckBox &includeQueriesSwitch() { return *includeQueries_; }
    [[nodiscard]] bool isShowingCopied() const;

    void refresh();
    void copyReport();
    // Asks first; clears only when the user confirms.
    void confirmClearDebugLog();
    // Decides the confirmation; tests answer it without showing the question.
    void setClearConfirmation(std::function<bool()> confirm) { confirmClear_ = std::move(confirm); }

private:
    void showReport();

    DebugInfoSheetModel model_;
    std::function<void(const std::string &)> copyText_;
    std::function<bool()> confirmClear_;
    DebugReportTextView *textView_ = nullptr;
    QCheckBox *includeQueries_ = nullptr;
    QLabel *copied_ = nullptr;
};

// Opens the sheet over `parent` (or alone when there is none) and returns at once; the sheet
// deletes itself when closed. What the settings window's About pane calls.
void openDebugInfoSheet(DebugInfoSheetModel::Sources sources, QWidget *parent = nullptr);

} // namespace tavlo
