/*
 * Turns the desktop entries found on disk into the list of recommended applications that are
 * installed. The directories from applicationDirectories() go to loadRecommendedApplications(),
 * which scans them once into memory, then takes the built-in rows one after another and looks for
 * a usable entry for each. The order of the directories decides which file stands for an id, while
 * the order of the rows decides how equal names are placed. Only the constant row table outlives a
 * call; the scan is repeated each time.
 */
#include "onboarding/recommended_applications.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "foundation/text.h"
#include "onboarding/installed_application_entry.h"

namespace tavlo {

namespace {

using Row = RecommendedApplicationRow;

// The JetBrains tools install "jetbrains-<tool>" entries from their own installer and
// "com.jetbrains.<Tool>" ones from Flatpak; their windows carry the first as WM_CLASS.
Row jetbrains(std::string_view name, std::string_view installerId, std::string_view flatpakId) {
    // The row keeps views, not copies, so the characters must outlive the table; the calls below
    // pass string literals. The installer's id comes first and so wins over the Flatpak one when
    // both are usable.
    return Row{name, {installerId, flatpakId}, {installerId}};
}

// Rows of applications that exist only on another system (Xcode, Nova, BBEdit, Postico, Sequel Ace,
// the RapidAPI client, iTerm) are left out; the desktops' own terminals stand where the system
// terminal stood.
const std::vector<Row> &rows() {
    // Built on the first call and kept until the program ends, which is why a span over it can be
    // handed out. The order of ids inside a row is a preference: with both "code" and "code-oss"
    // usable, the first row yields "code". Ids are compared exactly, so "Alacritty" and
    // "alacritty" are listed separately.
    static const std::vector<Row> table{
        {"Visual Studio Code",
         {"code", "code-oss", "com.visualstudio.code", "code_code", "visual-studio-code"},
         {"Code", "code-oss"}},
        {"Cursor", {"cursor", "co.anysphere.cursor", "cursor_cursor"}, {"Cursor"}},
        {"Windsurf", {"windsurf", "com.exafunction.windsurf"}, {"Windsurf"}},
        {"Zed", {"dev.zed.Zed", "zed", "dev.zed.Zed-Preview"}, {"dev.zed.Zed", "zed"}},
        {"Sublime Text",
         {"sublime_text", "com.sublimetext.three", "sublime-text_subl"},
         {"sublime_text", "Sublime_text"}},
        {"Eclipse", {"eclipse", "org.eclipse.Java", "eclipse_eclipse"}, {"Eclipse"}},
        {"Kiro", {"kiro", "dev.kiro.desktop"}, {"Kiro"}},
        {"Google Antigravity", {"antigravity", "com.google.antigravity"}, {"Antigravity"}},
        jetbrains("IntelliJ IDEA", "jetbrains-idea", "com.jetbrains.IntelliJ-IDEA-Ultimate"),
        {"IntelliJ IDEA Community",
         {"jetbrains-idea-ce", "com.jetbrains.IntelliJ-IDEA-Community",
          "intellij-idea-community_intellij-idea-community"},
         {"jetbrains-idea-ce"}},
        jetbrains("WebStorm", "jetbrains-webstorm", "com.jetbrains.WebStorm"),
        {"PyCharm",
         {"jetbrains-pycharm", "jetbrains-pycharm-ce", "com.jetbrains.PyCharm-Professional",
          "com.jetbrains.PyCharm-Community"},
         {"jetbrains-pycharm", "jetbrains-pycharm-ce"}},
        jetbrains("RubyMine", "jetbrains-rubymine", "com.jetbrains.RubyMine"),
        jetbrains("GoLand", "jetbrains-goland", "com.jetbrains.GoLand"),
        jetbrains("CLion", "jetbrains-clion", "com.jetbrains.CLion"),
        jetbrains("PhpStorm", "jetbrains-phpstorm", "com.jetbrains.PhpStorm"),
        jetbrains("DataGrip", "jetbrains-datagrip", "com.jetbrains.DataGrip"),
        jetbrains("Rider", "jetbrains-rider", "com.jetbrains.Rider"),
        jetbrains("RustRover", "jetbrains-rustrover", "com.jetbrains.RustRover"),
        jetbrains("Aqua", "jetbrains-aqua", "com.jetbrains.Aqua"),
        {"Android Studio",
         {"android-studio", "jetbrains-studio", "com.google.AndroidStudio"},
         {"jetbrains-studio"}},
        jetbrains("DataSpell", "jetbrains-dataspell", "com.jetbrains.DataSpell"),
        {"TablePlus", {"tableplus", "com.tinyapp.TablePlus"}, {"TablePlus"}},
        {"DBeaver",
         {"dbeaver", "dbeaver-ce", "io.dbeaver.DBeaverCommunity", "dbeaver-ce_dbeaver-ce"},
         {"DBeaver"}},
        {"MongoDB Compass", {"mongodb-compass", "com.mongodb.Compass"}, {"MongoDB Compass"}},
        {"Redis Insight",
         {"redisinsight", "redis-insight", "com.redis.RedisInsight"},
         {"Redis Insight", "redisinsight"}},
        {"Postman", {"postman", "com.getpostman.Postman", "postman_postman"}, {"Postman"}},
        {"Insomnia", {"insomnia", "rest.insomnia.Insomnia", "insomnia_insomnia"}, {"Insomnia"}},
        {"Bruno", {"bruno", "com.usebruno.Bruno", "bruno_bruno"}, {"Bruno"}},
        {"HTTPie", {"httpie", "io.httpie.Httpie", "httpie-desktop"}, {"HTTPie"}},
        {"GNOME Terminal", {"org.gnome.Terminal"}, {"Gnome-terminal"}},
        {"Console", {"org.gnome.Console"}, {"kgx"}},
        {"Ptyxis", {"org.gnome.Ptyxis"}, {"org.gnome.Ptyxis"}},
        {"Konsole", {"org.kde.konsole"}, {"konsole"}},
        {"Xfce Terminal", {"xfce4-terminal", "org.xfce.terminal"}, {"Xfce4-terminal"}},
        {"MATE Terminal", {"mate-terminal"}, {"Mate-terminal"}},
        {"Terminator", {"terminator"}, {"Terminator"}},
        {"Tilix", {"com.gexperts.Tilix"}, {"Tilix"}},
        {"XTerm", {"xterm", "debian-xterm", "debian-uxterm"}, {"XTerm", "UXTerm"}},
        {"Ghostty", {"com.mitchellh.ghostty"}, {"com.mitchellh.ghostty"}},
        {"Warp", {"dev.warp.Warp"}, {"dev.warp.Warp"}},
        {"Alacritty", {"Alacritty", "org.alacritty.Alacritty", "alacritty"}, {"Alacritty"}},
        {"kitty", {"kitty"}, {"kitty"}},
        {"WezTerm", {"org.wezfurlong.wezterm"}, {"org.wezfurlong.wezterm"}},
        {"Hyper", {"hyper"}, {"Hyper"}},
    };
    return table;
}

// One desktop file that was read successfully, whether or not it can be used; match() judges that
// later.
struct InstalledEntry {
    std::string id;
    std::filesystem::path path;
    InstalledApplicationEntry entry;
};

// Every desktop-file id once, decided by the first directory that holds it. The id of
// applications/foo/bar.desktop is "foo-bar".
std::vector<InstalledEntry> scan(std::span<const std::filesystem::path> directories) {
    std::map<std::string, bool, std::less<>> seen;
    std::vector<InstalledEntry> found;
    for (const auto &directory : directories) {
        std::error_code error;
        // With an error_code, a missing or unreadable directory is reported through `error`
        // instead of an exception, and the scan goes on with the next directory.
        auto it = std::filesystem::recursive_directory_iterator(
            directory, std::filesystem::directory_options::skip_permission_denied, error);
        if (error) {
            continue;
        }
        // increment(error) stands in for ++, which would throw. A failure ends the walk of this
        // directory only; what it gave so far is kept.
        for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (error) {
                break;
            }
            const auto &path = it->path();
            if (path.extension() != ".desktop") {
                continue;
            }
            // Only the last extension is removed, so org.gnome.Terminal.desktop becomes
            // "org.gnome.Terminal" with its inner dots kept.
            auto relative = path.lexically_relative(directory).replace_extension().string();
            std::replace(relative.begin(), relative.end(), '/', '-');
            // The id is claimed before the file is read or judged usable. An entry marked hidden
            // in the user's directory therefore masks the system-wide one with the same id instead
            // of letting it through.
            if (!seen.emplace(relative, true).second) {
                continue;
            }
            if (auto entry = readInstalledApplicationEntry(path)) {
                found.push_back({relative, path, std::move(*entry)});
            }
        }
    }
    return found;
}

// An entry without TryExec passes that part. The field checks come first, so the lookup is skipped
// for hidden entries and other types.
bool isUsable(const InstalledApplicationEntry &entry, std::string_view searchPath) {
    return !entry.hidden && entry.type == "Application" &&
           (!entry.tryExec || tryExecSucceeds(*entry.tryExec, searchPath));
}

// The row's ids in its own order first, then an entry whose window class is the row's.
const InstalledEntry *match(const Row &row, const std::vector<InstalledEntry> &entries,
                            std::string_view searchPath) {
    // The ids form the outer loop, so the row's preference beats the order of directories: a
    // usable "code" from the last directory wins over "code-oss" from the first. An unusable entry
    // does not end the search.
    for (const auto id : row.desktopFileIds) {
        for (const auto &candidate : entries) {
            if (candidate.id == id && isUsable(candidate.entry, searchPath)) {
                return &candidate;
            }
        }
    }
    // Reached only when none of the row's ids gave a usable entry. Here the first usable entry in
    // scan order wins, and the class must be equal to the letter, case included.
    for (const auto &candidate : entries) {
        if (candidate.entry.startupWMClass &&
            std::find(row.startupWMClasses.begin(), row.startupWMClasses.end(),
                      *candidate.entry.startupWMClass) != row.startupWMClasses.end() &&
            isUsable(candidate.entry, searchPath)) {
            return &candidate;
        }
    }
    return nullptr;
}

// Case-insensitive order in the user's locale; plain lower-case order when no collator is there.
void sortByName(std::vector<DisabledApplication> &applications) {
    // ICU functions do nothing when the status passed in already holds a failure, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // The C locale collates by code point, which would put "kitty" after every capital.
    const auto &locale = icu::Locale::getDefault();
    const bool isPosix = std::string_view(locale.getVariant()) == "POSIX";
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(isPosix ? icu::Locale::getRoot() : locale, status));
    // U_FAILURE is true for errors only; a mere warning that ICU fell back to other locale data
    // leaves the collator in use.
    if (U_FAILURE(status)) {
        collator.reset();
    } else {
        // Secondary strength ignores case but still tells accents apart: "kitty" and "Kitty"
        // compare equal, "e" and "é" do not.
        collator->setStrength(icu::Collator::SECONDARY);
    }
    std::stable_sort(applications.begin(), applications.end(),
                     [&](const DisabledApplication &a, const DisabledApplication &b) {
                         if (!collator) {
                             return toLower(a.displayName) < toLower(b.displayName);
                         }
                         // A fresh status for each comparison, so a failure in one does not carry
                         // over into the rest.
                         UErrorCode compareStatus = U_ZERO_ERROR;
                         return collator->compareUTF8(a.displayName, b.displayName,
                                                      compareStatus) == UCOL_LESS;
                     });
}

} // namespace

std::span<const RecommendedApplicationRow> recommendedApplicationRows() { return rows(); }

// Works on the values passed in and reads no environment itself; null stands for an unset
// variable. The user's directory goes first because scan() lets the earliest directory decide an
// id. Whether a directory exists is not checked here, as scan() skips those it cannot open.
std::vector<std::filesystem::path> applicationDirectories(const char *dataHome,
                                                          const char *dataDirs, const char *home) {
    std::vector<std::filesystem::path> directories;
    // Relative paths in these variables are invalid and ignored.
    if (dataHome != nullptr && dataHome[0] == '/') {
        directories.emplace_back(std::filesystem::path(dataHome) / "applications");
    } else if (home != nullptr && home[0] == '/') {
        // Also reached when `dataHome` is set but relative. If `home` is not absolute either, the
        // result has no directory of the user.
        directories.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    }
    std::string_view dirs =
        dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    while (true) {
        const auto colon = dirs.find(':');
        // Without a colon left, substr() takes the whole rest, so the last folder is handled too.
        // "/opt/share:rel::/usr/share" yields /opt/share/applications and /usr/share/applications;
        // the relative and the empty part are dropped.
        const auto folder = dirs.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            directories.emplace_back(std::filesystem::path(folder) / "applications");
        }
        // Must come before remove_prefix(): npos + 1 wraps to 0, which would remove nothing and
        // repeat the last folder forever.
        if (colon == std::string_view::npos) {
            break;
        }
        dirs.remove_prefix(colon + 1);
    }
    return directories;
}

std::vector<DisabledApplication>
loadRecommendedApplications(std::span<const std::filesystem::path> directories,
                            std::string_view searchPath) {
    // Has to stay unchanged while the rows are matched, because match() returns pointers into this
    // vector.
    const auto entries = scan(directories);
    std::vector<DisabledApplication> applications;
    for (const auto &row : rows()) {
        const auto *found = match(row, entries, searchPath);
        if (found == nullptr) {
            continue;
        }
        // Two rows never list one application twice.
        if (std::any_of(applications.begin(), applications.end(),
                        [&](const DisabledApplication &known) {
                            // `bundleIdentifier` holds the desktop-file id here. A row whose match
                            // is already listed adds nothing, and no second candidate is looked
                            // for.
                            return known.bundleIdentifier == found->id;
                        })) {
            continue;
        }
        applications.push_back(
            {found->id,
             found->entry.name.empty() ? std::string(row.displayName) : found->entry.name,
             found->path.string()});
    }
    // Runs once all rows were taken in list order, since the stable sort keeps that order for
    // equal names.
    sortByName(applications);
    return applications;
}

} // namespace tavlo
