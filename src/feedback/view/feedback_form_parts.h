#pragma once

#include <vector>

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QVBoxLayout;

namespace tavlo {

// The settings look the form is made of, painted to match the settings window: a section title
// over a card with rounded corners and a hairline border, rows separated by dividers, and switches.
// Main thread.

// The palettes of the form's window in the light and the dark appearance.
[[nodiscard]] QPalette feedbackPalette(bool dark);

// Body text styles: callout (secondary lines), caption (errors), headline.
void setFeedbackFont(QWidget &widget, int pixelSize, QFont::Weight weight = QFont::Normal);

// A card of rows: white or the dark face, 10-point corners, a hairline border.
class FeedbackCard : public QFrame {
    Q_OBJECT
public:
    explicit FeedbackCard(QWidget *parent = nullptr);
    // Appends a row, with a divider before it unless it is the first.
    void addRow(QWidget *row);
    // Shows or hides a row together with the divider above it.
    void setRowVisible(QWidget *row, bool visible);
    // Removes every row (and divider).
    void clearRows();
    [[nodiscard]] int rowCount() const { return static_cast<int>(rows_.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *layout_;
    std::vector<QWidget *> rows_;
};

// A titled part of the form: its title above its content.
class FeedbackSection : public QWidget {
    Q_OBJECT
public:
    FeedbackSection(const QString &title, QWidget *content, QWidget *parent = nullptr);
};

// One row of a card: a title with an optional subtitle beside the control (inline), or above it
// (stacked). Without title and subtitle the control fills the row.
class FeedbackRow : public QWidget {
    Q_OBJECT
public:
    enum class Layout { inlined, stacked };
    FeedbackRow(const QString &title, const QString &subtitle, QWidget *control, Layout layout,
                QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    [[nodiscard]] QLabel *subtitleLabel() const { return subtitle_; }

private:
    QLabel *subtitle_ = nullptr;
};

// An on/off switch: a pill with a round knob, the accent colour when on.
class FeedbackSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit FeedbackSwitch(const QString &accessibleName, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A push button in the form's two styles: bordered, or prominent (filled with the accent colour).
class FeedbackButton : public QPushButton {
    Q_OBJECT
public:
    enum class Style { bordered, prominent };
    FeedbackButton(const QString &title, Style style, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style style_;
};

} // namespace tavlo
