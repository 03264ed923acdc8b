/*
 * Shows the stored excluded applications as an editable list and passes additions and removals on
 * to the store. Files from the chooser and files dropped on the list both end in addApplications,
 * and the remove button and the Delete and Backspace keys all end in removeSelectedApplications.
 * Neither edits the rows directly: the store notifies its observer, and showApplications rebuilds
 * them from the stored value. Complaints about additions are gathered in a single message box.
 */
#include "settings/view/exclusions_settings_view.h"

#include <set>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "personal/disabled_application_store.h"
#include "settings/view/settings_text.h"
#include "ui_kit/view/application_icon_cache.h"
#include "ui_kit/view/settings_editable_list.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"

namespace tavlo {

namespace {

// Where the desktop keeps its installed applications' entries.
const QString kApplicationsFolder = QStringLiteral("/usr/share/applications");

// An application's row: its icon (decorative) and its stored name, 10 pixels apart.
QWidget *makeRow(const DisabledApplication &application) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *icon = new QLabel(row);
    const auto side = ExclusionsSettingsView::kIconSide;
    // An application stored without a path is looked up by its identifier alone.
    const auto path =
        application.bundlePath ? std::optional(qText(*application.bundlePath)) : std::nullopt;
    icon->setPixmap(ApplicationIconCache::icon(qText(application.bundleIdentifier), path, side)
                        .pixmap(side, side));
    // QIcon may return a pixmap smaller than asked for; the fixed size keeps the names aligned
    // from row to row.
    icon->setFixedSize(side, side);
    icon->setAccessibleName(QString());
    layout->addWidget(icon);
    auto *name = new QLabel(qText(application.displayName), row);
    // Without this, QLabel would guess the format, and a name containing markup could be rendered
    // as rich text.
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name, 1);
    return row;
}

} // namespace

// exclusion_ reads dependencies_.self, the member and not the moved-from parameter. Members are
// initialised in declaration order, so dependencies_ must stay declared before exclusion_.
ExclusionsSettingsView::ExclusionsSettingsView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), exclusion_(dependencies_.self) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *pane = new SettingsPane(dependencies_.mainQueue);
    outer->addWidget(makeScrollingSettingsPane(pane, this));

    auto *section = new SettingsSection(std::nullopt);
    auto *group = new SettingsGroup(section);
    group->addRow(
        new SettingsRow({QStringLiteral("Excluded apps"),
                         QStringLiteral("Tavlo won\u2019t appear while you type in the apps below"),
                         std::nullopt, TooltipPosition::topCenter, SettingsRowLayout::inlineLayout},
                        nullptr, group));

    SettingsEditableList::Configuration configuration;
    configuration.emptyLabel = QStringLiteral("No App Exclusions");
    configuration.listLabel = QStringLiteral("Excluded apps");
    configuration.addLabel = QStringLiteral("Add application");
    configuration.removeLabel = QStringLiteral("Remove selected applications");
    configuration.addHelp = QStringLiteral("Choose an app, or drag one onto the list.");
    configuration.showsEveryRow = true;
    list_ = new SettingsEditableList(configuration, group);
    list_->setOnAdd([this] { chooseApplications(); });
    list_->setOnRemove([this] { removeSelectedApplications(); });
    // The first callback judges a single path; the second receives the whole drop and can still
    // end in an error message from addApplications.
    list_->setFileDrop(SettingsEditableList::FileDrop{
        [](const QString &path) {
            return ApplicationExclusion::mayAccept({std::filesystem::path(path.toStdString())});
        },
        [this](const QStringList &paths) {
            std::vector<std::filesystem::path> files;
            for (const auto &path : paths) {
                files.emplace_back(path.toStdString());
            }
            addApplications(files);
        }});
    // Key presses go to the focused list view first, which may consume them, so they have to be
    // caught before it sees them.
    list_->listView()->installEventFilter(this);
    group->addRow(list_);
    section->addWidget(group);
    pane->addSection(section);

    storeConnection_ = dependencies_.store.applications().observe(
        [this](const std::vector<DisabledApplication> &) { showApplications(); });
    showApplications();
}

void ExclusionsSettingsView::chooseApplications() {
    // A supplied chooser replaces the dialog entirely and answers at once; an empty answer changes
    // nothing.
    if (dependencies_.chooseFiles) {
        const auto files = dependencies_.chooseFiles(this);
        if (!files.empty()) {
            addApplications(files);
        }
        return;
    }
    // A second request while the dialog is up brings it forward instead of stacking another.
    if (fileDialog_) {
        fileDialog_->raise();
        return;
    }
    // Window-modal and answered through a signal: a nested event loop here would outlive this
    // pane when the window swaps panes while the dialog is up.
    auto *dialog = new QFileDialog(this, QStringLiteral("Choose Applications"), kApplicationsFolder,
                                   QStringLiteral("Applications (*.desktop)"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Cancelling does not emit filesSelected, so nothing is added then. With this as the context
    // object, the connection ends together with the pane.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &chosen) {
        std::vector<std::filesystem::path> files;
        for (const auto &file : chosen) {
            files.emplace_back(file.toStdString());
        }
        if (!files.empty()) {
            addApplications(files);
        }
    });
    fileDialog_ = dialog;
    dialog->open();
}

void ExclusionsSettingsView::addApplications(const std::vector<std::filesystem::path> &files) {
    // The store is changed inside this call. An empty message means there is nothing to report.
    const auto message = exclusion_.addApplications(files, dependencies_.store);
    if (message.empty()) {
        return;
    }
    errorMessage_ = qText(message);
    showError();
}

// The row ids are the bundle identifiers set in showApplications, which is why they can go
// straight back to the store. They are copied before remove, so rows rebuilt during that call
// cannot disturb the set.
void ExclusionsSettingsView::removeSelectedApplications() {
    std::set<std::string> selected;
    for (const auto &id : list_->selection()) {
        selected.insert(id.toStdString());
    }
    dependencies_.store.remove(selected);
    // Clears the ids just removed, so the next key press does not send them again.
    list_->setSelection({});
}

void ExclusionsSettingsView::showApplications() {
    const auto &applications = dependencies_.store.applications().value();
    std::vector<SettingsEditableList::Row> rows;
    for (const auto &application : applications) {
        // The row factory captures its own copy of the application, because the loop variable
        // refers into the store's list, which may have changed by the time the row is made.
        rows.push_back({qText(application.bundleIdentifier),
                        [application] { return makeRow(application); },
                        qText(application.displayName),
                        {}});
    }
    list_->setRows(std::move(rows));
    const auto count = applications.size();
    // Only a count of one takes the singular: 0 gives "0 apps", 1 gives "1 app" and 2 gives "2
    // apps".
    list_->setCountLabel(count == 1 ? QStringLiteral("1 app")
                                    : QStringLiteral("%1 apps").arg(count));
}

void ExclusionsSettingsView::showError() {
    // A further failure while the box is open replaces its text, so boxes do not pile up.
    if (alert_) {
        alert_->setText(errorMessage_.value_or(QString()));
        return;
    }
    alert_ = new QMessageBox(QMessageBox::Warning,
                             QStringLiteral("Some applications could not be added"),
                             errorMessage_.value_or(QString()), QMessageBox::Ok, this);
    alert_->setTextFormat(Qt::PlainText);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // The message lives as long as the box that shows it.
    connect(alert_, &QMessageBox::finished, this, [this] { errorMessage_.reset(); });
    alert_->open();
}

// Catches the keys when focus is in the pane but outside the list view, provided the focused
// widget lets them through.
void ExclusionsSettingsView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        removeSelectedApplications();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ExclusionsSettingsView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == list_->listView() && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            removeSelectedApplications();
            // Returning true stops the event here, so the list view does not act on it and it does
            // not travel on to keyPressEvent for a second removal.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavlo
