#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui_kit/settings_row_layout.h"
#include "ui_kit/tooltip_layout.h"

namespace tavlo {

// One labelled line of a settings group: a title (with an info icon when a tooltip is given), an
// optional wrapping subtitle, and the row's control beside the labels (inline, at its own size) or
// below them (stacked, full width). Without title and subtitle the row is the control alone and
// the tooltip is dropped, since the icon lives in the title line. The tooltip bubble is drawn by
// the enclosing `SettingsPane`, 0.1 s after the pointer enters the icon. Main thread.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Labels {
        std::optional<QString> title;
        std::optional<QString> subtitle;
        std::optional<QString> tooltip;
        TooltipPosition tooltipPosition = TooltipPosition::topCenter;
        SettingsRowLayout layout = SettingsRowLayout::inlineLayout;
    };
    static constexpr int kPadding = 16;

    SettingsRow(Labels labels, QWidget *content, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *content() const { return content_; }
    [[nodiscard]] QLabel *titleLabel() const { return title_; }
    [[nodiscard]] QLabel *subtitleLabel() const { return subtitle_; }
    // The info icon; null without a tooltip or a title.
    [[nodiscard]] QWidget *infoIcon() const { return infoIcon_; }
    void setSubtitle(const QString &subtitle);
    void setTitle(const QString &title);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Labels labels_;
    QPointer<QWidget> content_;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QWidget *infoIcon_ = nullptr;
};

} // namespace tavlo
