/*
 * Builds the dialog that shows the debug report and lets the user refresh, copy or clear it. The
 * model holds the report and its state, while the sheet only forwards clicks and then redraws from
 * the model. Refreshing, clearing and switching search queries each change the model first and
 * then go through showReport, which updates the text and the "Copied" mark together. Copying
 * leaves the text alone and updates only the mark. The constructor sets up both callbacks and the
 * widgets before its closing refresh, which fills the view for the first time.
 */
#include "diagnostics/view/debug_info_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "diagnostics/view/debug_report_text_view.h"

namespace tavlo {

namespace {

// The placeholder role is used instead of a fixed colour, so the dimmed text follows the palette.
// The parent owns the label.
QLabel *secondaryLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

DebugInfoSheet::DebugInfoSheet(DebugInfoSheetModel::Sources sources, QWidget *parent,
                               std::function<void(const std::string &)> copyText)
    : QDialog(parent), model_(std::move(sources)), copyText_(std::move(copyText)) {
    setWindowTitle(QStringLiteral("Debug Info"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    // A caller may pass its own way to copy; without one the text goes to the system clipboard.
    if (!copyText_) {
        copyText_ = [](const std::string &text) {
            auto *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(QString::fromStdString(text));
        };
    }
    // Blocks in a nested event loop until the question is answered, and gives true only for the
    // destructive button.
    confirmClear_ = [this] {
        QMessageBox question(QMessageBox::Warning, QStringLiteral("Clear the debug log?"),
                             QStringLiteral("Clear the debug log?"), QMessageBox::Cancel, this);
        question.setInformativeText(QStringLiteral(
            "Tavlo deletes every event it has recorded on this computer. A report made "
            "afterwards starts from now."));
        auto *clear =
            question.addButton(QStringLiteral("Clear Debug Log"), QMessageBox::DestructiveRole);
        // Pressing Enter straight away cancels, so the log is not deleted by a stray key.
        question.setDefaultButton(QMessageBox::Cancel);
        question.exec();
        // Compared by button, because exec gives no standard button value for one added with
        // custom text. Escape counts as Cancel and so gives false.
        return question.clickedButton() == clear;
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Debug Info"), this);
    auto titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addWidget(secondaryLabel(
        QStringLiteral("What Tavlo saw in the last 7 days, for a bug report. It stays on this "
                       "computer until you paste it somewhere."),
        this));
    layout->addLayout(header);

    textView_ = new DebugReportTextView(this);
    // The stretch of 1 gives the report the height left over by the other rows in the fixed-size
    // sheet.
    layout->addWidget(textView_, 1);

    // The settings group: one row with its title, its explanation and the switch.
    auto *group = new QFrame(this);
    group->setObjectName(QStringLiteral("includeQueriesGroup"));
    group->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(12, 8, 12, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(QStringLiteral("Include search queries"), group));
    texts->addWidget(secondaryLabel(
        QStringLiteral("Adds what you searched for and the emoji you picked since Tavlo last "
                       "started. Off, searches show only their length."),
        group));
    row->addLayout(texts, 1);
    includeQueries_ = new QCheckBox(group);
    includeQueries_->setAccessibleName(QStringLiteral("Include search queries"));
    row->addWidget(includeQueries_, 0, Qt::AlignVCenter);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    auto *clearButton = new QPushButton(QStringLiteral("Clear Debug Log\u2026"), this);
    copied_ = new QLabel(this);
    copied_->setText(QStringLiteral("\u2713 Copied"));
    copied_->setForegroundRole(QPalette::PlaceholderText);
    // Hidden explicitly from the start, which is the state isShowingCopied reads.
    copied_->setVisible(false);
    auto *doneButton = new QPushButton(QStringLiteral("Done"), this);
    auto *copyButton = new QPushButton(QStringLiteral("Copy"), this);
    copyButton->setDefault(true);
    copyButton->setAutoDefault(true);
    // With auto-default off, Enter on one of these focused buttons is left to the dialog and
    // presses Copy; Space still presses the focused one.
    doneButton->setAutoDefault(false);
    refreshButton->setAutoDefault(false);
    clearButton->setAutoDefault(false);
    buttons->addWidget(refreshButton);
    buttons->addWidget(clearButton);
    buttons->addStretch(1);
    buttons->addWidget(copied_);
    buttons->addWidget(doneButton);
    buttons->addWidget(copyButton);
    layout->addLayout(buttons);

    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { confirmClearDebugLog(); });
    // Closes the same way as Escape, and on a sheet with WA_DeleteOnClose it also deletes it.
    connect(doneButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(copyButton, &QPushButton::clicked, this, [this] { copyReport(); });
    // The model must take the new setting before showReport asks it for the text, or the view
    // would lag one switch behind.
    connect(includeQueries_, &QCheckBox::toggled, this, [this](bool includes) {
        model_.setIncludesSearchQueries(includes);
        showReport();
    });
    // Comes last because showReport uses textView_ and copied_, which must exist by then.
    refresh();
}

// isHidden tells whether the label itself was hidden, so the answer also holds before the sheet is
// on screen, when isVisible would be false regardless.
bool DebugInfoSheet::isShowingCopied() const { return !copied_->isHidden(); }

void DebugInfoSheet::refresh() {
    model_.refresh();
    showReport();
}

void DebugInfoSheet::copyReport() {
    // The model's copyReport runs before didCopy is asked, so the mark shows the state after this
    // copy.
    copyText_(model_.copyReport());
    copied_->setVisible(model_.didCopy());
}

void DebugInfoSheet::confirmClearDebugLog() {
    // An empty confirmClear_ counts as a no, so nothing is cleared without a confirmation.
    if (confirmClear_ && confirmClear_()) {
        model_.clearDebugLog();
        showReport();
    }
}

void DebugInfoSheet::showReport() {
    textView_->setReport(model_.reportText());
    // Taken from the model on every redraw, so the mark cannot drift from the report on show.
    copied_->setVisible(model_.didCopy());
}

// Returns at once with the sheet open. Nobody has to keep a pointer, since the sheet deletes
// itself when closed, or goes with its parent if that is destroyed first.
void openDebugInfoSheet(DebugInfoSheetModel::Sources sources, QWidget *parent) {
    auto *sheet = new DebugInfoSheet(std::move(sources), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        // Replaces the application-wide modality from the constructor, so only the parent's
        // windows are blocked. It is set before show because a change on a visible window takes no
        // effect until it is hidden and shown again.
        sheet->setWindowModality(Qt::WindowModal);
    } else {
        sheet->setWindowModality(Qt::ApplicationModal);
    }
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

} // namespace tavlo
