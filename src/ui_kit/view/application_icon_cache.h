#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

namespace tavlo {

// The icon of another application at a square side, kept for the life of the process: list rows
// ask on every redraw, and only a miss looks at the disk. The key is the identifier (the
// desktop-file id) and the side; the path is not part of it, so the first request decides where
// an icon came from. A miss takes the icon named by the .desktop file at `bundlePath` when that
// file exists, else by the installed .desktop file of the identifier, else the generic
// application icon (cached under the identifier for good). .desktop files are read as text,
// never run, regular files of at most 64 KiB only. Icons are drawn at paint time, not
// rasterised here. Main thread.
namespace ApplicationIconCache {

// The same key always gives an equal icon (sharing its data).
[[nodiscard]] QIcon icon(const QString &bundleIdentifier, const std::optional<QString> &bundlePath,
                         qreal side);
// Where the installed .desktop file of an identifier lies; the default searches the desktop's
// application folders. Tests and the composition root may replace it.
void setDesktopFileLocator(std::function<std::optional<QString>(const QString &)> locator);
// How many icons were made so far (misses).
[[nodiscard]] int madeCount();

} // namespace ApplicationIconCache

} // namespace tavlo
