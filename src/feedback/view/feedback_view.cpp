/*
 * Shows the state of a FeedbackForm as widgets and turns user input back into calls on that form.
 * The constructor builds an editing page, a thank-you page and a footer, then registers refresh()
 * as the form's observer; refresh() copies the form's state into the widgets and swaps pages by
 * phase. Widget signals go the other way, and the refreshing_ flag keeps text and switch changes
 * made by refresh() itself from being written back. Attachment rows are rebuilt when the list of
 * ids changes, and their thumbnails are decoded on a background executor and posted back to the
 * main queue, where alive_ tells whether the view still exists. Files arrive either through the
 * file chooser or as drops caught by an event filter on the screenshot card.
 */
#include "feedback/view/feedback_view.h"

#include <algorithm>
#include <filesystem>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "feedback/feedback_form.h"
#include "feedback/view/feedback_attachment_row.h"
#include "feedback/view/feedback_category_picker.h"
#include "feedback/view/feedback_debug_info_preview.h"
#include "feedback/view/feedback_form_parts.h"
#include "feedback/view/feedback_message_editor.h"
#include "feedback/view/system_feedback_attachment_files.h"
#include "foundation/executor.h"
#include "foundation/main_queue.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/styled_text_field.h"

namespace tavlo {

namespace {

constexpr int kEmailFieldWidth = 220;

// The size is passed along explicitly because a string_view need not end in a null character.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The label gets no colour here. The "feedbackSecondary" property marks it, and applyColours()
// finds labels by that property and gives them the secondary text colour of the current palette.
QLabel *secondaryLabel(const QString &text, QWidget *parent, int pixelSize = 12) {
    auto *label = new QLabel(text, parent);
    setFeedbackFont(*label, pixelSize);
    label->setWordWrap(true);
    label->setProperty("feedbackSecondary", true);
    return label;
}

// The accent-coloured highlight laid over the screenshot card while files hover over it.
class DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget *parent) : QWidget(parent) {
        // The overlay covers the whole card, so without this attribute it would take the mouse
        // events meant for the rows and buttons beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = KitColors::accent(*this);
        fill.setAlphaF(0.06F);
        QPainterPath path;
        // A 2 pixel pen is centred on its path and reaches 1 pixel to either side, so the
        // rectangle is pulled in by 1 to keep the stroke from being cut off at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        painter.fillPath(path, fill);
        painter.setPen(QPen(KitColors::accent(*this), 2));
        painter.drawPath(path);
    }
};

// The green check of the thank-you view.
QPixmap checkmark() {
    QPixmap pixmap(QSize(96, 96));
    // With a ratio of 2 the 96 by 96 pixels are drawn in a 48 by 48 coordinate system, so the
    // circle below, which runs from 1 to 47, leaves a margin of 1 on each side.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(52, 199, 89));
    painter.drawEllipse(QRectF(1, 1, 46, 46));
    painter.setPen(QPen(QColor(255, 255, 255), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(14, 25);
    tick.lineTo(21, 32);
    tick.lineTo(34, 17);
    painter.drawPath(tick);
    return pixmap;
}

// The "add a picture" symbol of the empty drop zone.
QPixmap addPictureSymbol(bool dark) {
    QPixmap pixmap(QSize(64, 56));
    // The drawing coordinates below are half the pixel size, 32 by 28, because of this ratio.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KitColors::secondaryText(dark), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(2, 5, 22, 18), 3, 3);
    painter.drawEllipse(QRectF(7, 9, 4, 4));
    painter.drawLine(QPointF(4, 21), QPointF(11, 15));
    painter.drawLine(QPointF(11, 15), QPointF(16, 19));
    // The badge circle spans x 18 to 30 and y 1 to 13 and so overlaps the picture frame's upper
    // right corner, which lies at (24, 5). Filling it with an opaque colour hides the lines of the
    // frame behind the plus sign, which is why the badge is drawn last.
    painter.setBrush(dark ? QColor(28, 32, 40) : QColor(255, 255, 255));
    painter.drawEllipse(QRectF(18, 1, 12, 12));
    painter.drawLine(QPointF(24, 4), QPointF(24, 10));
    painter.drawLine(QPointF(21, 7), QPointF(27, 7));
    return pixmap;
}

// Every glob of every image type the MIME database knows, for the file chooser's filter.
QString imageNameFilter() {
    QStringList globs;
    for (const auto &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QStringLiteral("image/"))) {
            globs += type.globPatterns();
        }
    }
    // Different MIME types can list the same glob, so duplicates are dropped before the globs are
    // joined into the "Images (*.a *.b)" form that QFileDialog expects, with the patterns
    // separated by spaces inside the parentheses.
    globs.removeDuplicates();
    return QStringLiteral("Images (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

// The form is held by reference and has to outlive the view. The order matters: the pages and the
// footer must exist before applyColours() and refresh(), since both work on the finished widgets.
FeedbackView::FeedbackView(FeedbackForm &form, Environment environment, QWidget *parent)
    : QWidget(parent), form_(form), environment_(environment) {
    setAccessibleName(QStringLiteral("Send Feedback"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content widget follows the viewport's size, so word-wrapped labels break at the visible
    // width. That is also what lets the horizontal scroll bar stay off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll_);
    auto *pages = new QVBoxLayout(content);
    pages->setContentsMargins(0, 0, 0, 0);
    editing_ = buildEditingForm();
    sent_ = buildSentView();
    pages->addWidget(editing_);
    pages->addWidget(sent_, 1);
    scroll_->setWidget(content);
    scroll_->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches the content's background filling on, so it has to be
    // switched off after that call, not before. The background then comes from the view itself.
    content->setAutoFillBackground(false);
    setAutoFillBackground(true);
    layout->addWidget(scroll_, 1);
    // The footer sits outside the scroll area and stays in sight while the form scrolls. It is
    // also the last part to be built, and changeEvent() relies on that: a non-null footer_ means
    // that the other parts exist too.
    footer_ = buildFooter();
    layout->addWidget(footer_);

    applyColours();
    formConnection_ = form_.observe([this] { refresh(); });
    // This first call fills the widgets with the form's starting state and builds the contents of
    // the screenshot card, without waiting for a change to be reported.
    refresh();
}

// The file dialog is a child widget, deleted by the QWidget base destructor after this class's own
// members are gone. Cutting the connections first keeps a signal sent during that teardown from
// running a handler that uses those members; the preview sheet is treated the same way.
FeedbackView::~FeedbackView() {
    if (fileDialog_) {
        fileDialog_->disconnect(this);
    }
    if (preview_) {
        preview_->disconnect(this);
    }
}

QWidget *FeedbackView::buildEditingForm() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 24);
    layout->setSpacing(22);
    auto *intro =
        secondaryLabel(QStringLiteral("Feedback goes straight to the Tavlo team. Debug info "
                                      "and screenshots are only sent if you add them."),
                       page);
    intro->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(intro);
    layout->addWidget(buildYourFeedback());
    layout->addWidget(buildReplies());
    layout->addWidget(buildScreenshots());
    // This is decided once, at construction. Without debug info the two switches and the preview
    // button are never created, so their pointers stay null and their accessors return null;
    // refresh() tests for this before it touches the switches.
    if (form_.hasDebugInfo()) {
        layout->addWidget(buildDebugInfo());
    }
    layout->addWidget(buildIncludedAutomatically());
    layout->addStretch(1);
    return page;
}

QWidget *FeedbackView::buildYourFeedback() {
    auto *card = new FeedbackCard;
    categoryPicker_ = new FeedbackCategoryPicker;
    card->addRow(new FeedbackRow({}, {}, categoryPicker_, FeedbackRow::Layout::inlined));
    messageEditor_ = new FeedbackMessageEditor(10, environment_.reduceMotion);
    card->addRow(new FeedbackRow(QStringLiteral("Message"), {}, messageEditor_,
                                 FeedbackRow::Layout::stacked));
    connect(categoryPicker_, &FeedbackCategoryPicker::categoryChosen, this,
            [this](FeedbackCategory category) { form_.setCategory(category); });
    connect(messageEditor_, &FeedbackMessageEditor::textChanged, this, [this](const QString &text) {
        // refresh() sets the editor's text from the form, which can emit this same signal. The
        // flag drops that echo, so the form hears about edits by the user and not about its own
        // value coming back.
        if (!refreshing_) {
            form_.setMessage(text.toStdString());
        }
    });
    return new FeedbackSection(QStringLiteral("Your Feedback"), card, this);
}

QWidget *FeedbackView::buildReplies() {
    auto *card = new FeedbackCard;
    allowReplies_ = new FeedbackSwitch(QStringLiteral("Allow replies"));
    card->addRow(
        new FeedbackRow(QStringLiteral("Allow replies"),
                        QStringLiteral("Share your email so we can follow up on this feedback."),
                        allowReplies_, FeedbackRow::Layout::inlined));
    emailField_ = new StyledTextField(QStringLiteral("name@example.com"));
    emailField_->setFixedWidth(kEmailFieldWidth);
    emailField_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    emailField_->lineEdit()->setAccessibleName(QStringLiteral("Email"));
    emailRow_ =
        new FeedbackRow(QStringLiteral("Email"), {}, emailField_, FeedbackRow::Layout::inlined);
    card->addRow(emailRow_);
    // The switches are followed on `toggled`: a screen reader's "Toggle" flips them without a
    // click.
    connect(allowReplies_, &QAbstractButton::toggled, this, [this](bool on) {
        if (!refreshing_) {
            form_.setAllowsReplies(on);
        }
    });
    connect(emailField_, &StyledTextField::textChanged, this, [this](const QString &text) {
        if (!refreshing_) {
            form_.setEmail(text.toStdString());
        }
    });
    // Replies' card shows the e-mail row only while replies are allowed.
    connect(allowReplies_, &QAbstractButton::toggled, card,
            [card, this](bool on) { card->setRowVisible(emailRow_, on); });
    return new FeedbackSection(QStringLiteral("Replies"), card, this);
}

QWidget *FeedbackView::buildScreenshots() {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    screenshotCard_ = new FeedbackCard(column);
    // Qt delivers drag events to widgets that accept drops. The filter installed next passes the
    // card's events to eventFilter(), where the drag handling lives, so the card class needs no
    // knowledge of files.
    screenshotCard_->setAcceptDrops(true);
    screenshotCard_->installEventFilter(this);
    // The overlay is a child of the card but is not one of its rows, so no layout sizes it.
    // eventFilter() and setDropTargeted() set its geometry by hand.
    screenshotOverlay_ = new DropHighlight(screenshotCard_);
    screenshotOverlay_->hide();
    layout->addWidget(screenshotCard_);
    importing_ = secondaryLabel(QStringLiteral("Adding screenshots…"), column, 11);
    importing_->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(importing_);
    attachmentError_ = new QLabel(column);
    attachmentError_->setWordWrap(true);
    setFeedbackFont(*attachmentError_, 11);
    attachmentError_->setContentsMargins(8, 0, 8, 0);
    QPalette red = attachmentError_->palette();
    red.setColor(QPalette::WindowText, QColor(215, 40, 40));
    attachmentError_->setPalette(red);
    layout->addWidget(attachmentError_);
    return new FeedbackSection(QStringLiteral("Screenshots"), column, this);
}

QWidget *FeedbackView::buildDebugInfo() {
    auto *card = new FeedbackCard;
    includeDebugInfo_ = new FeedbackSwitch(QStringLiteral("Include debug info"));
    card->addRow(new FeedbackRow(
        QStringLiteral("Include debug info"),
        QStringLiteral(
            "What Tavlo saw in the last 7 days: the apps and fields you typed in, and how "
            "each Trigger went. Helps us find the cause."),
        includeDebugInfo_, FeedbackRow::Layout::inlined));
    includeQueries_ = new FeedbackSwitch(QStringLiteral("Include search queries"));
    auto *queriesRow = new FeedbackRow(
        QStringLiteral("Include search queries"),
        QStringLiteral("Adds what you searched for and the emoji you picked since Tavlo last "
                       "started. Off, searches show only their length."),
        includeQueries_, FeedbackRow::Layout::inlined);
    card->addRow(queriesRow);
    previewButton_ =
        new FeedbackButton(QStringLiteral("Preview…"), FeedbackButton::Style::bordered);
    auto *previewRow = new FeedbackRow({}, QStringLiteral("See exactly what will be attached."),
                                       previewButton_, FeedbackRow::Layout::inlined);
    card->addRow(previewRow);
    // These rows are remembered so that the switch handler below can show or hide them together.
    debugDetailRows_ = {queriesRow, previewRow};
    connect(includeDebugInfo_, &QAbstractButton::toggled, this, [this](bool on) {
        if (!refreshing_) {
            form_.setIncludesDebugInfo(on);
        }
    });
    connect(includeQueries_, &QAbstractButton::toggled, this, [this](bool on) {
        if (!refreshing_) {
            form_.setIncludesSearchQueries(on);
        }
    });
    connect(previewButton_, &QPushButton::clicked, this, [this] { form_.previewDebugInfo(); });
    // Unlike the handlers that write to the form, this one does not look at refreshing_. Rows
    // therefore also follow the switch when refresh() changes it from the form's state. The card
    // is the context object, so the connection ends when the card is deleted.
    connect(includeDebugInfo_, &QAbstractButton::toggled, card, [card, this](bool on) {
        for (auto *row : debugDetailRows_) {
            card->setRowVisible(row, on);
        }
    });
    return new FeedbackSection(QStringLiteral("Debug Info"), card, this);
}

// The values are read from the form once, while the page is built; refresh() does not update them.
QWidget *FeedbackView::buildIncludedAutomatically() {
    auto *card = new FeedbackCard;
    const auto &details = form_.systemDetails();
    const auto addValue = [card](const QString &title, const std::string &value, bool selectable) {
        auto *label = secondaryLabel(QString::fromStdString(value), nullptr, 13);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (selectable) {
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        card->addRow(new FeedbackRow(title, {}, label, FeedbackRow::Layout::inlined));
    };
    addValue(QStringLiteral("Version"), details.versionSummary, true);
    addValue(QStringLiteral("Operating system"), details.operatingSystem, false);
    addValue(QStringLiteral("Architecture"), details.architecture, false);
    return new FeedbackSection(QStringLiteral("Included Automatically"), card, this);
}

QWidget *FeedbackView::buildFooter() {
    auto *bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *divider = new QWidget(bar);
    divider->setFixedHeight(1);
    // applyColours() looks the divider up by this name, so the two strings must stay the same.
    divider->setObjectName(QStringLiteral("footerDivider"));
    column->addWidget(divider);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(10);
    sendError_ = new QLabel(bar);
    sendError_->setWordWrap(true);
    setFeedbackFont(*sendError_, 11);
    QPalette red = sendError_->palette();
    red.setColor(QPalette::WindowText, QColor(215, 40, 40));
    sendError_->setPalette(red);
    row->addWidget(sendError_, 1);
    cancelButton_ =
        new FeedbackButton(QStringLiteral("Cancel"), FeedbackButton::Style::bordered, bar);
    sendButton_ =
        new FeedbackButton(QStringLiteral("Send Feedback"), FeedbackButton::Style::prominent, bar);
    // The minimum width is measured from the longer of the button's two captions plus 28 for
    // padding, so the button does not shrink and shift Cancel when refresh() changes the caption
    // to "Sending…".
    sendButton_->setMinimumWidth(
        sendButton_->fontMetrics().horizontalAdvance(QStringLiteral("Send Feedback")) + 28);
    // While the error label is hidden it takes no space, and this stretch alone keeps the buttons
    // at the right edge.
    row->addStretch(1);
    row->addWidget(cancelButton_);
    row->addWidget(sendButton_);
    column->addLayout(row);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { form_.cancel(); });
    connect(sendButton_, &QPushButton::clicked, this, [this] { form_.sendFeedback(); });
    return bar;
}

QWidget *FeedbackView::buildSentView() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(18);
    layout->addStretch(1);
    auto *check = new QLabel(page);
    check->setPixmap(checkmark());
    check->setAlignment(Qt::AlignCenter);
    layout->addWidget(check);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *thanks = new QLabel(QStringLiteral("Thanks for your feedback"), page);
    setFeedbackFont(*thanks, 17, QFont::DemiBold);
    thanks->setAlignment(Qt::AlignCenter);
    texts->addWidget(thanks);
    sentMessage_ = secondaryLabel({}, page);
    sentMessage_->setAlignment(Qt::AlignCenter);
    texts->addWidget(sentMessage_);
    layout->addLayout(texts);
    closeButton_ =
        new FeedbackButton(QStringLiteral("Close"), FeedbackButton::Style::prominent, page);
    layout->addWidget(closeButton_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Close makes the same call as Cancel in the footer; the form is told to end in both cases.
    connect(closeButton_, &QPushButton::clicked, this, [this] { form_.cancel(); });
    return page;
}

// Walks shownAttachmentIDs_ and not rows_, because the map is sorted by id while the list keeps
// the form's order. Rows that were deleted in the meantime have a null QPointer and are left out.
std::vector<FeedbackAttachmentRow *> FeedbackView::attachmentRows() const {
    std::vector<FeedbackAttachmentRow *> rows;
    for (const auto &id : shownAttachmentIDs_) {
        if (const auto found = rows_.find(id); found != rows_.end() && found->second) {
            rows.push_back(found->second.data());
        }
    }
    return rows;
}

// Defined here and not in the header because turning a FeedbackCard pointer into a QWidget pointer
// needs the full class, which the header only declares.
QWidget *FeedbackView::screenshotDropTarget() const { return screenshotCard_; }

// Runs after a change of the form and can be called at any time on the main thread, since it
// derives the widgets from the form's current state. While refreshing_ is set, the text and switch
// handlers ignore the signals that these setters cause.
void FeedbackView::refresh() {
    refreshing_ = true;
    const auto phase = form_.phase();
    const bool sent = phase == FeedbackPhase::sent;
    editing_->setVisible(!sent);
    sent_->setVisible(sent);
    footer_->setVisible(!sent);
    scroll_->setVerticalScrollBarPolicy(sent ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);

    categoryPicker_->setCategory(form_.category());
    messageEditor_->setPlaceholder(qt(form_.messagePlaceholder()));
    messageEditor_->setText(QString::fromStdString(form_.message()));
    allowReplies_->setChecked(form_.allowsReplies());
    emailRow_->setSubtitle(form_.showsEmailError()
                               ? QStringLiteral("Enter a valid email address.")
                               : QStringLiteral("Required if **Allow replies** is turned on. Only "
                                                "used to reply to you."));
    // Setting a line edit's text moves its cursor to the end. Typing reaches the form and can lead
    // straight back here, so the text is replaced only if it differs; otherwise an edit in the
    // middle of the address would lose its place.
    if (emailField_->text().toStdString() != form_.email()) {
        emailField_->setText(QString::fromStdString(form_.email()));
    }
    refreshAttachments();
    importing_->setVisible(form_.isImportingAttachments());
    const auto &attachmentError = form_.attachmentErrorMessage();
    attachmentError_->setText(attachmentError ? QString::fromStdString(*attachmentError)
                                              : QString());
    attachmentError_->setVisible(attachmentError.has_value());
    // Null when the form had no debug info at construction. Both switches are created in
    // buildDebugInfo(), so one test covers the two.
    if (includeDebugInfo_ != nullptr) {
        includeDebugInfo_->setChecked(form_.includesDebugInfo());
        includeQueries_->setChecked(form_.includesSearchQueries());
    }
    cancelButton_->setEnabled(phase != FeedbackPhase::sending);
    sendButton_->setText(phase == FeedbackPhase::sending ? QStringLiteral("Sending…")
                                                         : QStringLiteral("Send Feedback"));
    sendButton_->setEnabled(form_.canSendFeedback());
    const auto &sendError = form_.sendErrorMessage();
    sendError_->setText(sendError ? QString::fromStdString(*sendError) : QString());
    sendError_->setVisible(sendError.has_value());
    sentMessage_->setText(QString::fromStdString(form_.sentMessage()));
    // The flag is cleared before the preview is handled, so it covers just the copying of values
    // into the widgets.
    refreshing_ = false;
    refreshPreview();
    // Puts the keyboard on Close once the thank-you page is showing. The visibility test skips
    // this while the window itself is not yet on screen.
    if (sent && closeButton_->isVisible()) {
        closeButton_->setFocus();
    }
}

// Rebuilds the card's contents when the list of attachment ids differs from the one shown. An
// empty list gives the drop zone; otherwise there is a row per attachment and a last row with the
// chooser button.
void FeedbackView::refreshAttachments() {
    const auto &attachments = form_.attachments();
    std::vector<std::string> ids;
    for (const auto &attachment : attachments) {
        ids.push_back(attachment.id);
    }
    // refresh() runs for changes that have nothing to do with attachments, such as typing, and
    // rebuilding then would discard finished thumbnails. The row count matters on the first call:
    // with no attachments both lists are empty and equal, but the card has 0 rows, so the drop
    // zone still gets built. On the next call it has 1 row and the function returns here.
    if (ids == shownAttachmentIDs_ && screenshotCard_->rowCount() > 0) {
        return;
    }
    shownAttachmentIDs_ = ids;
    screenshotCard_->clearRows();
    std::map<std::string, QPointer<FeedbackAttachmentRow>> kept;
    const auto chooseButton = [this] {
        auto *button =
            new FeedbackButton(QStringLiteral("Choose Files…"), FeedbackButton::Style::bordered);
        connect(button, &QPushButton::clicked, this, &FeedbackView::chooseFiles);
        return button;
    };
    if (attachments.empty()) {
        auto *zone = new QWidget;
        auto *layout = new QVBoxLayout(zone);
        layout->setContentsMargins(16, 22, 16, 22);
        layout->setSpacing(10);
        auto *symbol = new QLabel(zone);
        symbol->setPixmap(addPictureSymbol(KitColors::isDark(*this)));
        symbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(symbol);
        auto *title = new QLabel(QStringLiteral("Drop screenshots here"), zone);
        setFeedbackFont(*title, 13, QFont::Medium);
        title->setAlignment(Qt::AlignCenter);
        auto *hint = secondaryLabel(QStringLiteral("PNG, JPEG, HEIC and other image files"), zone);
        hint->setAlignment(Qt::AlignCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(hint);
        layout->addLayout(texts);
        layout->addSpacing(4);
        layout->addWidget(chooseButton(), 0, Qt::AlignHCenter);
        screenshotCard_->addRow(zone);
    } else {
        for (const auto &attachment : attachments) {
            // The remove handler keeps its own copy of the id. The attachment is a reference into
            // the form's list, which changes with the removal, so a captured reference could be
            // left dangling.
            auto *row = new FeedbackAttachmentRow(
                attachment, feedbackAttachmentMetadata(attachment),
                [this, id = attachment.id] { form_.removeAttachment(id); });
            screenshotCard_->addRow(row);
            kept[attachment.id] = row;
        }
        screenshotCard_->addRow(
            new FeedbackRow({}, QStringLiteral("Drop more images here, or choose them from disk."),
                            chooseButton(), FeedbackRow::Layout::inlined));
    }
    // The new map has to be in place before decoding starts, because a finished thumbnail finds
    // its row through rows_.
    rows_ = std::move(kept);
    for (const auto &id : shownAttachmentIDs_) {
        decodeThumbnail(id);
    }
    // Rows added to the card since the overlay was created are stacked above it, so it is brought
    // back to the front.
    screenshotOverlay_->raise();
}

// Starts decoding one attachment's image in the background and delivers the result to its row. An
// id the form no longer holds is ignored.
void FeedbackView::decodeThumbnail(const std::string &id) {
    const auto &attachments = form_.attachments();
    const auto found = std::find_if(attachments.begin(), attachments.end(),
                                    [&id](const FeedbackAttachment &a) { return a.id == id; });
    if (found == attachments.end()) {
        return;
    }
    // Decoding a large image takes long enough to stall typing, so it happens in the background.
    auto &mainQueue = environment_.mainQueue;
    // The task carries what it needs with it: the image data, the id and the pixel ratio, which is
    // read here on the main thread. Its background part does not touch the view; the this pointer
    // is merely passed through to the main queue. The queue is captured by reference and must
    // outlive tasks that are still running.
    environment_.background.execute([data = found->data, scale = devicePixelRatioF(), id,
                                     alive = std::weak_ptr<bool>(alive_), &mainQueue, this] {
        auto image = FeedbackAttachmentRow::decodeThumbnail(data, scale);
        mainQueue.post([image = std::move(image), id, alive, this] {
            // The check happens on the main thread, where the view is also destroyed, so the view
            // cannot vanish between this test and the use of rows_ below.
            if (alive.expired()) {
                return;
            }
            // The row is looked up again by id, because the list may have been rebuilt during
            // decoding. A removed attachment's image is dropped, and a row rebuilt for the same id
            // still receives it.
            if (const auto row = rows_.find(id); row != rows_.end() && row->second) {
                row->second->setThumbnail(image);
            }
        });
    });
}

// Brings the sheet in line with the form: opens one if the form is previewing and none exists, and
// takes it down if the form has stopped. When the two already agree, nothing happens, so repeated
// refreshes do not open a second sheet.
void FeedbackView::refreshPreview() {
    if (form_.isPreviewingDebugInfo() && !preview_) {
        const auto &report = form_.presentedDebugReport();
        preview_ = new FeedbackDebugInfoPreview(
            report ? QString::fromStdString(*report) : QString(),
            form_.submissionAwaitingDebugInfoApproval().has_value(), this);
        // A dialog is a window of its own, and by default Qt does not hand a parent widget's
        // palette on to windows, so the view's palette is copied over.
        preview_->setPalette(palette());
        connect(preview_, &FeedbackDebugInfoPreview::attachAndSendRequested, this,
                [this] { form_.attachAndSend(); });
        // Handles a sheet closed by the user. The dialog is still sending this signal, so it is
        // deleted later and not at once. preview_ is cleared before the form is told, so a refresh
        // set off by that call finds no sheet to take down.
        connect(preview_, &QDialog::finished, this, [this] {
            if (preview_) {
                preview_->deleteLater();
                preview_ = nullptr;
            }
            // Whatever closed the sheet, the pending submission goes with it.
            form_.closeDebugInfoPreview();
        });
        preview_->open();
    } else if (!form_.isPreviewingDebugInfo() && preview_) {
        // Here the form ended the preview. The connections are cut before hiding, so that no
        // signal from the closing sheet calls closeDebugInfoPreview() for a preview that is
        // already over.
        auto *dialog = preview_.data();
        preview_ = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void FeedbackView::chooseFiles() {
    // One chooser at a time: a second request brings the open one to the front. The dialog deletes
    // itself on closing, which sets this QPointer to null and allows a new one to be created.
    if (fileDialog_) {
        fileDialog_->raise();
        return;
    }
    fileDialog_ = new QFileDialog(this, QStringLiteral("Choose Screenshots"));
    fileDialog_->setFileMode(QFileDialog::ExistingFiles);
    fileDialog_->setNameFilter(imageNameFilter());
    fileDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(fileDialog_, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        std::vector<std::filesystem::path> paths;
        for (const auto &file : files) {
            // Qt holds the name as UTF-16; encodeName() turns it into the byte encoding that Qt
            // uses for file names on this system.
            paths.emplace_back(QFile::encodeName(file).toStdString());
        }
        form_.importAttachments(std::move(paths));
    });
    // open() returns at once and leaves the event loop running, so the chosen files arrive later
    // through filesSelected. Cancelling the dialog imports nothing.
    fileDialog_->open();
}

// A mixed drop is accepted for its local part: two local files and a web link give two paths. A
// web link alone gives none, so the result is false and the form is not called.
bool FeedbackView::handleDrop(const QMimeData &data) {
    if (!data.hasUrls()) {
        return false;
    }
    std::vector<std::filesystem::path> paths;
    for (const auto &url : data.urls()) {
        // Only local files can be read; any other item is skipped.
        if (url.isLocalFile()) {
            paths.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
        }
    }
    if (paths.empty()) {
        return false;
    }
    form_.importAttachments(std::move(paths));
    return true;
}

void FeedbackView::setDropTargeted(bool targeted) {
    dropTargeted_ = targeted;
    // The size is set again here so that the highlight fits the card as it is now, even if its
    // rows have changed.
    screenshotOverlay_->setGeometry(screenshotCard_->rect());
    screenshotOverlay_->setVisible(targeted);
    screenshotOverlay_->raise();
}

// Handles drags for the screenshot card. The drag cases return true, so the card's own handlers do
// not see those events; anything else goes on to the base class.
bool FeedbackView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == screenshotCard_) {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto *drag = static_cast<QDragEnterEvent *>(event);
            const auto urls = drag->mimeData()->urls();
            const bool hasFiles = std::any_of(urls.begin(), urls.end(),
                                              [](const QUrl &url) { return url.isLocalFile(); });
            // A drag is taken if it holds at least one local file and the form is still being
            // edited. Ignoring it otherwise lets the drag source show that a drop is not possible
            // here.
            if (hasFiles && form_.phase() == FeedbackPhase::editing) {
                drag->acceptProposedAction();
                setDropTargeted(true);
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            setDropTargeted(false);
            return true;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // A drop is not followed by a leave event, so the highlight has to be removed here as
            // well, whether or not the files are accepted.
            setDropTargeted(false);
            if (handleDrop(*drop->mimeData())) {
                drop->acceptProposedAction();
            } else {
                drop->ignore();
            }
            return true;
        }
        case QEvent::Resize:
            screenshotOverlay_->setGeometry(screenshotCard_->rect());
            // Breaks and does not return true, because the card still has to process its own
            // resize.
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Qt offers a key press to the focused widget first and passes it up to the parent if it is
// ignored, so this runs for keys the fields did not use. Return then makes the same form call as
// Close on the thank-you page, or as Send before that. With a modifier such as Shift held, the key
// is left to the base class.
void FeedbackView::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (form_.phase() == FeedbackPhase::sent) {
            form_.cancel();
        } else {
            form_.sendFeedback();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedbackView::changeEvent(QEvent *event) {
    // Palette changes can arrive while the constructor is still building, when the widgets that
    // refresh() uses do not all exist. footer_ is set last, so it serves as the sign that they do.
    if (event->type() == QEvent::PaletteChange && footer_ != nullptr) {
        applyColours();
        // The rows draw their subtitles and thumbnails in the new colours.
        shownAttachmentIDs_.clear();
        // With attachments present, the emptied id list no longer matches the form's, so this call
        // builds their rows anew and decodes the thumbnails again.
        refresh();
    }
    QWidget::changeEvent(event);
}

void FeedbackView::applyColours() {
    {
        const bool dark = KitColors::isDark(*this);
        // The search covers labels at any depth, including those in the cards' rows. A label has
        // to exist when this runs to get its colour.
        for (auto *label : findChildren<QLabel *>()) {
            if (label->property("feedbackSecondary").toBool()) {
                // Working on a copy of the label's own palette changes this one role and keeps the
                // others as they were.
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, KitColors::secondaryText(dark));
                label->setPalette(palette);
            }
        }
        if (auto *divider = findChild<QWidget *>(QStringLiteral("footerDivider"))) {
            // A plain QWidget paints nothing by itself. With background filling on, its Window
            // colour becomes the visible line, 1 pixel high.
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, KitColors::primary(dark, 0.1));
            divider->setPalette(palette);
        }
    }
}

} // namespace tavlo
