#include "platform/qt/screens/system_motion_preference.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "integration/picker_window/picker_window_application.h"

namespace tavlo {
namespace {

TEST(SystemMotionPreference, ReadsGnomeValues) {
    EXPECT_TRUE(SystemMotionPreference::gnomeValueReducesMotion("false\n"));
    EXPECT_TRUE(SystemMotionPreference::gnomeValueReducesMotion(" 'false' "));
    EXPECT_FALSE(SystemMotionPreference::gnomeValueReducesMotion("true"));
    EXPECT_FALSE(SystemMotionPreference::gnomeValueReducesMotion(""));
}

TEST(SystemMotionPreference, KdeFactorZeroReducesMotion) {
    test::pickerWindowApplication();
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        QFile file(config.path() + "/kdeglobals");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[KDE]\nAnimationDurationFactor=0\n");
    }
    const SystemMotionPreference zero;
    EXPECT_TRUE(zero.reducesMotion());
    {
        QFile file(config.path() + "/kdeglobals");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[KDE]\nAnimationDurationFactor=0.5\n");
    }
    const SystemMotionPreference half;
    // A factor other than 0 leaves the answer to the GNOME setting alone.
    QFile::remove(config.path() + "/kdeglobals");
    const SystemMotionPreference gnomeOnly;
    EXPECT_EQ(half.reducesMotion(), gnomeOnly.reducesMotion());
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tavlo
