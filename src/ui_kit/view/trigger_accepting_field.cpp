/*
 * Pairs a field with a marker widget and tells from the markers whether the active window has its
 * focus in such a field. `mark` creates the marker, whose constructor registers it, and a follower
 * that copies the field's frame and focus onto it through an event filter.
 * `isTypingClosedToTrigger` then reads only the markers, not the fields.
 */
#include "ui_kit/view/trigger_accepting_field.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace tavlo::TriggerAcceptingField {

namespace {

// Weak entries: a destroyed marker is never kept alive and drops out by itself.
std::vector<QPointer<MarkerView>> &registry() {
    static std::vector<QPointer<MarkerView>> entries;
    return entries;
}

void prune() {
    auto &entries = registry();
    std::erase_if(entries, [](const QPointer<MarkerView> &entry) { return entry.isNull(); });
}

// Keeps a marker on its field: same frame, just behind it, focused while the field is.
class FieldFollower : public QObject {
public:
    FieldFollower(QWidget &field, MarkerView &marker)
        : QObject(&marker), field_(&field), marker_(marker) {
        field.installEventFilter(this);
        follow();
        // Events report only later changes, so the present frame and focus are copied here.
        marker.setFieldFocused(field.hasFocus());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == field_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                follow();
                break;
            case QEvent::FocusIn:
                marker_.setFieldFocused(true);
                break;
            case QEvent::FocusOut:
                marker_.setFieldFocused(false);
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow() {
        if (field_) {
            // `geometry` is relative to the parent and `stackUnder` needs a sibling, so both rely
            // on marker and field sharing a parent.
            marker_.setGeometry(field_->geometry());
            marker_.stackUnder(field_);
        }
    }

    QPointer<QWidget> field_;
    MarkerView &marker_;
};

} // namespace

MarkerView::MarkerView(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    prune();
    registry().emplace_back(this);
}

MarkerView::~MarkerView() = default;

MarkerView *mark(QWidget &field) {
    // The field's parent owns the marker.
    auto *marker = new MarkerView(field.parentWidget());
    new FieldFollower(field, *marker);
    marker->show();
    return marker;
}

std::vector<MarkerView *> markers() {
    // Pruning first makes every returned pointer non-null. They are plain pointers, valid only
    // while the markers live.
    prune();
    std::vector<MarkerView *> live;
    for (const auto &entry : registry()) {
        live.push_back(entry.data());
    }
    return live;
}

bool isTypingClosedToTrigger() {
    const auto *keyWindow = QApplication::activeWindow();
    // With no active window in this application, the answer is "not closed".
    if (!keyWindow) {
        return false;
    }
    for (const auto *marker : markers()) {
        // A marker outside any window never qualifies; nor one in another window.
        if (marker->isFieldFocused() && marker->parentWidget() && marker->window() == keyWindow) {
            return false;
        }
    }
    // An active window without a focused marker is closed, even if nothing was ever marked.
    return true;
}

} // namespace tavlo::TriggerAcceptingField
