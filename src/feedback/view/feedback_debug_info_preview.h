#pragma once

#include <functional>

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tavlo {

// The sheet that shows the debug report exactly as it would be attached, 540 × 560: the file name,
// the report in a monospaced, unwrapped, read-only view, and either "Back" and "Attach & Send"
// (approval) or "Done" (looking only). Escape acts as Back or Done. Window-modal over the form.
// Main thread.
class FeedbackDebugInfoPreview : public QDialog {
    Q_OBJECT
public:
    FeedbackDebugInfoPreview(const QString &report, bool forApproval, QWidget *parent);

    [[nodiscard]] QPlainTextEdit *reportView() const { return reportView_; }
    // "Attach & Send" in the approval mode, "Done" otherwise.
    [[nodiscard]] QPushButton *defaultButton() const { return defaultButton_; }
    [[nodiscard]] QPushButton *backButton() const { return backButton_; }

Q_SIGNALS:
    void attachAndSendRequested();

private:
    QPlainTextEdit *reportView_;
    QPushButton *defaultButton_ = nullptr;
    QPushButton *backButton_ = nullptr;
};

} // namespace tavlo
