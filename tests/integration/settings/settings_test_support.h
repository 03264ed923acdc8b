#pragma once

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace tavlo::test {

// The one application object of the settings tests; never destroyed (destroying it among the exit
// handlers races the test library's static input devices).
inline QApplication &settingsApplication() {
    static int argc = 1;
    static char name[] = "settings_tests";
    static char *argv[] = {name, nullptr};
    static auto *application = new QApplication(argc, argv);
    return *application;
}

// Writes the window, at twice its size, to the build's screenshot folder for a person to judge.
// The window is made taller first, so that the whole pane shows.
inline void saveSettingsScreenshot(QWidget &window, const std::string &name, bool dark,
                                   int height = 1000) {
    const char *folder = std::getenv("TAVLO_SCREENSHOT_DIR");
    if (folder == nullptr) {
        return;
    }
    QDir().mkpath(folder);
    const auto size = window.size();
    window.resize(size.width(), height);
    // Nested layouts settle over several turns of the event loop.
    QTest::qWait(50);
    QPixmap shot(window.size() * 2);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::transparent);
    {
        QPainter painter(&shot);
        window.render(&painter, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    shot.save(QString::fromStdString(std::string(folder) + "/settings-" + name +
                                     (dark ? "-dark" : "-light") + ".png"));
    window.resize(size);
    QApplication::processEvents();
}

// The names and descriptions a screen reader reads for the rows of a list view, through the
// accessibility interface the toolkit gives it.
struct AccessibleRow {
    std::string name;
    std::string description;
    friend bool operator==(const AccessibleRow &, const AccessibleRow &) = default;
    friend std::ostream &operator<<(std::ostream &out, const AccessibleRow &row) {
        return out << '"' << row.name << "\" / \"" << row.description << '"';
    }
};
inline std::vector<AccessibleRow> accessibleRows(QAbstractItemView *view) {
    std::vector<AccessibleRow> rows;
    auto *list = QAccessible::queryAccessibleInterface(view);
    if (list == nullptr || list->tableInterface() == nullptr) {
        return rows;
    }
    auto *table = list->tableInterface();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (auto *cell = table->cellAt(row, 0)) {
            rows.push_back({cell->text(QAccessible::Name).toStdString(),
                            cell->text(QAccessible::Description).toStdString()});
        }
    }
    return rows;
}

} // namespace tavlo::test
