// The tray icon as panels show it: the program's icon, plain and with the update dot, on a light and
// a dark panel. Writes build/screenshots/tray-icon-light.png and tray-icon-dark.png.
#include "app/view/tray_menu.h"

#include <filesystem>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace tavlo {
namespace {

class TrayIconViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tray_icon_view_test";
        static char *argv[] = {name, nullptr};
        static QApplication application(argc, argv);
    }
};

QImage panel(const QIcon &plain, const QIcon &dotted, QColor background) {
    constexpr int kCell = 64;
    QImage image(kCell * 4, kCell, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    // At the size trays use and at full size.
    plain.paint(&painter, QRect(21, 21, 22, 22));
    dotted.paint(&painter, QRect(kCell + 21, 21, 22, 22));
    plain.paint(&painter, QRect(2 * kCell, 0, kCell, kCell));
    dotted.paint(&painter, QRect(3 * kCell, 0, kCell, kCell));
    return image;
}

TEST_F(TrayIconViewTest, IconReadsOnLightAndDarkPanelsAndCarriesTheUpdateDot) {
    const QIcon plain(QStringLiteral(TAVLO_ICON_FILE));
    ASSERT_FALSE(plain.pixmap(64, 64).isNull()) << "the SVG icon engine is missing";
    const auto dotted = TrayMenu::iconWithUpdateDot(plain);
    const auto dot = QApplication::palette().color(QPalette::Highlight);
    const std::filesystem::path folder(TAVLO_SCREENSHOTS);
    std::filesystem::create_directories(folder);
    for (const auto &[name, background] :
         {std::pair{"light", QColor(0xf0, 0xf0, 0xf0)}, std::pair{"dark", QColor(0x2b, 0x2b, 0x2b)}}) {
        const auto image = panel(plain, dotted, background);
        ASSERT_TRUE(image.save(QString::fromStdString((folder / (std::string("tray-icon-") + name + ".png")).string())));
        // The dot's centre in the full-size dotted icon, and the same place without the dot.
        EXPECT_EQ(image.pixelColor(3 * 64 + 54, 54).rgb(), dot.rgb()) << name;
        EXPECT_NE(image.pixelColor(2 * 64 + 54, 54).rgb(), dot.rgb()) << name;
        // The face's rim differs from the panel on both.
        EXPECT_NE(image.pixelColor(2 * 64 + 32, 32).rgb(), background.rgb()) << name;
    }
}

} // namespace
} // namespace tavlo
