#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

namespace tavlo {

class KeycapSound;

// The program's icon on the About pane, pressed like a key: the pressed picture and a key-down
// click while held, the normal picture and a key-up click on release. It does nothing else. It
// warms the clicks up whenever it is shown. Read as the image "Tavlo". Main thread.
class AboutAppIconButton : public QAbstractButton {
    Q_OBJECT
public:
    AboutAppIconButton(int size, KeycapSound *sound, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int size_;
    QPointer<KeycapSound> sound_;
};

// The sheet of open-source notices shipped with the program, read from the acknowledgements text
// file each time the sheet is made: selectable monospaced text scrolling inside 620 x 480, with
// "Done" (Return) to close it. Main thread.
class AcknowledgementsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kMissingText =
        "The acknowledgements file is missing from this build.";

    explicit AcknowledgementsSheet(const QString &noticesPath, QWidget *parent = nullptr);

    // The whole file as UTF-8, or the missing-file text when it cannot be read.
    [[nodiscard]] static QString loadNotices(const QString &noticesPath);
    [[nodiscard]] const QString &notices() const { return notices_; }
    [[nodiscard]] QPushButton *doneButton() const { return done_; }

private:
    QString notices_;
    QPushButton *done_;
};

} // namespace tavlo
