/*
 * Checks which source an application icon comes from and when a cached one is reused. Each desktop
 * file made here has an icon of one solid colour, so a single pixel tells which file was used. The
 * cache is reached through static functions, so its entries, made count and locator outlive a test
 * within one process. For that reason the tests use different identifiers, compare counts with a
 * starting value and install their own locator first.
 */
#include "ui_kit/view/application_icon_cache.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "integration/ui_kit/ui_kit_fixture.h"
#include "support/temporary_folder.h"

namespace tavlo {
namespace {

// A .desktop file whose icon is a solid square of `colour`, in `folder`.
QString desktopFileWithIcon(const TemporaryFolder &folder, const QString &name,
                            QColor colour) {
    const auto base = QString::fromStdString(folder.path().string()) + "/" + name;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(base + ".png"));
    // Closed by its destructor on return, so the text is on disk before the caller uses the path.
    QFile file(base + ".desktop");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Icon holds a full path, so the lookup does not depend on an installed icon theme.
    file.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/false\nIcon=" +
                base + ".png\n")
                   .toUtf8());
    return base + ".desktop";
}

QColor centreColour(const QIcon &icon) {
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

TEST(ApplicationIconCache, FirstRequestDecidesTheSourceAndEachSideIsItsOwnEntry) {
    test::kitApplication();
    TemporaryFolder folder("icons");
    const auto red = desktopFileWithIcon(folder, "red", Qt::red);
    const auto blue = desktopFileWithIcon(folder, "blue", Qt::blue);
    // With a locator that finds nothing, red can only come from the path passed in.
    ApplicationIconCache::setDesktopFileLocator([](const QString &) { return std::nullopt; });
    const auto madeBefore = ApplicationIconCache::madeCount();

    const auto first = ApplicationIconCache::icon("org.example.Paint", red, 24);
    EXPECT_EQ(centreColour(first), QColor(Qt::red));
    // Another path for the same key is never looked at.
    const auto again = ApplicationIconCache::icon("org.example.Paint", blue, 24);
    // Equal cache keys mean the same icon was handed back, not merely one that looks alike.
    EXPECT_EQ(again.cacheKey(), first.cacheKey());
    EXPECT_EQ(ApplicationIconCache::madeCount(), madeBefore + 1);
    (void)ApplicationIconCache::icon("org.example.Paint", red, 58);
    // The side is part of the key: two requests at 24 made one icon, and 58 makes the second.
    EXPECT_EQ(ApplicationIconCache::madeCount(), madeBefore + 2);
}

TEST(ApplicationIconCache, MissingPathFallsBackToTheInstalledEntryThenTheGenericIcon) {
    test::kitApplication();
    TemporaryFolder folder("icons-fallback");
    const auto green = desktopFileWithIcon(folder, "green", Qt::green);
    // Captures the path by value because the locator stays installed after this test has returned.
    ApplicationIconCache::setDesktopFileLocator([green](const QString &id) -> std::optional<QString> {
        if (id == "org.example.Green") {
            return green;
        }
        return std::nullopt;
    });
    const auto gone = QString::fromStdString(folder.path().string()) + "/gone.desktop";
    EXPECT_EQ(centreColour(ApplicationIconCache::icon("org.example.Green", gone, 28)),
              QColor(Qt::green));
    // Side 30 instead of 28 gives a new key, so this answer cannot come from the entry made just
    // above.
    EXPECT_EQ(centreColour(ApplicationIconCache::icon("org.example.Green", std::nullopt, 30)),
              QColor(Qt::green));
    const auto unknown = ApplicationIconCache::icon("org.example.Unknown", std::nullopt, 24);
    EXPECT_NE(centreColour(unknown), QColor(Qt::green));
    // The generic icon stays cached under the identifier.
    ApplicationIconCache::setDesktopFileLocator(
        [green](const QString &) -> std::optional<QString> { return green; });
    EXPECT_EQ(ApplicationIconCache::icon("org.example.Unknown", std::nullopt, 24).cacheKey(),
              unknown.cacheKey());
}

} // namespace
} // namespace tavlo
