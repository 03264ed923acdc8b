/*
 * Works out which desktop entry and which identifier belong to a window, and reads the entry texts
 * and file names such lookups rest on. Both lookups try the GTK application id, the KDE desktop
 * file and the window class in that order, skipping blank ones. They differ on a miss: the entry
 * lookup goes on to the next fact, while the identifier is the first stated id even when no entry
 * carries it.
 */
#include "accessibility/application_identity.h"

#include "foundation/desktop_entry_text.h"

namespace tavlo {

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> nonEmpty(const std::optional<std::string> &text) {
    if (!text) {
        return std::nullopt;
    }
    const auto value = trimmed(*text);
    if (value.empty()) {
        return std::nullopt;
    }
    return std::string(value);
}

// A desktop-file id as windows name it may carry the ".desktop" suffix.
std::string withoutDesktopSuffix(std::string id) {
    // A text that is just ".desktop" stays as it is, since cutting it would leave an empty id;
    // "org.kde.kate.desktop" becomes "org.kde.kate".
    if (id.size() > kDesktopSuffix.size() && id.ends_with(kDesktopSuffix)) {
        id.resize(id.size() - kDesktopSuffix.size());
    }
    return id;
}

} // namespace

// The result points into `entries` and is valid only as long as the caller's storage. Where
// several entries fit the same fact, the first in the span wins.
const DesktopEntry *matchingDesktopEntry(const ApplicationWindowFacts &facts,
                                         std::span<const DesktopEntry> entries) {
    for (const auto &named : {nonEmpty(facts.gtkApplicationId), nonEmpty(facts.kdeDesktopFile)}) {
        if (!named) {
            continue;
        }
        const auto id = withoutDesktopSuffix(*named);
        for (const auto &entry : entries) {
            if (entry.id == id) {
                return &entry;
            }
        }
    }
    if (const auto windowClass = nonEmpty(facts.wmClassClass)) {
        for (const auto &entry : entries) {
            // The class is known to be set here, so an entry that declares none cannot match.
            if (entry.startupWMClass == windowClass) {
                return &entry;
            }
        }
    }
    return nullptr;
}

std::optional<std::string> bundleIdentifier(const ApplicationWindowFacts &facts,
                                            std::span<const DesktopEntry> entries) {
    if (const auto id = nonEmpty(facts.gtkApplicationId)) {
        return withoutDesktopSuffix(*id);
    }
    if (const auto id = nonEmpty(facts.kdeDesktopFile)) {
        return withoutDesktopSuffix(*id);
    }
    const auto windowClass = nonEmpty(facts.wmClassClass);
    if (windowClass) {
        for (const auto &entry : entries) {
            if (entry.startupWMClass == windowClass) {
                return entry.id;
            }
        }
    }
    // When no entry claims the class, the class itself serves as the identifier; it is none when
    // the window told nothing usable.
    return windowClass;
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              std::string path) {
    DesktopEntry entry{std::move(id), std::move(path), std::nullopt, std::nullopt};
    const bool sawMainGroup =
        forEachDesktopEntryValue(text, [&](std::string_view key, std::string_view value) {
            // Localised keys ("Name[de]") are not the display name the identity needs.
            if (key == "Name" && !entry.name) {
                // The first value of a key stands; later repeats are passed over.
                entry.name = std::string(value);
            } else if (key == "StartupWMClass" && !entry.startupWMClass) {
                entry.startupWMClass = std::string(value);
            }
        });
    // Only a missing main group refuses the text: an entry without a name or window class is still
    // returned, with those fields empty.
    if (!sawMainGroup) {
        return std::nullopt;
    }
    return entry;
}

std::optional<std::string> desktopEntryValue(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    forEachDesktopEntryValue(text, [&](std::string_view name, std::string_view value) {
        if (name == key && !found) {
            found = std::string(value);
        }
    });
    return found;
}

std::optional<std::string> desktopFileId(std::string_view relativePath) {
    // A file called just ".desktop" is refused too, as nothing would be left for the id.
    if (relativePath.size() <= kDesktopSuffix.size() || !relativePath.ends_with(kDesktopSuffix)) {
        return std::nullopt;
    }
    std::string id(relativePath.substr(0, relativePath.size() - kDesktopSuffix.size()));
    // Subfolders become part of the id: "kde/kate.desktop" gives "kde-kate".
    for (auto &c : id) {
        if (c == '/') {
            c = '-';
        }
    }
    return id;
}

} // namespace tavlo
