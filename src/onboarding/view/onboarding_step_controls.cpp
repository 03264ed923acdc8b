/*
 * Builds the interactive part of the onboarding steps. Each public function returns a new widget
 * owned by the given parent, with a closing stretch that keeps the content at the top. Clicks
 * write to the stores or call functions in the services, and the controls that observe values
 * redraw from those values rather than from the click. Their observers sit in a child object of
 * the control, so they end with the step's widget. Handlers keep pointers or references into the
 * services, which must therefore outlive the widgets. Where an optional service is absent, a
 * simpler version is built or that part is left out.
 */
#include "onboarding/view/onboarding_step_controls.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "analytics/telemetry_consent_store.h"
#include "foundation/user_defaults.h"
#include "onboarding/onboarding_state.h"
#include "onboarding/view/onboarding_page_parts.h"
#include "onboarding/view/recommended_application_icons.h"
#include "personal/favorite_emoji_store.h"
#include "personal/skin_tone_preference.h"
#include "personal/trigger_character_option.h"
#include "picker_ui/motion_preference.h"
#include "settings/view/picker_appearance_preview.h"
#include "settings/view/skin_tone_example_list_view.h"
#include "ui_kit/view/card_picker.h"
#include "ui_kit/view/launch_at_login_control.h"
#include "ui_kit/view/privacy_control.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/toggle_switch.h"
#include "ui_kit/view/trigger_character_picker.h"

namespace tavlo::onboarding_view {

namespace {

const CardPickerMetrics kTriggerCardMetrics{70, 16, 12};
const CardPickerMetrics kSkinToneCardMetrics{62, 16, 8};
constexpr int kExampleGlyphSize = 16;
// Replaces the introduction's usual spacing of 12 when the picker preview is shown above the
// switch.
constexpr int kIntroductionSpacing = 27;
// Kept apart from the arrow that the button adds, since the same words also serve as its
// accessible name.
const QString kPrivacyLinkText = QStringLiteral("Learn how we respect your privacy");

// The onboarding's motion wish, fixed for the window's life, held by the control that uses it.
class MotionHolder final : public QObject {
public:
    MotionHolder(bool reduces, QObject *owner) : QObject(owner), preference(reduces) {}
    // Public, because the preview is handed this member directly; the holder must stay parented to
    // the control the preview sits in.
    FixedMotionPreference preference;
};

// Keeps subscriptions alive exactly as long as the widget they update.
class Subscriptions final : public QObject {
public:
    explicit Subscriptions(QObject *owner) : QObject(owner) {}
    std::vector<Connection> connections;
};

// Only an http or https page with a host is handed to the browser.
std::optional<QUrl> privacyPageURL(const std::optional<std::string> &address) {
    if (!address) {
        return std::nullopt;
    }
    // Strict parsing makes a malformed address invalid instead of letting QUrl repair it into
    // something that was not written.
    const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
    // QUrl stores the scheme in lower case, so an address that starts with HTTPS passes this
    // comparison as well.
    const bool web =
        url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http");
    // The host is tested separately because a URL can be valid without one: https followed by just
    // a path parses, yet names no site to open.
    if (!url.isValid() || !web || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// Each control asks once; the holder is a child of the control, so it goes with it.
Subscriptions &subscriptions(QWidget *widget) { return *new Subscriptions(widget); }

// A rounded, faintly tinted box for one settings row. The style sheet selects by object name, so
// the border and background stay on the box and are not inherited by the labels and buttons inside
// it. The caller adds the inner layout.
QWidget *group(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("settingsGroup"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#settingsGroup { background: rgba(128,128,128,0.08);"
                       " border: 1px solid rgba(128,128,128,0.18); border-radius: 12px; }"));
    return box;
}

// Small explanatory text in the secondary colour. It wraps, as label() sets it up, so a caller
// that builds a single line has to switch wrapping off.
QLabel *secondaryLabel(const QString &text, QWidget *parent) {
    auto *result = label(text, 13, QFont::Normal, parent);
    makeSecondary(*result);
    return result;
}

} // namespace

namespace {

// Without the login-item controller (a program with no desktop login items): a plain switch.
QWidget *makeIntroductionFallback(OnboardingWindowServices &services, QWidget *parent) {
    auto *control = new QWidget(parent);
    auto *layout = new QVBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *box = group(control);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    auto *check = new QCheckBox(QStringLiteral("Open Tavlo at login"), box);
    // The same name as the toggle in the controller-backed version, so a lookup by name finds the
    // switch in either form.
    check->setObjectName(QStringLiteral("launchAtLogin"));
    row->addWidget(check);
    layout->addWidget(box);
    auto *error = secondaryLabel(QString(), control);
    error->setObjectName(QStringLiteral("launchAtLoginError"));
    layout->addWidget(error);
    layout->addStretch(1);

    // No completed version yet (0) means a first run; 1 or more means the onboarding was finished
    // before. The value is read once here, and the click handler keeps that answer for the life of
    // the control.
    const bool isFirstRun = services.state.completedVersion().value() < 1;
    // With no selection function the switch starts on.
    check->setChecked(
        services.launchAtLogin.selection ? services.launchAtLogin.selection(isFirstRun) : true);
    auto *defaults = &services.userDefaults;
    // The clicked signal comes from the user and not from setChecked, so showing the initial state
    // never counts as a choice. After the first run a click here stores nothing.
    QObject::connect(check, &QCheckBox::clicked, control, [defaults, isFirstRun](bool on) {
        if (isFirstRun) {
            defaults->set("launchAtLoginOnboardingSelection", on);
        }
    });
    // Read once while the control is built. Without a message the label is hidden rather than left
    // empty, so it takes no room in the layout.
    const auto showError = [error, &services] {
        const auto message =
            services.launchAtLogin.error ? services.launchAtLogin.error() : std::nullopt;
        error->setText(message ? fromUtf8(*message) : QString());
        error->setVisible(message.has_value());
    };
    showError();
    return control;
}

} // namespace

namespace {

// The introduction's pending launch-at-login choice, which Continue applies; it lives with the
// control, so each showing of the step reads the choice afresh.
class PendingLaunchAtLoginChoice final : public QObject {
public:
    PendingLaunchAtLoginChoice(bool initial, QObject *owner) : QObject(owner), choice(initial) {}
    Property<bool> choice;
    // Declared after the property on purpose: members are destroyed in reverse order, so the
    // connection ends before the property it observes.
    Connection stored;
};

} // namespace

// Shows the launch-at-login switch, under a picker preview when glyphs are available. The switch
// edits a pending choice instead of the stored setting; on a first run the choice is also written
// to the user defaults as it changes. Without a controller the plain checkbox version takes over.
QWidget *makeIntroductionControl(OnboardingWindowServices &services, QWidget *parent) {
    auto *controller = services.launchAtLoginController;
    if (controller == nullptr) {
        return makeIntroductionFallback(services, parent);
    }
    auto *control = new QWidget(parent);
    auto *layout = new QVBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const bool isFirstRun = services.state.completedVersion().value() < 1;
    // Owned by the control and not by this function, because the switch below receives the address
    // of its choice and goes on using it after the return. The starting value follows the same
    // rule as the fallback: on when there is no selection function.
    auto *pending = new PendingLaunchAtLoginChoice(
        services.launchAtLogin.selection ? services.launchAtLogin.selection(isFirstRun) : true,
        control);
    auto *defaults = &services.userDefaults;
    // The connection is stored next to the property; if it were dropped here, the observation
    // would not last beyond this function. The lambda copies the pointer and the first-run flag,
    // as both locals are gone by the time it runs.
    pending->stored = pending->choice.observe([defaults, isFirstRun](bool on) {
        // A first run keeps the choice at once, so a restart before Continue does not lose it.
        if (isFirstRun) {
            defaults->set("launchAtLoginOnboardingSelection", on);
        }
    });
    // The preview cannot be built without a glyph source. In that case the switch stands alone and
    // the spacing stays at 12.
    if (services.glyphs != nullptr) {
        layout->setSpacing(kIntroductionSpacing);
        // Created on the heap as a child of the control, so the preference still exists once this
        // function has returned.
        auto *motion = new MotionHolder(services.reduceMotion, control);
        auto *preview =
            new PickerAppearancePreview({services.mainQueue, *services.glyphs, motion->preference},
                                        PickerAppearancePreview::Presentation::standard, control);
        preview->setCaption(
            QStringLiteral("Easy there\u2014this one\u2019s only a preview. The real "
                           "Tavlo is up next."));
        layout->addWidget(preview);
    }
    // From here on this local hides the group() helper above; a plain box would have to be made
    // before this line or under a qualified name.
    auto *group = new SettingsGroup(control);
    auto *launchAtLogin = new LaunchAtLoginControl(*controller, &pending->choice, group);
    // Continue reads the switch by this name.
    launchAtLogin->toggle()->setObjectName(QStringLiteral("launchAtLogin"));
    group->addRow(launchAtLogin);
    layout->addWidget(group);
    layout->addStretch(1);
    return control;
}

// Places the trigger character cards above a hint about the colon. Both widgets are given the same
// user defaults, which is their only link here: this function connects no signals and keeps no
// subscription.
QWidget *makeTriggerCharacterControl(OnboardingWindowServices &services, QWidget *parent) {
    auto *control = new QWidget(parent);
    auto *layout = new QVBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The picker writes "triggerCharacter" itself; its custom editor opens below the cards.
    auto *picker =
        new TriggerCharacterPicker(services.userDefaults, kTriggerCardMetrics, true, control);
    picker->setMinimumHeight(94);
    layout->addWidget(picker);
    layout->addWidget(new TriggerCharacterColonHint(
        services.userDefaults, TriggerCharacterColonHint::Placement::belowPicker, nullptr,
        control));
    layout->addStretch(1);
    return control;
}

// Offers six skin tones as cards and shows the effect on example emoji inside a sentence. The user
// defaults are the single source: a chosen card writes the key, and the observer at the end reads
// it back to update both the cards and the examples.
QWidget *makeSkinToneControl(OnboardingWindowServices &services, QWidget *parent) {
    // Runs parallel to kModifiers: the same index must mean the same tone in both arrays. Index 3,
    // for instance, pairs the medium tone with U+1F3FD, so its card shows U+1F44B U+1F3FD, one
    // waving hand. A new tone needs an entry in each array, at the same place.
    static constexpr std::array<std::pair<SkinTonePreference, const char *>, 6> kTones{{
        {SkinTonePreference::none, "Default skin tone"},
        {SkinTonePreference::light, "Light skin tone"},
        {SkinTonePreference::mediumLight, "Medium-light skin tone"},
        {SkinTonePreference::medium, "Medium skin tone"},
        {SkinTonePreference::mediumDark, "Medium-dark skin tone"},
        {SkinTonePreference::dark, "Dark skin tone"},
    }};
    static constexpr std::array<const char *, 6> kModifiers{
        "", "\U0001F3FB", "\U0001F3FC", "\U0001F3FD", "\U0001F3FE", "\U0001F3FF"};
    auto *control = new QWidget(parent);
    auto *layout = new QVBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    auto *defaults = &services.userDefaults;
    // Two fallbacks apply: a missing key is read as the text "none", and a text that does not
    // parse becomes the none tone. The lambda captures only the defaults pointer by value, so the
    // observer below can keep its own copy.
    const auto storedTone = [defaults] {
        // A value that is no tone's reads as none.
        return parseSkinTonePreference(defaults->string(kSkinToneKey).value_or("none"))
            .value_or(SkinTonePreference::none);
    };
    auto *cards = new CardPicker(QStringLiteral("Skin tone"), kSkinToneCardMetrics, false, control);
    cards->setObjectName(QStringLiteral("skinTonePicker"));
    std::vector<CardPicker::Option> options;
    for (std::size_t index = 0; index < kTones.size(); ++index) {
        const auto [tone, name] = kTones[index];
        // The option's id is the tone's raw value, the same text that is stored. That lets the
        // handler below parse the id back and lets setSelection find the card for a stored tone.
        options.push_back(
            {fromUtf8(rawValue(tone)),
             CardPicker::textContent(
                 QStringLiteral("\U0001F44B") + QString::fromUtf8(kModifiers[index]), 32),
             QString(), QString::fromUtf8(name), std::nullopt});
    }
    cards->setOptions(std::move(options));
    cards->setSelection(fromUtf8(rawValue(storedTone())));
    // An id that parses to no tone is ignored, so this handler cannot store an unknown value.
    QObject::connect(cards, &CardPicker::optionChosen, control, [defaults](const QString &id) {
        if (const auto tone = parseSkinTonePreference(id.toStdString())) {
            defaults->set(kSkinToneKey, std::string(rawValue(*tone)));
        }
    });
    layout->addWidget(cards, 0, Qt::AlignLeft);

    auto *sentence = new QWidget(control);
    auto *line = new QHBoxLayout(sentence);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // One line: the examples sit inside the sentence.
    const auto part = [sentence](const QString &text) {
        auto *piece = secondaryLabel(text, sentence);
        piece->setWordWrap(false);
        return piece;
    };
    line->addWidget(part(QStringLiteral("Applied to supported emoji, such as ")));
    // Stays null when there are no glyphs, and the observer checks for that before it updates the
    // tone.
    SkinToneExampleListView *examples = nullptr;
    if (services.glyphs != nullptr) {
        examples = new SkinToneExampleListView(services.mainQueue, *services.glyphs, nullptr,
                                               storedTone(), kExampleGlyphSize, sentence);
        examples->setObjectName(QStringLiteral("skinToneExamples"));
        line->addWidget(examples, 0, Qt::AlignVCenter);
    } else {
        // Fixed text stands in for the live examples; it does not follow the chosen tone.
        line->addWidget(part(QStringLiteral("\U0001F44D, \U0001F44F, \U0001F64C")));
    }
    line->addWidget(part(QStringLiteral(".")));
    line->addStretch(1);
    layout->addWidget(sentence);
    layout->addStretch(1);

    auto &subs = subscriptions(control);
    // Reacts to the key and not to the card click, so a tone changed elsewhere while the step is
    // open shows up here too.
    subs.connections.push_back(
        services.userDefaults.observe(kSkinToneKey, [cards, examples, storedTone] {
            const auto tone = storedTone();
            cards->setSelection(fromUtf8(rawValue(tone)));
            if (examples != nullptr) {
                examples->setSkinTone(tone);
            }
        }));
    return control;
}

// Lets the user pick favorites, either in the shared editor or, without one, in a grid of
// suggested emoji. Both forms end with a notice that is visible while the state asks for it and
// the list of favorites is empty. Each form has its own refresh, run once at the start and then
// whenever the favorites or the notice flag change.
QWidget *makeFavoritesControl(OnboardingWindowServices &services, QWidget *parent) {
    auto *control = new QWidget(parent);
    auto *layout = new QVBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // When the function is set it must return a widget, because the result is used at once without
    // a null check.
    if (services.makeFavoritesEditor) {
        // The shared favorites editor: it edits the store itself and redraws from it.
        auto *editor = services.makeFavoritesEditor(control);
        editor->setObjectName(QStringLiteral("favoritesEditor"));
        layout->addWidget(editor);
        // Overrides the 12 set above, so the gap between editor and notice is exactly the 28 added
        // below.
        layout->setSpacing(0);
        auto *notice = secondaryLabel(
            QStringLiteral("If you don't set any favorites Tavlo will show Popular emojis instead. "
                           "You can change the preference or add favorites anytime in Settings."),
            control);
        notice->setObjectName(QStringLiteral("emptyFavoritesNotice"));
        layout->addSpacing(28);
        layout->addWidget(notice);
        layout->addStretch(1);
        auto *store = &services.favorites;
        auto *state = &services.state;
        // Needs both conditions, so it is subscribed to both values: adding the first favorite
        // hides the notice even though the flag stays set. It copies the three pointers because
        // the observers run after this function has returned.
        const auto refresh = [store, state, notice] {
            notice->setVisible(state->isShowingEmptyFavoritesNotice().value() &&
                               store->favorites().value().empty());
        };
        refresh();
        auto &subs = subscriptions(control);
        subs.connections.push_back(
            store->favorites().observe([refresh](const auto &) { refresh(); }));
        subs.connections.push_back(
            state->isShowingEmptyFavoritesNotice().observe([refresh](bool) { refresh(); }));
        return control;
    }
    // Without the editor (no catalog to choose from): a grid of suggested favorites.
    auto *chosen = secondaryLabel(QString(), control);
    chosen->setObjectName(QStringLiteral("favoritesChosen"));
    layout->addWidget(chosen);
    auto *grid = new QGridLayout();
    grid->setSpacing(6);
    auto *store = &services.favorites;
    // Remembers which emoji each button stands for, so that refresh can match buttons to favorites
    // by id.
    std::vector<std::pair<QPushButton *, std::string>> tiles;
    int index = 0;
    for (const auto &emoji : services.favoriteSuggestions) {
        auto *tile = new QPushButton(drawableEmoji(emoji.unicode), control);
        tile->setFont(emojiFont(26));
        tile->setCheckable(true);
        tile->setFixedSize(46, 46);
        tile->setAccessibleName(fromUtf8(emoji.label));
        tile->setToolTip(fromUtf8(emoji.label));
        tile->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 10px; border: 1px solid transparent;"
                           " background: rgba(128,128,128,0.08); }"
                           "QPushButton:checked { border: 2px solid palette(highlight); }"));
        // Listens to clicked and not toggled: refresh calls setChecked, which emits toggled, and
        // would otherwise feed the store's own changes back into it. The emoji is captured by
        // copy, so the handler does not depend on the list of suggestions.
        QObject::connect(tile, &QPushButton::clicked, control, [store, emoji](bool on) {
            if (on) {
                store->add(emoji, AnalyticsSource::onboarding);
            } else {
                store->remove(emoji.id, AnalyticsSource::onboarding);
            }
        });
        // Nine tiles to a row, filled from the left: index 8 ends row 0, and index 13 lands in row
        // 1, column 4.
        grid->addWidget(tile, index / 9, index % 9);
        tiles.emplace_back(tile, emoji.id);
        ++index;
    }
    layout->addLayout(grid);
    auto *notice = secondaryLabel(
        QStringLiteral("If you don't set any favorites Tavlo will show Popular emojis instead. "
                       "You can change the preference or add favorites anytime in Settings."),
        control);
    notice->setObjectName(QStringLiteral("emptyFavoritesNotice"));
    layout->addSpacing(16);
    layout->addWidget(notice);
    layout->addStretch(1);

    auto *state = &services.state;
    // The vector of tiles is copied into the lambda, and again into each observer that captures
    // it. The buttons themselves are not copied; they belong to the control.
    const auto refresh = [store, state, chosen, notice, tiles] {
        const auto &favorites = store->favorites().value();
        QString text = favorites.empty() ? QStringLiteral("No favorites yet")
                                         : QStringLiteral("Your favorites: ");
        for (const auto &favorite : favorites) {
            text += drawableEmoji(favorite.unicode);
        }
        chosen->setText(text);
        // Takes the checked state from the store, so a tile also follows favorites that were added
        // or removed elsewhere. Favorites that are not among the suggestions appear only in the
        // text line above. The capture gives id a name of its own because a structured binding
        // cannot be captured directly by a lambda before C++20.
        for (const auto &[tile, id] : tiles) {
            tile->setChecked(
                std::any_of(favorites.begin(), favorites.end(),
                            [&id = id](const Emoji &favorite) { return favorite.id == id; }));
        }
        notice->setVisible(state->isShowingEmptyFavoritesNotice().value() && favorites.empty());
    };
    // Fills in the text, the checks and the notice for the first showing; the observers below
    // handle later changes.
    refresh();
    auto &subs = subscriptions(control);
    subs.connections.push_back(store->favorites().observe([refresh](const auto &) { refresh(); }));
    subs.connections.push_back(
        state->isShowingEmptyFavoritesNotice().observe([refresh](bool) { refresh(); }));
    return control;
}

// Shows the state of the accessibility permission in one row. The restart button, the granted mark
// and the request button are all created up front, and refresh leaves exactly one of them visible.
QWidget *makeAccessControl(OnboardingWindowServices &services, QWidget *parent) {
    auto *control = new QWidget(parent);
    auto *layout = new QVBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *box = group(control);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto *icon = new QLabel(box);
    const auto themed = QIcon::fromTheme(QStringLiteral("preferences-desktop-accessibility"));
    // Icon themes may lack this name, so a wheelchair symbol drawn as text takes the icon's place.
    if (themed.isNull()) {
        icon->setText(QStringLiteral("\u267F"));
        icon->setStyleSheet(QStringLiteral("font-size: 20px;"));
    } else {
        icon->setPixmap(themed.pixmap(24, 24));
    }
    row->addWidget(icon);
    row->addWidget(label(QStringLiteral("Accessibility"), 15, QFont::Medium, box));
    row->addStretch(1);
    auto *restart = borderedButton(QStringLiteral("Restart Tavlo"), box);
    auto *granted = new QLabel(QStringLiteral("\u2714 Granted"), box);
    granted->setObjectName(QStringLiteral("accessGranted"));
    granted->setStyleSheet(QStringLiteral("color: #34c759; font-size: 15px; font-weight: 600;"));
    auto *request = borderedButton(QStringLiteral("Request permission"), box);
    request->setObjectName(QStringLiteral("requestPermission"));
    row->addWidget(restart);
    row->addWidget(granted);
    row->addWidget(request);
    layout->addWidget(box);
    layout->addWidget(
        secondaryLabel(QStringLiteral("This turns on assistive technologies for the whole desktop. "
                                      "Applications that are already running may need a restart "
                                      "before Tavlo can see them; browsers and other Chromium-based "
                                      "applications started before the switch must be restarted."),
                       control));
    layout->addStretch(1);
    // The function is looked up at the time of the click, and an unset one makes the click do
    // nothing. Services are captured by reference here and in refresh, so they have to outlive
    // this control.
    QObject::connect(request, &QPushButton::clicked, control, [&services] {
        if (services.requestPermission) {
            services.requestPermission();
        }
    });
    QObject::connect(restart, &QPushButton::clicked, control, [&services] {
        if (services.restart) {
            services.restart();
        }
    });
    // A needed restart wins over the permission: with both values true, restart shows and the
    // granted mark does not. Without a needed restart, trusted alone decides between the mark and
    // the request button. Keep the three conditions mutually exclusive when adding a state.
    const auto refresh = [&services, restart, granted, request] {
        const bool needsRestart = services.needsRestart.value();
        const bool trusted = services.trusted.value();
        restart->setVisible(needsRestart);
        granted->setVisible(!needsRestart && trusted);
        request->setVisible(!needsRestart && !trusted);
    };
    // Needed before the first showing, because otherwise all three widgets would be visible
    // together.
    refresh();
    auto &subs = subscriptions(control);
    // Both values feed the same refresh, since a change in either can alter which widget is shown.
    subs.connections.push_back(services.trusted.observe([refresh](bool) { refresh(); }));
    subs.connections.push_back(services.needsRestart.observe([refresh](bool) { refresh(); }));
    return control;
}

// Wraps the strip of recommended application icons in a rounded panel. The list is read from the
// state once, when the control is built, and there is no subscription to later changes.
QWidget *makeRecommendedApplicationsControl(OnboardingWindowServices &services, QWidget *parent) {
    auto *control = new QWidget(parent);
    auto *outer = new QVBoxLayout(control);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *strip = new QWidget(control);
    // Has to match the selector in the style sheet below, or the panel loses its tint and rounded
    // corners.
    strip->setObjectName(QStringLiteral("recommendedApplications"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral(
        "#recommendedApplications { background: rgba(128,128,128,0.07); border-radius: 14px; }"));
    auto *layout = new QVBoxLayout(strip);
    // Full width: the scrolling strip fades out at the rounded ends.
    layout->setContentsMargins(0, 16, 0, 16);
    // Stands in when the services bring no clock. It is static because the icon strip is handed a
    // clock and lives on after this function returns, when a local one would be gone.
    static const SystemClock systemClock;
    layout->addWidget(new RecommendedApplicationIcons(
        services.state.recommendedApplications(), services.reduceMotion,
        services.clock != nullptr ? *services.clock : systemClock, strip));
    outer->addWidget(strip);
    outer->addStretch(1);
    return control;
}

// Stacks the consent switches above a link to the privacy page. The two parts are independent:
// either can be missing, and with neither the control holds just the stretch.
QWidget *makePrivacyControl(OnboardingWindowServices &services, QWidget *parent) {
    auto *control = new QWidget(parent);
    auto *layout = new QVBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    if (services.consent != nullptr) {
        // The program's one consent store: a switch starts or stops what depends on it at once.
        auto *privacy = new PrivacyControl(*services.consent, nullptr, control);
        privacy->setObjectName(QStringLiteral("privacyControl"));
        layout->addWidget(privacy);
    }
    // A missing or rejected address leaves the link out altogether, so there is no button that
    // leads nowhere.
    if (const auto page = privacyPageURL(services.privacyPageAddress)) {
        auto *link = new QPushButton(kPrivacyLinkText + QStringLiteral(" \u2197"), control);
        link->setObjectName(QStringLiteral("privacyLink"));
        // Screen readers get the sentence without the arrow sign that the visible text ends with.
        link->setAccessibleName(kPrivacyLinkText);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        auto font = link->font();
        font.setPixelSize(12);
        link->setFont(font);
        link->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; "
                                           "color: palette(placeholder-text); }"));
        // The URL is copied into the handler, because the optional it comes from ends with this if
        // block.
        QObject::connect(link, &QPushButton::clicked, control,
                         [page = *page] { QDesktopServices::openUrl(page); });
        layout->addWidget(link);
    }
    layout->addStretch(1);
    return control;
}

} // namespace tavlo::onboarding_view
