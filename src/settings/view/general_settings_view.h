#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "foundation/signal.h"
#include "settings/skin_tone_settings.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tavlo {

class CardPicker;
class LaunchAtLoginController;
class EmojiGlyphCache;
class MainQueue;
class MotionPreference;
class PermissionStatusProviding;
class Reveal;
class SettingsPane;
class SettingsRow;
class ToggleSwitch;
class SkinToneExampleListView;
class TriggerCharacterPicker;
class UserDefaults;

// The General pane: launch at login and the tray icon, the trigger character, what the picker
// offers for an empty search (with the favorites editor), the custom skin tone with live examples,
// and the state of the accessibility permission. Every control writes its stored value at once
// and follows changes made elsewhere; the pane keeps nothing of its own. A fresh permission
// reading is asked for when the pane is built and whenever the program becomes active. Controls
// that need services of the application core come as factories. Main thread.
class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    using ControlFactory = std::function<QWidget *(QWidget *parent)>;

    struct Dependencies {
        UserDefaults &userDefaults;
        MainQueue &mainQueue;
        PermissionStatusProviding &permission;
        EmojiGlyphCache &glyphs;
        MotionPreference *motion = nullptr;
        // Absent: the launch-at-login row is left out.
        LaunchAtLoginController *launchAtLogin = nullptr;
        // The favorites editor; absent: the row shows only its note.
        ControlFactory makeFavoritesEditor;
    };

    explicit GeneralSettingsView(Dependencies dependencies, QWidget *parent = nullptr);
    ~GeneralSettingsView() override;

    [[nodiscard]] ToggleSwitch *menuBarSwitch() const { return menuBarSwitch_; }
    [[nodiscard]] QComboBox *emptySearchMenu() const { return emptySearchMenu_; }
    [[nodiscard]] ToggleSwitch *customToneSwitch() const { return customToneSwitch_; }
    [[nodiscard]] CardPicker *tonePicker() const { return tonePicker_; }
    [[nodiscard]] Reveal *favoritesReveal() const { return favoritesReveal_; }
    [[nodiscard]] Reveal *descriptionReveal() const { return descriptionReveal_; }
    [[nodiscard]] QLabel *descriptionLabel() const { return descriptionLabel_; }
    [[nodiscard]] Reveal *customToneReveal() const { return customToneReveal_; }
    [[nodiscard]] Reveal *defaultToneReveal() const { return defaultToneReveal_; }
    [[nodiscard]] QLabel *permissionStatus() const { return permissionStatus_; }
    [[nodiscard]] QPushButton *openSettingsButton() const { return openSettingsButton_; }
    [[nodiscard]] SkinToneExampleListView *customExamples() const { return customExamples_; }
    [[nodiscard]] TriggerCharacterPicker *triggerCharacterPicker() const { return triggerPicker_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeGeneralSection();
    QWidget *makeBehaviorSection();
    QWidget *makeSkinToneSection();
    QWidget *makePermissionSection();
    QWidget *makeToneSentence(bool custom);
    void showMenuBarPreference();
    void showEmptySearchBehavior();
    void showSkinTone();
    void showPermission();

    Dependencies dependencies_;
    SkinToneSettings skinTone_;
    SettingsPane *pane_ = nullptr;
    ToggleSwitch *menuBarSwitch_ = nullptr;
    TriggerCharacterPicker *triggerPicker_ = nullptr;
    QComboBox *emptySearchMenu_ = nullptr;
    Reveal *descriptionReveal_ = nullptr;
    QLabel *descriptionLabel_ = nullptr;
    Reveal *favoritesReveal_ = nullptr;
    ToggleSwitch *customToneSwitch_ = nullptr;
    CardPicker *tonePicker_ = nullptr;
    Reveal *customToneReveal_ = nullptr;
    Reveal *defaultToneReveal_ = nullptr;
    QLabel *customSentence_ = nullptr;
    SkinToneExampleListView *customExamples_ = nullptr;
    QLabel *permissionStatus_ = nullptr;
    QLabel *permissionIcon_ = nullptr;
    QPushButton *openSettingsButton_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace tavlo
