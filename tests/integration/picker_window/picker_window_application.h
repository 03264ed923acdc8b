#pragma once

#include <QApplication>

namespace tavlo::test {

// The one application object of the picker window tests.
inline QApplication &pickerWindowApplication() {
    static int argc = 1;
    static char name[] = "picker_window_tests";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

} // namespace tavlo::test
