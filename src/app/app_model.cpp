/*
 * Builds the program's services in one constructor, starts the slow work afterwards, and answers
 * requests for windows. Control runs from `make` through the constructor to a posted `bootstrap`,
 * whose availability callback starts usage analytics and lets `decideStartUp` begin focus
 * tracking, wait for the accessibility permission or show the onboarding. The stored onboarding
 * version is the shared gate: settings stay closed while it is below 1, and start-up and reopen
 * requests branch on it. Callbacks that may outlast the model hold `alive_` weakly and check it
 * before touching a member. On quit, `prepareForTermination` has to run its steps in the order
 * written, since the defaults are written last.
 */
#include "app/app_model.h"
#include "app/search_assembly/search_engine_assembly.h"

#include <cstdio>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <unistd.h>

#include "accessibility/accessibility_platform.h"
#include "accessibility/focus_tracker.h"
#include "accessibility/focused_element_provider.h"
#include "accessibility/workspace.h"
#include "app/app_paths.h"
#include "app/desktop_services.h"
#include "app/feedback_flow.h"
#include "app/input_pipeline.h"
#include "app/menu_bar_item.h"
#include "app/menu_bar_menu.h"
#include "app/onboarding_flow.h"
#include "app/restart/app_restart_manager.h"
#include "app/update/update_service.h"
#include "app/diagnostics_flow.h"
#include "app/usage_analytics_flow.h"
#include "picker_ui/picker_update_offer.h"
#include "debug_log/debug_log.h"
#include "diagnostics/debug_snapshot_provider.h"
#include "debug_log/debug_log_store.h"
#include "catalog/emoji_availability_measurement.h"
#include "catalog/emoji_catalog.h"
#include "catalog/search_language.h"
#include "catalog/search_vocabulary.h"
#include "foundation/clock.h"
#include "foundation/main_queue.h"
#include "foundation/notification_hub.h"
#include "foundation/uuid.h"
#include "input/command_shortcut_keys.h"
#include "input/synthetic_key_ledger.h"
#include "input/typing_keyboard.h"
#include "ports/emoji_inserting.h"
#include "ports/keys_only_window.h"
#include "ports/popover_managing.h"
#include "personal/custom_alias_store.h"
#include "personal/disabled_application_store.h"
#include "personal/emoji_usage_memory.h"
#include "personal/favorite_emoji_store.h"
#include "personal/hidden_emoji_store.h"
#include "personal/history_calendar.h"
#include "personal/insertion_history.h"
#include "personal/empty_search_behavior.h"
#include "platform/linux/hunspell/system_english_lemmatizer.h"
#include "platform/linux/hunspell/system_word_lemmatizer.h"
#include "search/search_providers.h"
#include "search/emoji_search_engine.h"
#include "settings/settings_navigation.h"
#include "ui_kit/view/trigger_accepting_field.h"

namespace tavlo {

namespace {

// Seconds with millisecond resolution: start-up steps take from milliseconds to seconds.
std::string secondsText(MonotonicClock::duration duration) {
    // The floating-point duration keeps the fraction: 1500 ms count as 1.5, where a cast to whole
    // seconds would leave 1.
    return debugDecimalDescription(std::chrono::duration<double>(duration).count(), 3);
}

} // namespace

// `configuration` is used up in steps: the defaults path is moved out first, the info dictionary
// is read next, and the rest goes to the constructor. The constructor must therefore not read
// `configuration.defaultsFile`. `dependencies` is copied, not moved, which is why its main queue
// can still be used after the model exists.
Expected<std::unique_ptr<AppModel>, std::string> AppModel::make(Dependencies dependencies,
                                                                Configuration configuration) {
    // The user defaults come first: every later service reads them. Settings navigation and the
    // theme controller join them here once they exist.
    auto userDefaults =
        dependencies.defaultsQueue != nullptr
            ? std::make_unique<JsonFileUserDefaults>(std::move(configuration.defaultsFile),
                                                     *dependencies.defaultsQueue)
            : std::make_unique<JsonFileUserDefaults>(std::move(configuration.defaultsFile));

    auto releaseMetadata = ReleaseMetadata::make(configuration.infoDictionary);
    // Leaving here destroys the defaults object again and posts nothing, so a failed start has no
    // model and no pending work behind it.
    if (!releaseMetadata) {
        return makeUnexpected(releaseMetadataFailureMessage(releaseMetadata.error()));
    }
    // The constructor is private, which `std::make_unique` cannot reach, hence the plain `new`.
    std::unique_ptr<AppModel> model(new AppModel(dependencies, std::move(userDefaults),
                                                 std::move(*releaseMetadata),
                                                 std::move(configuration)));
    // The slow start-up work runs once the program is up, never inside construction.
    dependencies.mainQueue.post([alive = std::weak_ptr<bool>(model->alive_), raw = model.get()] {
        // Handing the `unique_ptr` to the caller does not move the model itself, so `raw` stays
        // good for as long as the token lives. The caller may drop the model before the queue gets
        // to this task.
        if (!alive.expired()) {
            raw->bootstrap();
        }
    });
    return model;
}

// The initializer list sets only what `startDebugLog` needs; the services follow in the body. Each
// is null until its own statement has run, so a statement that dereferences a member must stay
// below the one that builds it. `configuration.cacheDirectory` goes to two services and must not
// be moved into the first.
AppModel::AppModel(Dependencies dependencies, std::unique_ptr<JsonFileUserDefaults> userDefaults,
                   ReleaseMetadata releaseMetadata, Configuration configuration)
    : dependencies_(dependencies), userDefaults_(std::move(userDefaults)),
      releaseMetadata_(std::move(releaseMetadata)), isPreviewRun_(configuration.isPreviewRun),
      desktopSession_(configuration.desktopSession) {
    // Comes before every service, so that whatever they log while being built lands after the
    // "app.launch" entry.
    startDebugLog();
    auto &defaults = *userDefaults_;
    auto &log = dependencies_.debugLog;
    auto &hub = dependencies_.notifications;
    settingsNavigation_ = std::make_unique<SettingsNavigation>();

    // Calling an empty `std::function` throws, so an absent factory is turned into a null driver
    // here.
    updateService_ = std::make_unique<UpdateService>(
        releaseMetadata_, defaults,
        dependencies_.makeUpdateDriver ? dependencies_.makeUpdateDriver(releaseMetadata_)
                                       : nullptr);
    disabledApplicationStore_ = std::make_unique<DisabledApplicationStore>(defaults, hub, log);

    // Built ahead of diagnostics and onboarding because both take its `consent()`.
    usageAnalytics_ = std::make_unique<UsageAnalyticsFlow>(
        UsageAnalyticsFlow::Dependencies{defaults, dependencies_.clock, dependencies_.mainQueue,
                                         hub, log, dependencies_.httpTransport},
        UsageAnalyticsFlow::Configuration{releaseMetadata_, configuration.operatingSystem,
                                          isPreviewRun_});
    diagnostics_ = std::make_unique<DiagnosticsFlow>(
        DiagnosticsFlow::Dependencies{dependencies_.clock, dependencies_.mainQueue, hub, log,
                                      usageAnalytics_->consent()},
        DiagnosticsFlow::Configuration{releaseMetadata_, isPreviewRun_,
                                       configuration.cacheDirectory});
    // Feedback works through the diagnostics flow and takes it by reference, so diagnostics has to
    // exist by now.
    feedback_ = std::make_unique<FeedbackFlow>(
        *diagnostics_,
        FeedbackFlow::Dependencies{dependencies_.clock, dependencies_.mainQueue, log},
        releaseMetadata_, isPreviewRun_);

    usageMemory_ = std::make_unique<EmojiUsageMemory>(
        EmojiUsageMemory::Config{kUsageHalfLifeDays, kMaxRememberedEmojis}, defaults,
        dependencies_.clock, log);
    insertionHistory_ = std::make_unique<InsertionHistory>(defaults, dependencies_.clock,
                                                           HistoryCalendar::current(), log);

    // The catalog and its vocabulary are built where they are first needed: the favorites, hidden
    // and alias stores resolve their stored ids against its emoji list.
    availabilityMeasurement_ = std::make_unique<EmojiAvailabilityMeasurement>(
        dependencies_.glyphProbe,
        dependencies_.measurementThread ? *dependencies_.measurementThread
                                        : dependencies_.background,
        dependencies_.backgroundThreadCount * kAvailabilitySharesPerThread, dependencies_.mainQueue,
        configuration.cacheDirectory, log);
    // The stored secondary languages are known now, so their indexes, the run-together-word
    // search and the typo catalogue are each built once, with them.
    auto sources = SearchVocabulary::Sources::load(configuration.resourceDirectory, log,
                                                   searchWordLemmatizers(log));
    // Has to be set before `sources` is moved into the vocabulary by the next statement.
    sources.languages = activeSearchLanguageCodes();
    vocabulary_ = std::make_unique<SearchVocabulary>(
        std::move(sources), log, dependencies_.mainQueue, dependencies_.background);
    // The catalog only receives the measurement as a step here; `bootstrap` asks for the result
    // through `prepareAvailability`. The number of shares follows the background thread count even
    // when a separate measurement thread does the work: 4 threads give 4 * 16 = 64 shares.
    catalog_ = std::make_unique<EmojiCatalog>(*vocabulary_, log, availabilityMeasurement_->step());

    // The vocabulary's list never changes after construction, so the stores may keep views of it.
    const std::span<const Emoji> emojis = vocabulary_->emojis();
    // The span points into `vocabulary_`, which the class declares above these stores. Members are
    // destroyed in reverse order, so the stores go first and never hold a view of a dead list.
    favoriteEmojiStore_ = std::make_unique<FavoriteEmojiStore>(defaults, hub, emojis);
    hiddenEmojiStore_ = std::make_unique<HiddenEmojiStore>(defaults, hub, emojis);
    customAliasStore_ = std::make_unique<CustomAliasStore>(defaults, hub, emojis, log);
    // The second half of setting up analytics: it was built before the emoji stores existed, so it
    // can be given them only now. Without a desktop there is no launch-at-login service, and null
    // is passed for it.
    usageAnalytics_->observeCollections(
        {*favoriteEmojiStore_, *customAliasStore_, *hiddenEmojiStore_, *disabledApplicationStore_,
         dependencies_.desktop ? dependencies_.desktop->launchAtLogin : nullptr});
    // The typing keyboard is shared by search (typo costs) and the input pipeline (layout changes).
    typingKeyboard_ = std::make_unique<TypingKeyboard>(
        dependencies_.desktop ? dependencies_.desktop->readTypingKeyboard
                              : TypingKeyboard::Reader{});
    // Dereferences the catalog, the usage memory, the favorites, hidden and alias stores and the
    // typing keyboard, so it cannot move further up.
    makeSearchEngine();
    // The picker's update offer exists before the picker that reads it; it reaches the update
    // service through the model, so it offers nothing once the model is gone.
    pickerUpdateOffer_ = std::make_unique<PickerUpdateOffer>(defaults);
    pickerUpdateOffer_->setAvailableVersion([this, alive = std::weak_ptr<bool>(alive_)] {
        return alive.expired() ? std::nullopt : updateService_->availableUpdateVersion().value();
    });
    pickerUpdateOffer_->setStartUpdate([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) {
            updateService_->checkForUpdates();
        }
    });
    // Must precede the onboarding flow, which takes the restart manager and the trigger session
    // from the pipeline. Without a desktop `inputPipeline_` stays null and the onboarding flow
    // gets null for both.
    if (dependencies_.desktop != nullptr) {
        makeInputPipeline(*dependencies_.desktop);
    }
    onboardingFlow_ = std::make_unique<OnboardingFlow>(OnboardingFlow::Inputs{
        *userDefaults_, *disabledApplicationStore_, *favoriteEmojiStore_, dependencies_.mainQueue,
         dependencies_.clock, log, usageAnalytics_->consent(), restartManager(),
        inputPipeline_ ? &inputPipeline_->triggerSession() : nullptr,
        // Reading every desktop entry takes a while: the window shows at once, and the
        // applications step is planned when they arrive.
        lookUpRecommendedApplications(
            *userDefaults_, dependencies_.background, dependencies_.mainQueue,
            &installedRecommendedApplications,
            [this, alive = std::weak_ptr<bool>(alive_)](std::vector<DisabledApplication> found) {
                // The lookup is started while the arguments of `make_unique` are still being
                // evaluated, so `onboardingFlow_` is null until that statement ends. The second
                // test covers an answer arriving that early; its list is dropped.
                if (!alive.expired() && onboardingFlow_) {
                    onboardingFlow_->state().setRecommendedApplications(std::move(found));
                }
            }),
        [this](std::string_view window) { windowUnavailable(window); },
        [this] {
            // Null when this run may not send; the milestone is then not recorded.
            if (auto *analytics = usageAnalytics_->analytics()) {
                analytics->recordMilestone(UsageEvent::onboardingCompleted);
            }
        }});
    // A copy of the pointer, so the two lambdas below depend on the desktop's lifetime and not on
    // the model's.
    auto *desktop = dependencies_.desktop;
    menuApplicationMonitor_ = std::make_unique<MenuBarApplicationMonitor>(
        [desktop](std::function<void()> handler) {
            return desktop ? desktop->workspace.observeActivation(std::move(handler)) : Connection();
        },
        [desktop]() -> std::optional<MenuBarApplication> {
            if (desktop == nullptr) {
                return std::nullopt;
            }
            // No frontmost application gives the monitor the same answer as no desktop at all:
            // nothing. One that merely lacks a name is still reported, under the fallback text.
            const auto application = desktop->workspace.frontmostApplication();
            if (!application) {
                return std::nullopt;
            }
            MenuBarApplication result;
            result.bundleIdentifier = application->bundleIdentifier;
            result.displayName = application->localizedName.value_or("Unknown App");
            result.isCurrentProcess = application->processIdentifier == static_cast<std::int32_t>(::getpid());
            result.bundlePath = desktop->workspace.bundlePath(*application);
            return result;
        });
    // The theme controller starts here once the program has windows to theme.

    observeNotifications();
}

// Only the pipeline is taken down by hand; the other members follow in reverse order of
// declaration. `alive_` is declared last and so goes first once this body ends: tokens still hold
// during the reset, when every service exists, and have expired by the time the services
// themselves are destroyed.
AppModel::~AppModel() {
    // The pipeline's hook and observers stop before the stores they read go.
    inputPipeline_.reset();
}

// Builds the pipeline's parts from the bottom up, each taking references to earlier ones, and the
// pipeline itself last. The constructor calls this after `makeSearchEngine` and the update offer,
// because the picker's inputs use both.
void AppModel::makeInputPipeline(DesktopServices &desktop) {
    auto &log = dependencies_.debugLog;
    commandShortcutKeys_ = std::make_unique<CommandShortcutKeys>(desktop.readShortcutLayouts);
    syntheticKeys_ = std::make_unique<SyntheticKeyLedger>(dependencies_.clock);
    // The desktop is owned outside the model and may outlive it, so the callbacks given to it that
    // use the model check this token first.
    const std::weak_ptr<bool> alive = alive_;
    // Once the model is gone the first callback answers "no own key grab known". The second needs
    // no token, because it captures the desktop's workspace and nothing of the model.
    desktop.accessibility.setSinceOwnKeyGrab(
        [this, alive]() -> std::optional<std::chrono::nanoseconds> {
            if (alive.expired()) {
                return std::nullopt;
            }
            return syntheticKeys_->sinceGrabbedKey();
        },
        [&workspace = desktop.workspace] { return workspace.keyboardFocusWindow(); });
    // Refers to the desktop's own workspace. The lambdas that capture it by reference reach that
    // object and not this function's local name, so they stay valid after the function returns.
    auto &workspace = desktop.workspace;
    insertionFocusedElementProvider_ = std::make_unique<SystemFocusedElementProvider>(
        desktop.accessibility, [&workspace] { return workspace.frontmostApplication(); });
    // One window shared by the insertion and the pipeline, both of which get a raw pointer. It is
    // declared above them in the class and therefore outlives them.
    keysOnlyWindow_ = std::make_unique<KeysOnlyWindow>();
    emojiInsertion_ = desktop.makeEmojiInsertion(EmojiInsertionInputs{
        desktop.accessibility, *insertionFocusedElementProvider_, workspace, *syntheticKeys_,
        *catalog_, *usageMemory_, *userDefaults_, dependencies_.mainQueue, dependencies_.clock, log,
        [this, alive](const Emoji &emoji, const std::optional<std::string> &application) {
            if (!alive.expired()) {
                recordInsertion(emoji, application);
            }
        },
        keysOnlyWindow_.get()});
    PopoverManagerInputs picker{
        *emojiInsertion_,
        [this](std::string_view query, std::size_t limit) {
            // Needs no token: the pipeline holding this lambda is torn down at the start of the
            // destructor, while `searchEngine_` still exists.
            return searchEngine_->search(query, limit);
        },
        [&workspace]() -> std::optional<std::string> {
            // No frontmost application and one without a bundle identifier look the same to the
            // picker: both give no value.
            const auto application = workspace.frontmostApplication();
            return application ? application->bundleIdentifier : std::nullopt;
        },
        desktop.outsideClickMonitor, *catalog_, *usageMemory_, *favoriteEmojiStore_,
        *hiddenEmojiStore_, *customAliasStore_, *pickerUpdateOffer_, *userDefaults_,
        dependencies_.notifications, dependencies_.mainQueue, dependencies_.clock, log};
    inputPipeline_ = std::make_unique<InputPipeline>(InputPipeline::Inputs{
        desktop, std::move(picker), *disabledApplicationStore_, *commandShortcutKeys_, *typingKeyboard_, *syntheticKeys_,
        *userDefaults_, dependencies_.mainQueue, dependencies_.clock, dependencies_.notifications,
        log, [] { return TriggerAcceptingField::isTypingClosedToTrigger(); },
        [this] { userDefaults_->flush(); }, keysOnlyWindow_.get()});
}

FocusTracker *AppModel::tracker() {
    return inputPipeline_ ? &inputPipeline_->tracker() : nullptr;
}

// This and `tracker()` are null in exactly the same case, so a caller that has checked one may use
// the other. `decideStartUp` relies on that.
AppRestartManager *AppModel::restartManager() {
    return inputPipeline_ ? &inputPipeline_->restartManager() : nullptr;
}

// A missing key reads as 0. Callers test for above 0 or below 1, so a stored 0 or a negative
// number also counts as "not completed".
std::int64_t AppModel::onboardingCompletedVersion() const {
    return userDefaults_->integer(kOnboardingCompletedVersionKey).value_or(0);
}

void AppModel::recordInsertion(const Emoji &emoji, const std::optional<std::string> &application) {
    // An absent application never equals the identifier, so "unknown" and "our own window" stay
    // apart. Both leave the history entry without an application, but analytics hears true only
    // for our own window.
    const bool isOwnWindow = application == std::optional<std::string>(AppPaths::kBundleIdentifier);
    insertionHistory_->record(emoji, isOwnWindow || !application
                                         ? std::nullopt
                                         : std::optional<std::string_view>(*application));
    usageAnalytics_->recordInsertion(isOwnWindow);
    // Notified last, so that listeners find the insertion already recorded in the history.
    dependencies_.notifications.emojiPickerDidSelect.notify(emoji);
}

void AppModel::startDebugLog() {
    auto &log = dependencies_.debugLog;
    // The store starts before the first `record`, and its result is kept until the launch entry is
    // written. The interval of 5 seconds is handed over as 5000 milliseconds.
    const bool previousRunEndedUncleanly = dependencies_.debugLogStore.start(
        std::chrono::duration_cast<std::chrono::milliseconds>(kDebugLogFlushInterval));
    log.record("app.launch", DebugEvent::Level::info,
               {{"version", releaseMetadata_.version},
                {"build", std::to_string(releaseMetadata_.build)},
                {"channel", std::string(rawValue(releaseMetadata_.channel))}});
    // Logged after "app.launch", so the entry sits with the run that noticed the unclean end and
    // not with the one that ended that way.
    if (previousRunEndedUncleanly) {
        log.record("app.uncleanExit", DebugEvent::Level::error);
    }
    if (desktopSession_ == DesktopSessionType::wayland) {
        log.record("app.waylandSession", DebugEvent::Level::warning,
                   {{"served", "XWayland applications only"}});
    }
    // The defaults were read before the store started; recorded now so the problem reaches the
    // files.
    if (const auto &problem = userDefaults_->loadProblem()) {
        // Only the file name of the kept copy is logged, not the directories above it. The field
        // is left out when no copy was kept.
        DebugFields fields{{"error", problem->error}};
        if (!problem->keptAs.empty()) {
            fields.emplace_back("keptAs", problem->keptAs.filename().string());
        }
        log.record("data.defaultsUnreadable", DebugEvent::Level::warning, fields);
    }
    // Once per failure, not once per change: a full disk would otherwise flood the ring.
    userDefaults_->setSaveFailureHandler([&log](std::string_view error) {
        // Captures the program-wide log and not the model. The error arrives as a view, so its
        // text is copied into the field.
        log.record("data.defaultsSaveFailed", DebugEvent::Level::error, {{"error", std::string(error)}});
    });
}

void AppModel::makeSearchEngine() {
    // The qualification is needed: inside the class the plain name finds this member function,
    // which hides the free function.
    searchEngine_ = tavlo::makeSearchEngine({*catalog_, *usageMemory_, *userDefaults_, *hiddenEmojiStore_,
                                             *favoriteEmojiStore_, *customAliasStore_, dependencies_.debugLog,
                                             dependencies_.background, dependencies_.mainQueue});
    // Typo costs follow the layout the user types with.
    searchEngine_->setKeyboardProximityProvider(typingKeyboardProximity(*typingKeyboard_));
    // One of two places that try the release; the other is the availability callback in
    // `bootstrap`. Either piece of work may finish last, so both have to ask.
    searchEngine_->setPreparationHandler([this] { releaseMemoryAfterStartUp(); });
}

void AppModel::releaseMemoryAfterStartUp() {
    // Goes on only when availability is known, no language is being activated and the typo
    // catalogue is ready. If the catalogue is ready first, the call from the search engine returns
    // here with `hasPreparedAvailability_` still false, and the later call from `bootstrap` gets
    // through.
    if (hasReleasedStartUpMemory_ || !hasPreparedAvailability_ ||
        vocabulary_->isActivatingLanguages() || !searchEngine_->hasPreparedFuzzyCatalogue()) {
        return;
    }
    // Set even when there is nothing to call, so that a later preparation, after start-up, does
    // not come past the check again.
    hasReleasedStartUpMemory_ = true;
    // The language and typo-catalogue builds leave their scratch in the background threads' arenas.
    if (dependencies_.releaseFreeMemory) {
        dependencies_.releaseFreeMemory();
    }
}

void AppModel::observeNotifications() {
    // Usage analytics hears "usageAnalyticsAction" itself.
    auto &hub = dependencies_.notifications;
    // The two requests lead to the two `openSettings` overloads, and both are ignored until the
    // onboarding has been completed.
    openSettingsConnection_ = hub.openSettingsRequested.connect([this] { openSettings(); });
    customAliasConnection_ =
        hub.customAliasRequested.connect([this](const Emoji &emoji) { openSettings(emoji); });
    reopenConnection_ = dependencies_.notifications.applicationReopenRequested.connect(
        [this] { handleReopenRequest(); });
}

void AppModel::bootstrap() {
    // `bootstrap` is public as well as posted by `make`, so whichever call comes second has to do
    // nothing.
    if (hasBootstrapped_) {
        return;
    }
    hasBootstrapped_ = true;
    // Read before the preparation begins, so that the logged duration spans all of it.
    const auto started = dependencies_.clock.uptime();
    const std::weak_ptr<bool> alive = alive_;
    catalog_->prepareAvailability([this, alive, started] {
        if (alive.expired()) {
            return;
        }
        dependencies_.debugLog.record(
            "data.emojiAvailabilityPrepared", DebugEvent::Level::info,
            {{"duration", secondsText(dependencies_.clock.uptime() - started)}});
        // Has to be set before the next call, which would otherwise return early and leave the
        // memory unreleased if the search engine has already finished.
        hasPreparedAvailability_ = true;
        releaseMemoryAfterStartUp();
        // The argument is true when the insertion history already holds at least one day.
        usageAnalytics_->start(!insertionHistory_->days().value().empty());
        decideStartUp();
    });
}

// Version 1 with permission starts the tracker; version 1 without it also asks for the settings.
// Version 0 with permission starts the tracker and shows the onboarding; version 0 without it
// registers a trust observer and shows the onboarding.
void AppModel::decideStartUp() {
    auto *manager = restartManager();
    // Without a desktop nothing is tracked, and the onboarding is not shown from here either.
    if (manager == nullptr) {
        return;
    }
    const auto completedVersion = onboardingCompletedVersion();
    if (completedVersion > 0 || manager->isAccessibilityTrusted()) {
        tracker()->start();
        // Set up before, and the permission went away since: the settings show what is missing.
        if (!manager->isAccessibilityTrusted()) {
            // Without the permission only a completed onboarding can have led into this branch, so
            // the version check in `openSettings` lets the request through.
            openSettings();
        }
    } else {
        auto id = makeUuidV4();
        // Kept so that `accessibilityTrustArrived` can remove this very observer later.
        onboardingAccessibilityObserverID_ = id;
        manager->addTrustObserver(id, [this, alive = std::weak_ptr<bool>(alive_)](bool trusted) {
            if (!alive.expired()) {
                accessibilityTrustArrived(trusted);
            }
        });
    }
    if (completedVersion < 1) {
        showOnboarding();
    }
}

void AppModel::accessibilityTrustArrived(bool trusted) {
    // The onboarding state follows every change of trust itself (OnboardingFlow).
    if (!trusted) {
        return;
    }
    // The observer serves for one grant only. Once it is removed, losing and regaining the
    // permission no longer starts the tracker or presents the onboarding from here. The id moves
    // to a local first, so the member is already empty while the manager removes the observer.
    if (onboardingAccessibilityObserverID_) {
        const auto id = std::move(*onboardingAccessibilityObserverID_);
        onboardingAccessibilityObserverID_.reset();
        restartManager()->removeTrustObserver(id);
    }
    // Not null here: the observer is registered only when `decideStartUp` found a restart manager,
    // and the tracker comes from the same pipeline.
    tracker()->start();
    // The user comes back from granting the permission to the onboarding window.
    onboardingFlow_->present();
}

void AppModel::windowUnavailable(std::string_view window) {
    dependencies_.debugLog.record("app.windowUnavailable", DebugEvent::Level::info,
                                  {{"window", std::string(window)}});
}

void AppModel::openSettings() {
    // Settings open only once the first-run onboarding has been completed.
    if (onboardingCompletedVersion() < 1) {
        return;
    }
    // A request that comes before a presenter is installed is logged and dropped, not kept for
    // later. The pane and emoji set by the alias overload do remain in the navigation.
    if (!presentSettings_) {
        windowUnavailable("settings");
        return;
    }
    presentSettings_();
}

void AppModel::openSettings(const Emoji &customAliasOf) {
    // `openSettings()` checks this too, but only after the navigation would have been changed.
    // Returning here keeps a refused request from leaving a pane and an emoji waiting.
    if (onboardingCompletedVersion() < 1) {
        return;
    }
    // The pane first, then the emoji: switching to Search brings the alias section on screen,
    // which then takes the emoji.
    settingsNavigation_->requestedDestination.set(SettingsDestination::search);
    settingsNavigation_->pendingAliasEmoji.set(customAliasOf);
    openSettings();
}

void AppModel::showOnboarding() { onboardingFlow_->show(); }

void AppModel::startAccessibilityPermissionGuide() { onboardingFlow_->startPermissionGuide(); }

void AppModel::showFeedback() {
    // Has no onboarding check, unlike the settings, so feedback can be given during the first run.
    if (!presentFeedback_) {
        windowUnavailable("feedback");
        return;
    }
    presentFeedback_();
}

void AppModel::submitFeedback(const FeedbackSubmission &submission,
                              std::function<void(FeedbackSubmitOutcome)> done) {
    feedback_->submit(submission, std::move(done));
}

// Reads nothing but the user defaults, which lets the constructor call it before the vocabulary
// exists.
std::vector<std::string> AppModel::activeSearchLanguageCodes() const {
    // The same rule as the Search settings' store: switched on and not empty.
    return SearchLanguage::storedActiveCodes(*userDefaults_);
}

void AppModel::prepareForTermination(std::function<void()> done) {
    // The analytics state is stored first, so that the defaults written next hold it; the quit
    // does not wait for the send this starts.
    usageAnalytics_->flushNow();
    diagnostics_->handleWillTerminate();
    // Stands after both calls above, so defaults they change are still pending when this writes
    // them.
    userDefaults_->flush();
    // Runs before this method returns, so the caller must be ready for `done` inside its own call.
    done();
}

// A visible onboarding window wins in every phase. Otherwise a program window that is up comes
// forward, and with none up the phase decides: the onboarding is shown while setting up, the
// settings afterwards.
void AppModel::handleReopenRequest() {
    const bool onboardingVisible = onboardingFlow_->isWindowVisible();
    // Empty in two cases, when no provider is installed and when the provider finds no window.
    // Both are treated as "no window is up".
    const auto bringFrontWindowForward = frontWindow_ ? frontWindow_() : std::function<void()>();
    if (appPhase(onboardingCompletedVersion()) == AppPhase::settingUp || onboardingVisible) {
        if (onboardingVisible) {
            onboardingFlow_->present();
            return;
        }
        // Still setting up with the onboarding window closed: another window, such as feedback,
        // may be up, and then control falls through to bring that one forward.
        if (!bringFrontWindowForward) {
            showOnboarding();
            return;
        }
    } else if (!bringFrontWindowForward) {
        openSettings();
        return;
    }
    // A window of the program is up, maybe behind other applications: it comes to the front.
    bringFrontWindowForward();
}

} // namespace tavlo
