#include "platform/qt/clipboard/system_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace tavlo {

void SystemPasteboard::copyToPasteboard(std::string_view text) {
    auto *clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return;
    }
    // Clearing first drops every other format an earlier owner offered (rich text, images), so a
    // paste can only ever give the emoji.
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QClipboard::Clipboard);
}

} // namespace tavlo
