#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "foundation/signal.h"
#include "settings/application_exclusion.h"

class QLabel;
class QListWidget;

class QPushButton;

namespace tavlo {

class DisabledApplicationStore;
class MainQueue;
class SettingsEditableList;

// The Exclusions pane: the applications in which the trigger never opens the picker, live from
// the store, in the kit's editable list. "+" opens a file dialog on the installed applications;
// .desktop files dropped on the list are added the same way (read, never run; see
// `ApplicationExclusion`). Refused files are named together in one alert per addition. "−" and the
// Delete key remove the selected rows. Main thread.
class ExclusionsSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSide = 24;
    // Asks the user for desktop entries; an empty answer changes nothing.
    using FileChooser = std::function<std::vector<std::filesystem::path>(QWidget *parent)>;

    struct Dependencies {
        DisabledApplicationStore &store;
        MainQueue &mainQueue;
        ApplicationExclusion::Identity self;
        // Absent: the desktop's file dialog, opened without blocking.
        FileChooser chooseFiles;
    };

    explicit ExclusionsSettingsView(Dependencies dependencies, QWidget *parent = nullptr);

    void chooseApplications();
    void addApplications(const std::vector<std::filesystem::path> &files);
    void removeSelectedApplications();

    [[nodiscard]] SettingsEditableList *list() const { return list_; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return errorMessage_; }
    // The refusal alert while it is shown.
    [[nodiscard]] QMessageBox *alert() const { return alert_; }
    // The file dialog while it is shown.
    [[nodiscard]] QFileDialog *fileDialog() const { return fileDialog_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showApplications();
    void showError();

    Dependencies dependencies_;
    ApplicationExclusion exclusion_;
    SettingsEditableList *list_ = nullptr;
    std::optional<QString> errorMessage_;
    QPointer<QMessageBox> alert_;
    QPointer<QFileDialog> fileDialog_;
    Connection storeConnection_;
};

} // namespace tavlo
