#pragma once

#include <functional>

#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "feedback/feedback_attachment.h"

namespace tavlo {

// One screenshot in the form's list: a 36-point thumbnail (or an image symbol when the bytes are
// no readable image), the file name truncated in the middle so its end and extension stay, a detail
// line, and a remove button. The thumbnail is handed in once decoded, so a large image never holds
// up the form. Main thread.
class FeedbackAttachmentRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbnailSize = 36;

    FeedbackAttachmentRow(const FeedbackAttachment &attachment, QString metadata,
                          std::function<void()> remove, QWidget *parent = nullptr);

    // A decoded thumbnail; a null image shows the image symbol.
    void setThumbnail(const QImage &image);
    [[nodiscard]] const QString &filename() const { return filename_; }
    [[nodiscard]] const QString &metadata() const { return metadata_; }
    [[nodiscard]] QToolButton *removeButton() const { return remove_; }
    [[nodiscard]] QSize sizeHint() const override { return {400, 56}; }

    // Decodes a thumbnail from image bytes, scaled to fill the square; any thread.
    [[nodiscard]] static QImage decodeThumbnail(const std::vector<std::uint8_t> &data, qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString filename_;
    QString metadata_;
    QImage thumbnail_;
    bool decoded_ = false;
    QToolButton *remove_;
};

} // namespace tavlo
