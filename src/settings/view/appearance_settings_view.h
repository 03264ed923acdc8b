#pragma once

#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"
#include "settings/view/picker_appearance_preview.h"

class QScrollArea;

namespace tavlo {

class CardPicker;
class UserDefaults;

// The Appearance pane: a live preview of the picker, the theme as three cards (System, Light,
// Dark) written to "theme", and five picker options that are not available yet: dimmed, closed to
// input, badged "Coming soon", kept only while the pane lives. Once less than half of the preview
// is in view, a floating copy of it stays at the bottom edge; the content ends with room for it.
// The theme controller applies a chosen theme; the pane only writes it. Main thread.
class AppearanceSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFloatingPreviewBottomPadding = 10;
    static constexpr int kFloatingPreviewSidePadding = 20;

    AppearanceSettingsView(UserDefaults &userDefaults, PickerAppearancePreview::Services services,
                           QWidget *parent = nullptr);

    [[nodiscard]] CardPicker *themePicker() const { return themePicker_; }
    [[nodiscard]] QWidget *pickerOptions() const { return pickerOptions_; }
    [[nodiscard]] PickerAppearancePreview *preview() const { return preview_; }
    // The floating copy while it shows; null otherwise.
    [[nodiscard]] PickerAppearancePreview *floatingPreview() const { return floating_; }
    [[nodiscard]] QScrollArea *scrollArea() const { return scroll_; }
    [[nodiscard]] bool isPreviewScrolledPast() const { return isPreviewScrolledPast_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeThemeSection();
    QWidget *makePickerSection();
    void showTheme();
    void trackPreview();
    void placeFloatingPreview();

    UserDefaults &userDefaults_;
    PickerAppearancePreview::Services services_;
    QScrollArea *scroll_ = nullptr;
    PickerAppearancePreview *preview_ = nullptr;
    QPointer<PickerAppearancePreview> floating_;
    CardPicker *themePicker_ = nullptr;
    QWidget *pickerOptions_ = nullptr;
    bool isPreviewScrolledPast_ = false;
    Connection themeConnection_;
};

} // namespace tavlo
