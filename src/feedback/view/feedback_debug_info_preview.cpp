/*
 * Lays out a fixed-size dialog with the report's file name, its text and a button row that depends
 * on `forApproval`. In approval mode the prominent button emits `attachAndSendRequested` and then
 * accepts, while Back rejects. Otherwise a single Done button accepts and the signal is not
 * emitted. Everything is built in the constructor, and the dialog's children belong to it through
 * Qt's parent ownership.
 */
#include "feedback/view/feedback_debug_info_preview.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "feedback/feedback_attachment.h"
#include "feedback/view/feedback_form_parts.h"

namespace tavlo {

namespace {

constexpr QSize kSize{540, 560};

} // namespace

// `backButton_` stays null unless `forApproval` is set, so users of `backButton()` must check for
// that.
FeedbackDebugInfoPreview::FeedbackDebugInfoPreview(const QString &report, bool forApproval,
                                                   QWidget *parent)
    : QDialog(parent), reportView_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Debug Info"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    setFixedSize(kSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    const auto name = FeedbackAttachment::kDebugInfoFilename;
    auto *title =
        new QLabel(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), this);
    setFeedbackFont(*title, 13, QFont::DemiBold);
    layout->addWidget(title);

    reportView_->setReadOnly(true);
    reportView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    reportView_->setFont(mono);
    // Set as plain text, so anything in the report that looks like markup is shown literally.
    reportView_->setPlainText(report);
    reportView_->setAccessibleName(QStringLiteral("Debug info"));
    layout->addWidget(reportView_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (forApproval) {
        backButton_ =
            new FeedbackButton(QStringLiteral("Back"), FeedbackButton::Style::bordered, this);
        buttons->addWidget(backButton_);
        defaultButton_ = new FeedbackButton(QStringLiteral("Attach & Send"),
                                            FeedbackButton::Style::prominent, this);
        connect(backButton_, &QPushButton::clicked, this, &QDialog::reject);
        connect(defaultButton_, &QPushButton::clicked, this, [this] {
            // Emitted before `accept()`, so directly connected slots run while the dialog is still
            // open and its report can still be read.
            Q_EMIT attachAndSendRequested();
            accept();
        });
    } else {
        defaultButton_ =
            new FeedbackButton(QStringLiteral("Done"), FeedbackButton::Style::prominent, this);
        // Done gives the result Accepted, whereas Escape goes through QDialog's `reject`. Code
        // that looks at the result sees the two differ, though neither requests sending.
        connect(defaultButton_, &QPushButton::clicked, this, &QDialog::accept);
    }
    defaultButton_->setDefault(true);
    defaultButton_->setAutoDefault(true);
    buttons->addWidget(defaultButton_);
    layout->addLayout(buttons);
}

} // namespace tavlo
