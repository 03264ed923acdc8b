#pragma once

#include <QApplication>

namespace tavlo::test {

// The one application object of the picker window tests. It is never destroyed: destroying it among
// the exit handlers races the test library's own static input devices and crashes after the last
// test.
inline QApplication &pickerWindowApplication() {
    static int argc = 1;
    static char name[] = "picker_window_tests";
    static char *argv[] = {name, nullptr};
    static auto *application = new QApplication(argc, argv);
    return *application;
}

} // namespace tavlo::test
