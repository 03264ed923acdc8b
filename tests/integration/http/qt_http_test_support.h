#pragma once

#include <chrono>

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

namespace tavlo {

// One Qt application for the test program, and an event pump with a deadline.
class QtEventLoopTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tavlo_http_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    template <class Predicate>
    bool processEventsUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds{10}) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
};

} // namespace tavlo
