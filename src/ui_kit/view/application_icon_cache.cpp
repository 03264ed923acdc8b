/*
 * Answers icon requests from a table and, on a miss, tries the given desktop file, then the one
 * the locator finds, then a generic theme icon. The table, the miss counter and the locator are
 * function-local statics, made at first use and shared by all callers without a lock.
 */
#include "ui_kit/view/application_icon_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include "accessibility/application_identity.h"

namespace tavlo::ApplicationIconCache {

namespace {

constexpr qint64 kMaxDesktopFileBytes = 64 * 1024;
const QString kGenericApplicationIcon = QStringLiteral("application-x-executable");

// One application asked for at sides 16 and 32 takes two entries.
struct Key {
    QString bundleIdentifier;
    qreal side;
    bool operator==(const Key &other) const {
        return bundleIdentifier == other.bundleIdentifier && side == other.side;
    }
};

// QHash finds this through argument-dependent lookup, so it has to stay in the namespace of the
// key type.
size_t qHash(const Key &key, size_t seed = 0) {
    // 0 and -0 hash alike: the side is compared, not its bits.
    return ::qHash(key.bundleIdentifier, seed) ^ ::qHash(key.side == 0 ? 0.0 : key.side, seed);
}

QHash<Key, QIcon> &table() {
    static QHash<Key, QIcon> icons;
    return icons;
}

int &made() {
    static int count = 0;
    return count;
}

std::function<std::optional<QString>(const QString &)> &locator() {
    static std::function<std::optional<QString>(const QString &)> locate =
        [](const QString &identifier) -> std::optional<QString> {
        const auto path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                 identifier + QStringLiteral(".desktop"));
        // An empty path is how the lookup reports that no such file was found.
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    };
    return locate;
}

// The icon a .desktop file names: a theme name or an absolute image path.
std::optional<QIcon> iconOfDesktopFile(const QString &path) {
    const QFileInfo info(path);
    // The limit is 65536 bytes, and a file of exactly that size still passes.
    if (!info.isFile() || info.size() > kMaxDesktopFileBytes || !path.endsWith(".desktop")) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The limit applies again here in case the file grew after its size was checked.
    const auto text = file.read(kMaxDesktopFileBytes).toStdString();
    const auto name = desktopEntryValue(text, "Icon");
    if (!name || name->empty()) {
        return std::nullopt;
    }
    const auto iconName = QString::fromStdString(*name);
    if (QFileInfo(iconName).isAbsolute()) {
        QIcon icon(iconName);
        return icon.isNull() ? std::nullopt : std::optional(icon);
    }
    // A name the theme lacks counts as no icon, so the caller can move on to its next source.
    if (!QIcon::hasThemeIcon(iconName)) {
        return std::nullopt;
    }
    return QIcon::fromTheme(iconName);
}

QIcon genericIcon() {
    auto icon = QIcon::fromTheme(kGenericApplicationIcon);
    if (icon.isNull()) {
        // Tried when the theme lacks the first name; the result is null if it lacks both.
        icon = QIcon::fromTheme(QStringLiteral("application-default-icon"));
    }
    return icon;
}

} // namespace

QIcon icon(const QString &bundleIdentifier, const std::optional<QString> &bundlePath, qreal side) {
    const Key key{bundleIdentifier, side};
    auto &icons = table();
    if (const auto found = icons.constFind(key); found != icons.constEnd()) {
        return *found;
    }
    std::optional<QIcon> source;
    if (bundlePath && QFileInfo::exists(*bundlePath)) {
        source = iconOfDesktopFile(*bundlePath);
    }
    // Also reached when the given file exists but yields no usable icon.
    if (!source) {
        if (const auto installed = locator()(bundleIdentifier)) {
            source = iconOfDesktopFile(*installed);
        }
    }
    auto made_ = source.value_or(genericIcon());
    // Counts misses, not requests: asking twice for one key adds 1.
    ++made();
    icons.insert(key, made_);
    return made_;
}

// The function must be callable, as a miss calls it unchecked. Icons already in the table are not
// looked up again.
void setDesktopFileLocator(std::function<std::optional<QString>(const QString &)> locate) {
    locator() = std::move(locate);
}

int madeCount() { return made(); }

} // namespace tavlo::ApplicationIconCache
