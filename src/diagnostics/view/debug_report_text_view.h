#pragma once

#include <string>

#include <QWidget>

class QPlainTextEdit;

namespace tavlo {

// A report shown as it is: read-only but selectable, monospaced, never wrapped (long lines scroll
// sideways), padded on a softly rounded background. A new report is shown from its top-left corner.
class DebugReportTextView final : public QWidget {
    Q_OBJECT
public:
    explicit DebugReportTextView(QWidget *parent = nullptr);
    void setReport(const std::string &report);
    [[nodiscard]] std::string report() const;
    [[nodiscard]] QPlainTextEdit &editor() { return *editor_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPlainTextEdit *editor_ = nullptr;
};

} // namespace tavlo
