/*
 * Checks that the motion preference follows the desktop: a KDE animation factor of 0 reduces
 * motion at once, and otherwise the GNOME setting decides. Each test redirects the configuration
 * folder and the settings backend through environment variables before it builds a
 * SystemMotionPreference, because the object reads them from then on. The GNOME value arrives
 * later, so tests wait for hasReadGnome() before relying on it.
 */
#include "platform/qt/screens/system_motion_preference.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "integration/picker_window/picker_window_application.h"

namespace tavlo {
namespace {

// In-process settings, so the tests neither read nor change the desktop's.
void useMemorySettings() { qputenv("GSETTINGS_BACKEND", "memory"); }

// The process ids of this process's children, from every thread's list.
std::string childProcesses() {
    std::string children;
    // With an error code, failing to open the directory gives an empty range instead of an
    // exception.
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(task.path() / "children");
        std::string line;
        std::getline(file, line);
        children += line;
    }
    return children;
}

bool hasInterfaceSchema() {
    // g_settings_new() aborts the process when a schema is not installed, so the test looks it up
    // first. The lookup returns a reference that must be released; the default source is only
    // borrowed.
    auto *source = g_settings_schema_source_get_default();
    auto *schema =
        source != nullptr
            ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
            : nullptr;
    if (schema == nullptr) {
        return false;
    }
    g_settings_schema_unref(schema);
    return true;
}

TEST(SystemMotionPreference, ReadsAndFollowsTheGnomeSettingWithoutAChildProcess) {
    test::pickerWindowApplication();
    useMemorySettings();
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // An empty folder hides the user's own kdeglobals, so the GNOME setting alone decides.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    SystemMotionPreference preference;
    int heard = 0;
    const auto connection = preference.observe([&heard](bool) { ++heard; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.hasReadGnome(); }, 5000));
    EXPECT_FALSE(preference.reducesMotion());
    // Checked once the setting has been read, when a helper process used for reading would show
    // up.
    EXPECT_EQ(childProcesses(), "");

    if (hasInterfaceSchema()) {
        auto *settings = g_settings_new("org.gnome.desktop.interface");
        g_settings_set_boolean(settings, "enable-animations", FALSE);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reducesMotion(); }, 5000));
        // One change gives one notification, and the initial read gave none.
        EXPECT_EQ(heard, 1);
        g_settings_reset(settings, "enable-animations");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preference.reducesMotion(); }, 5000));
        g_object_unref(settings);
    }
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(SystemMotionPreference, KdeFactorZeroReducesMotion) {
    test::pickerWindowApplication();
    useMemorySettings();
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        // The inner block closes the file, which flushes it before the preference reads it.
        QFile file(config.path() + "/kdeglobals");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[KDE]\nAnimationDurationFactor=0\n");
    }
    const SystemMotionPreference zero;
    // No waiting here: the KDE factor is known as soon as the object is built.
    EXPECT_TRUE(zero.reducesMotion());
    {
        QFile file(config.path() + "/kdeglobals");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[KDE]\nAnimationDurationFactor=0.5\n");
    }
    // A second object is built so that the rewritten file is read from the start.
    const SystemMotionPreference half;
    // A factor other than 0 leaves the answer to the GNOME setting, which animates here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return half.hasReadGnome(); }, 5000));
    EXPECT_FALSE(half.reducesMotion());
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tavlo
