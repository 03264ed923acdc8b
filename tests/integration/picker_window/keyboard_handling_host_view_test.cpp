#include "picker_ui/view/keyboard_handling_host_view.h"

#include <QKeyEvent>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "integration/picker_window/picker_window_application.h"

namespace tavlo {
namespace {

// Records the keys that get past the host.
class KeyRecorder : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        ++keys;
        event->accept();
    }
};

TEST(KeyboardHandlingHostView, OffersKeysToItsHandlerFirst) {
    test::pickerWindowApplication();
    auto parent = std::make_unique<KeyRecorder>();
    auto *host = new KeyboardHandlingHostView(parent.get());
    EXPECT_EQ(host->focusPolicy(), Qt::NoFocus);

    // Without a handler a key goes on as usual.
    QTest::keyClick(host, Qt::Key_A);
    EXPECT_EQ(parent->keys, 1);

    int offered = 0;
    host->setOnKeyEvent([&](QKeyEvent *event) {
        ++offered;
        return event->key() == Qt::Key_Down;
    });
    QTest::keyClick(host, Qt::Key_Down); // handled: ends at the host
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(parent->keys, 1);
    QTest::keyClick(host, Qt::Key_B); // declined: the content receives it
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(parent->keys, 2);
}

} // namespace
} // namespace tavlo
