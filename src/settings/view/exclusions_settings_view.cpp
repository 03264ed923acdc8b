#include "settings/view/exclusions_settings_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

#include "personal/disabled_application_store.h"
#include "settings/view/settings_text.h"
#include "ui_kit/view/settings_group.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_pane.h"
#include "ui_kit/view/settings_row.h"
#include "ui_kit/view/settings_section.h"

namespace tavlo {

namespace {

constexpr int kBundleIdentifierRole = Qt::UserRole + 1;
// Where the desktop keeps its installed applications' entries.
const QString kApplicationsFolder = QStringLiteral("/usr/share/applications");

std::vector<std::filesystem::path> chooseWithDialog(QWidget *parent) {
    const auto chosen = QFileDialog::getOpenFileNames(
        parent, QStringLiteral("Choose Applications"), kApplicationsFolder,
        QStringLiteral("Applications (*.desktop)"));
    std::vector<std::filesystem::path> files;
    for (const auto &file : chosen) {
        files.emplace_back(file.toStdString());
    }
    return files;
}

std::vector<std::filesystem::path> localFiles(const QMimeData *data) {
    std::vector<std::filesystem::path> files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const auto &url : data->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

// The icon the desktop's theme has for the application, else a generic one.
QIcon applicationIcon(const DisabledApplication &application) {
    const auto named = QIcon::fromTheme(qText(application.bundleIdentifier));
    if (!named.isNull()) {
        return named;
    }
    const auto generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (!generic.isNull()) {
        return generic;
    }
    QPixmap drawn(ExclusionsSettingsView::kIconSide * 2, ExclusionsSettingsView::kIconSide * 2);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(142, 142, 147));
    painter.drawRoundedRect(QRectF(4, 4, 40, 40), 10, 10);
    painter.setPen(Qt::white);
    auto font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(4, 4, 40, 40), Qt::AlignCenter,
                     qText(application.displayName).left(1).toUpper());
    return QIcon(drawn);
}

QPushButton *barButton(const QString &symbol, const QString &name, QWidget *parent) {
    auto *button = new QPushButton(symbol, parent);
    button->setAccessibleName(name);
    button->setFlat(true);
    button->setFixedSize(28, 24);
    return button;
}

} // namespace

ExclusionsSettingsView::ExclusionsSettingsView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), exclusion_(dependencies_.self) {
    if (!dependencies_.chooseFiles) {
        dependencies_.chooseFiles = &chooseWithDialog;
    }
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *pane = new SettingsPane(dependencies_.mainQueue);
    outer->addWidget(makeScrollingSettingsPane(pane, this));

    auto *section = new SettingsSection(std::nullopt);
    auto *group = new SettingsGroup(section);
    group->addRow(new SettingsRow(
        {QStringLiteral("Excluded apps"),
         QStringLiteral("Tavlo won\u2019t appear while you type in the apps below"), std::nullopt,
         TooltipPosition::topCenter, SettingsRowLayout::inlineLayout},
        nullptr, group));

    auto *listArea = new QWidget(group);
    auto *listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(kListInset, 0, kListInset, kListInset);
    listLayout->setSpacing(6);
    list_ = new QListWidget(listArea);
    list_->setAccessibleName(QStringLiteral("Excluded apps"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(kIconSide, kIconSide));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSpacing(0);
    list_->setAcceptDrops(false);
    // The group's card shows through.
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->installEventFilter(this);
    emptyLabel_ = new SettingsLabel(QStringLiteral("No App Exclusions"), SettingsTextStyle::callout,
                                    SettingsLabel::Tone::tertiary, listArea, false);
    emptyLabel_->setContentsMargins(6, 10, 6, 10);
    listLayout->addWidget(list_);
    listLayout->addWidget(emptyLabel_);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    addButton_ = barButton(QStringLiteral("+"), QStringLiteral("Add application"), listArea);
    addButton_->setToolTip(QStringLiteral("Choose an app, or drag one onto the list."));
    removeButton_ =
        barButton(QStringLiteral("\u2212"), QStringLiteral("Remove selected applications"), listArea);
    removeButton_->setToolTip(QStringLiteral("Remove selected applications"));
    countLabel_ = new SettingsLabel(QString(), SettingsTextStyle::caption,
                                    SettingsLabel::Tone::secondary, listArea, false);
    bar->addWidget(addButton_);
    bar->addWidget(removeButton_);
    bar->addStretch(1);
    bar->addWidget(countLabel_);
    listLayout->addLayout(bar);
    group->addRow(listArea);
    section->addWidget(group);
    pane->addSection(section);

    connect(addButton_, &QPushButton::clicked, this, [this] { chooseApplications(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { removeSelectedApplications(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { showSelection(); });
    storeConnection_ = dependencies_.store.applications().observe(
        [this](const std::vector<DisabledApplication> &) { showApplications(); });
    showApplications();
}

void ExclusionsSettingsView::chooseApplications() {
    const auto files = dependencies_.chooseFiles(this);
    if (!files.empty()) {
        addApplications(files);
    }
}

void ExclusionsSettingsView::addApplications(const std::vector<std::filesystem::path> &files) {
    const auto message = exclusion_.addApplications(files, dependencies_.store);
    if (message.empty()) {
        return;
    }
    errorMessage_ = qText(message);
    showError();
}

void ExclusionsSettingsView::removeSelectedApplications() {
    std::set<std::string> selected;
    for (const auto *item : list_->selectedItems()) {
        selected.insert(item->data(kBundleIdentifierRole).toString().toStdString());
    }
    dependencies_.store.remove(selected);
    list_->clearSelection();
}

void ExclusionsSettingsView::showApplications() {
    const auto &applications = dependencies_.store.applications().value();
    std::set<QString> selected;
    for (const auto *item : list_->selectedItems()) {
        selected.insert(item->data(kBundleIdentifierRole).toString());
    }
    list_->clear();
    for (const auto &application : applications) {
        auto *item = new QListWidgetItem(applicationIcon(application),
                                         qText(application.displayName), list_);
        const auto id = qText(application.bundleIdentifier);
        item->setData(kBundleIdentifierRole, id);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setSelected(selected.contains(id));
    }
    // Every row shows: the list is as tall as its rows.
    const auto count = static_cast<int>(applications.size());
    list_->setFixedHeight(count * kRowHeight + 2 * list_->frameWidth());
    list_->setVisible(count != 0);
    emptyLabel_->setVisible(count == 0);
    countLabel_->setVisible(count != 0);
    countLabel_->setText(count == 1 ? QStringLiteral("1 app")
                                    : QStringLiteral("%1 apps").arg(count));
    showSelection();
}

void ExclusionsSettingsView::showSelection() {
    removeButton_->setEnabled(!list_->selectedItems().isEmpty());
}

void ExclusionsSettingsView::showError() {
    if (alert_) {
        alert_->setText(errorMessage_.value_or(QString()));
        return;
    }
    alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Some applications could not be added"),
                             errorMessage_.value_or(QString()), QMessageBox::Ok, this);
    alert_->setTextFormat(Qt::PlainText);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert_, &QMessageBox::finished, this, [this] { errorMessage_.reset(); });
    alert_->open();
}

void ExclusionsSettingsView::dragEnterEvent(QDragEnterEvent *event) {
    // Only drags that carry at least one desktop entry are taken.
    if (ApplicationExclusion::mayAccept(localFiles(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ExclusionsSettingsView::dropEvent(QDropEvent *event) {
    const auto files = localFiles(event->mimeData());
    if (!ApplicationExclusion::mayAccept(files)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    addApplications(files);
}

void ExclusionsSettingsView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        removeSelectedApplications();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ExclusionsSettingsView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            removeSelectedApplications();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavlo
