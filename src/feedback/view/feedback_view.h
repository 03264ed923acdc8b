#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "feedback/view/feedback_attachment_row.h"
#include "feedback/view/feedback_debug_info_preview.h"
#include "foundation/signal.h"

class QFileDialog;
class QMimeData;
class QPushButton;
class QScrollArea;

namespace tavlo {

class Executor;
class FeedbackCard;
class FeedbackCategoryPicker;
class FeedbackForm;
class FeedbackMessageEditor;
class FeedbackRow;
class FeedbackSwitch;
class MainQueue;
class StyledTextField;

// The feedback form on screen: the intro, "Your Feedback" (category, message), "Replies",
// "Screenshots" (drop zone or rows, file chooser, drops of files), "Debug Info" with its preview
// sheet, "Included Automatically", and a footer with Cancel and Send; after sending, the thank-you
// view with Close. It draws the form's state after every change and passes every action on; it
// keeps no state of its own that the form could lose. Main thread.
class FeedbackView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        MainQueue &mainQueue;
        Executor &background; // decodes thumbnails
        bool reduceMotion = false;
    };

    FeedbackView(FeedbackForm &form, Environment environment, QWidget *parent = nullptr);
    ~FeedbackView() override;

    // What a drop of this data does: refused (false) without local files; otherwise the files go
    // to the form.
    bool handleDrop(const QMimeData &data);
    [[nodiscard]] bool isDropTargeted() const { return dropTargeted_; }

    // The parts tests and the window reach.
    [[nodiscard]] FeedbackCategoryPicker *categoryPicker() const { return categoryPicker_; }
    [[nodiscard]] FeedbackMessageEditor *messageEditor() const { return messageEditor_; }
    [[nodiscard]] FeedbackSwitch *allowRepliesSwitch() const { return allowReplies_; }
    [[nodiscard]] StyledTextField *emailField() const { return emailField_; }
    [[nodiscard]] FeedbackRow *emailRow() const { return emailRow_; }
    [[nodiscard]] FeedbackSwitch *includeDebugInfoSwitch() const { return includeDebugInfo_; }
    [[nodiscard]] FeedbackSwitch *includeSearchQueriesSwitch() const { return includeQueries_; }
    [[nodiscard]] QPushButton *previewButton() const { return previewButton_; }
    [[nodiscard]] QPushButton *cancelButton() const { return cancelButton_; }
    [[nodiscard]] QPushButton *sendButton() const { return sendButton_; }
    [[nodiscard]] QPushButton *closeButton() const { return closeButton_; }
    [[nodiscard]] QLabel *attachmentErrorLabel() const { return attachmentError_; }
    [[nodiscard]] QLabel *sendErrorLabel() const { return sendError_; }
    [[nodiscard]] QLabel *sentMessageLabel() const { return sentMessage_; }
    [[nodiscard]] std::vector<FeedbackAttachmentRow *> attachmentRows() const;
    [[nodiscard]] FeedbackDebugInfoPreview *debugInfoPreview() const { return preview_; }
    [[nodiscard]] QScrollArea *scrollArea() const { return scroll_; }
    [[nodiscard]] QWidget *screenshotDropTarget() const;

    // Opens the file chooser for images.
    void chooseFiles();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Return sends when Send is enabled and closes the thank-you view; fields that take Return
    // themselves (the message) never pass it here.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildEditingForm();
    QWidget *buildYourFeedback();
    QWidget *buildReplies();
    QWidget *buildScreenshots();
    QWidget *buildDebugInfo();
    QWidget *buildIncludedAutomatically();
    QWidget *buildFooter();
    QWidget *buildSentView();
    void refresh();
    // The secondary texts and the footer's divider in the palette's colours.
    void applyColours();
    void refreshAttachments();
    void refreshPreview();
    void decodeThumbnail(const std::string &id);
    void setDropTargeted(bool targeted);

    FeedbackForm &form_;
    Environment environment_;
    QScrollArea *scroll_ = nullptr;
    QWidget *editing_ = nullptr;
    QWidget *sent_ = nullptr;
    QWidget *footer_ = nullptr;
    FeedbackCategoryPicker *categoryPicker_ = nullptr;
    FeedbackMessageEditor *messageEditor_ = nullptr;
    FeedbackSwitch *allowReplies_ = nullptr;
    FeedbackRow *emailRow_ = nullptr;
    QWidget *emailDivider_ = nullptr;
    StyledTextField *emailField_ = nullptr;
    FeedbackCard *screenshotCard_ = nullptr;
    QWidget *screenshotOverlay_ = nullptr;
    QLabel *attachmentError_ = nullptr;
    QLabel *importing_ = nullptr;
    FeedbackSwitch *includeDebugInfo_ = nullptr;
    FeedbackSwitch *includeQueries_ = nullptr;
    std::vector<QWidget *> debugDetailRows_;
    QPushButton *previewButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QPushButton *sendButton_ = nullptr;
    QLabel *sendError_ = nullptr;
    QPushButton *closeButton_ = nullptr;
    QLabel *sentMessage_ = nullptr;
    QPointer<FeedbackDebugInfoPreview> preview_;
    QPointer<QFileDialog> fileDialog_;
    std::vector<std::string> shownAttachmentIDs_;
    std::map<std::string, QPointer<FeedbackAttachmentRow>> rows_;
    bool dropTargeted_ = false;
    bool refreshing_ = false;
    Connection formConnection_;
    // Thumbnails decoded in the background come back only while the view lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlo
