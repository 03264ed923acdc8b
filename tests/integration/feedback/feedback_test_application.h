#pragma once

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace tavlo::test {

// One application for every test of the binary, never destroyed: torn down among the static
// destructors at exit it would crash the finished process.
inline QApplication &feedbackApplication() {
    static int argc = 1;
    static char name[] = "feedback_tests";
    static char *argv[] = {name, nullptr};
    static auto *application = new QApplication(argc, argv);
    return *application;
}

// The window over a plain backdrop, at twice the size so details can be judged.
inline void saveFeedbackScreenshot(QWidget &window, const std::string &name, bool dark) {
    const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR");
    if (folder == nullptr) {
        return;
    }
    QDir().mkpath(QString::fromUtf8(folder));
    constexpr int kMargin = 24;
    QPixmap shot((window.size() + QSize(2 * kMargin, 2 * kMargin)) * 2);
    shot.setDevicePixelRatio(2);
    shot.fill(dark ? QColor(30, 32, 36) : QColor(214, 219, 226));
    {
        QPainter painter(&shot);
        window.render(&painter, QPoint(kMargin, kMargin), QRegion(), QWidget::DrawChildren);
    }
    shot.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) +
              (dark ? "-dark" : "-light") + ".png");
}

} // namespace tavlo::test
