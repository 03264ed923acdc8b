/*
 * Places a read-only plain text editor inside a widget that paints the background itself. The
 * constructor switches off the editor's own frame and fill, so the tint drawn by paintEvent shows
 * behind the text. The text passes through the editor's document in both directions, and the
 * widget keeps no copy beside it.
 */
#include "diagnostics/view/debug_report_text_view.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavlo {

namespace {

// Used in halves: 5 pixels of layout margin around the editor and 5 of document margin inside it
// put the text 10 pixels from the edge.
constexpr int kPadding = 10;
constexpr qreal kCornerRadius = 8;

} // namespace

DebugReportTextView::DebugReportTextView(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding / 2, kPadding / 2, kPadding / 2, kPadding / 2);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("report"));
    editor_->setReadOnly(true);
    editor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setWordWrapMode(QTextOption::NoWrap);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setFrameShape(QFrame::NoFrame);
    // The viewport is a widget of its own, so its fill is switched off as well as the editor's.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAutoFillBackground(false);
    editor_->document()->setDocumentMargin(kPadding / 2);
    auto font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    editor_->setFont(font);
    layout->addWidget(editor_);
}

void DebugReportTextView::setReport(const std::string &report) {
    editor_->setPlainText(QString::fromStdString(report));
    editor_->verticalScrollBar()->setValue(0);
    editor_->horizontalScrollBar()->setValue(0);
}

// Comes from the document, not from the string given: bytes that were not valid UTF-8 return as
// replacement characters, and no-break spaces as plain ones.
std::string DebugReportTextView::report() const { return editor_->toPlainText().toStdString(); }

// A faint tint of the text colour over the window, whichever scheme is in use.
void DebugReportTextView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.07);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, fill);
}

} // namespace tavlo
