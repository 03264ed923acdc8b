#pragma once

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tavlo::test {

// One application for every test of the binary, never destroyed: torn down among the static
// destructors at exit it would crash the finished process.
inline QApplication &kitApplication() {
    static int argc = 1;
    static char name[] = "ui_kit_tests";
    static char *argv[] = {name, nullptr};
    static auto *application = new QApplication(argc, argv);
    return *application;
}

// The palette the theme controller gives a light or dark window.
inline void applyKitScheme(QWidget &widget, bool dark) {
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(33, 39, 49));
        palette.setColor(QPalette::WindowText, QColor(236, 236, 236));
        palette.setColor(QPalette::Base, QColor(28, 28, 30));
        palette.setColor(QPalette::Text, QColor(236, 236, 236));
        palette.setColor(QPalette::Button, QColor(52, 58, 68));
        palette.setColor(QPalette::ButtonText, QColor(236, 236, 236));
        palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 90));
    } else {
        palette.setColor(QPalette::Window, QColor(240, 240, 242));
        palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
        palette.setColor(QPalette::Base, QColor(255, 255, 255));
        palette.setColor(QPalette::Text, QColor(20, 20, 20));
    }
    palette.setColor(QPalette::Highlight, QColor(10, 122, 255));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

inline void saveKitScreenshot(QWidget &widget, const std::string &name) {
    const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR");
    if (!folder) {
        return;
    }
    QDir().mkpath(QString::fromUtf8(folder));
    const auto path = QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

} // namespace tavlo::test
