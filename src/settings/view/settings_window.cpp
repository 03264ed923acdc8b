/*
 * Builds the sidebar and detail column and swaps panes as the selection changes. A sidebar click
 * goes to selection_, whose observer aligns the sidebar and either calls showPane or, while the
 * window is hidden, sets paneIsStale_. showEvent and hideEvent tell the selection when the window
 * appears and disappears, and showEvent builds any pane still owed. Only showPane replaces the
 * pane and clears the stale mark, so every change of pane must go through it.
 */
#include "settings/view/settings_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "settings/view/settings_background.h"
#include "settings/view/settings_destination_icon.h"
#include "settings/view/settings_sidebar.h"
#include "ui_kit/view/settings_label.h"
#include "ui_kit/view/settings_style.h"
#include "picker_ui/view/theme_palette.h"

namespace tavlo {

namespace {

constexpr int kHeaderHeight = 52;
constexpr int kHeaderLeading = 12 + 8;
constexpr int kPaneTitleSpacing = 8;
constexpr int kPaneTitlePixelSize = 14;
constexpr int kIconSide = 22;

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

// The header's pane icon and title; hidden from assistive technologies, since the window's name
// carries the pane's title.
class SettingsPaneTitle final : public QWidget {
public:
    explicit SettingsPaneTitle(QWidget *parent) : QWidget(parent) {
        // Two pixels of room above and below the icon.
        setFixedHeight(kIconSide + 4);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setDestination(SettingsDestination destination) {
        destination_ = destination;
        update();
    }
    [[nodiscard]] SettingsDestination destination() const { return destination_; }
    [[nodiscard]] QString titleText() const { return text(title(destination_)); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(0, (height() - kIconSide) / 2.0, kIconSide, kIconSide);
        paintSettingsDestinationIcon(painter, icon, destination_);
        auto font = this->font();
        font.setPixelSize(kPaneTitlePixelSize);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(primaryTextColor(palette()));
        // The title starts at x = 30 (22 + 8). The rectangle is as wide as the whole widget and so
        // runs past its right edge, where a long title is clipped rather than shortened.
        painter.drawText(QRectF(icon.right() + kPaneTitleSpacing, 0, width(), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, titleText());
    }

private:
    SettingsDestination destination_ = SettingsDestination::general;
};

SettingsWindow::SettingsWindow(Dependencies dependencies, QWidget *parent)
    : QWidget(parent, Qt::Window), dependencies_(dependencies),
      selection_(dependencies.navigation, dependencies.notifications,
                 [this](std::string_view paneTitle) { setAccessibleName(text(paneTitle)); }) {
    // The window manager draws the title bar; the pane's own title is in the header row.
    setWindowTitle(QStringLiteral("Tavlo Settings"));
    setObjectName(QStringLiteral("io.orvane.tavlo.settings"));
    setAccessibleName(text(title(SettingsDestination::general)));
    resize(kInitialSize);
    // With the constants in use this is 160 + 460 = 620 wide and 52 + 360 = 412 high.
    setMinimumSize(kSidebarMinWidth + kMinimumDetailSize.width(),
                   kHeaderHeight + kMinimumDetailSize.height());

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    sidebar_ = new SettingsSidebar(this);
    sidebar_->setMinimumWidth(kSidebarMinWidth);
    sidebar_->setMaximumWidth(kSidebarMaxWidth);
    sidebar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Only the selection is told here; the pane changes when the observer below fires. That
    // observer calls sidebar_->select(), which does not report back, so the round trip ends there.
    sidebar_->setOnSelect([this](SettingsDestination destination) { selection_.select(destination); });
    columns->addWidget(sidebar_, 0);

    auto *detailColumn = new QVBoxLayout;
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    header_ = new QWidget(this);
    header_->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(kHeaderLeading, 0, 12, 0);
    paneTitle_ = new SettingsPaneTitle(header_);
    headerLayout->addWidget(paneTitle_, 1);
    detailColumn->addWidget(header_);
    detail_ = new QWidget(this);
    detail_->setMinimumSize(kMinimumDetailSize);
    auto *detailLayout = new QVBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailColumn->addWidget(detail_, 1);
    columns->addLayout(detailColumn, 1);

    // Attached after the widgets are built, because the observer uses the sidebar and, through
    // showPane, the title and detail area. selectionConnection_ is declared last and is therefore
    // destroyed before selection_.
    selectionConnection_ = selection_.selectedTab().observe(
        [this](const SettingsDestination &destination) {
            sidebar_->select(destination);
            if (isVisible()) {
                showPane(destination);
            } else {
                // Building waits for showEvent, so several changes while hidden cost one pane at
                // most.
                paneIsStale_ = true;
            }
        });
    ThemeController::adopt(*this, dependencies_.userDefaults);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setPaneFactory(SettingsDestination destination, PaneFactory factory) {
    factories_[static_cast<std::size_t>(destination)] = std::move(factory);
    // A factory for the selected destination takes effect at once, or at the next show if the
    // window is hidden. For other destinations storing it is enough, since showPane looks it up
    // when needed.
    if (isVisible() && selection_.selectedTab().value() == destination) {
        showPane(destination);
    } else if (selection_.selectedTab().value() == destination) {
        paneIsStale_ = true;
    }
}

void SettingsWindow::showPane(SettingsDestination destination) {
    paneIsStale_ = false;
    paneTitle_->setDestination(destination);
    if (pane_) {
        // A hidden widget takes no space in the layout, so the old pane makes way at once.
        // deleteLater keeps it alive until control returns to the event loop, which matters when
        // the switch began in one of its own handlers.
        pane_->hide();
        pane_->deleteLater();
    }
    const auto &factory = factories_[static_cast<std::size_t>(destination)];
    // A missing factory and a factory that returns null both lead to the note below.
    QWidget *pane = factory ? factory(detail_) : nullptr;
    if (pane == nullptr) {
        auto *note = new SettingsLabel(QStringLiteral("This pane is not available yet."),
                                       SettingsTextStyle::body, SettingsLabel::Tone::secondary,
                                       detail_, false);
        note->setAlignment(Qt::AlignCenter);
        pane = note;
    }
    // pane_ is a QPointer and turns null if the pane is destroyed elsewhere; showEvent then builds
    // a new one.
    pane_ = pane;
    detail_->layout()->addWidget(pane);
    pane->show();
}

void SettingsWindow::setAppearance(std::optional<WindowAppearance> appearance) {
    appearance_ = appearance;
    setPalette(themePalette(appearance));
    update();
}

void SettingsWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const auto background = settingsBackgroundColor(palette());
    painter.fillRect(rect(), background);
    // The sidebar sits on a slightly different shade, parted by a hairline.
    auto shade = isDarkPalette(palette()) ? QColor(255, 255, 255, 6) : QColor(0, 0, 0, 6);
    // Visible through the sidebar because that view does not fill its own background. An alpha of
    // 6 out of 255 tints by about 2 %.
    painter.fillRect(QRect(0, 0, sidebar_->width(), height()), shade);
    auto line = primaryTextColor(palette());
    line.setAlphaF(0.08);
    painter.fillRect(QRect(sidebar_->width(), 0, 1, height()), line);
}

void SettingsWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example on restoring a minimised
    // window; the pane is still in place and must keep its state.
    if (event->spontaneous()) {
        return;
    }
    if (!hasBeenCentred_) {
        hasBeenCentred_ = true;
        centreOnScreen();
    }
    // A pending request switches the pane through the selection's observer; otherwise the pane
    // shown before closing is rebuilt here.
    selection_.appear();
    // Qt already counts the window as visible here, so a change made by appear() has gone through
    // showPane and cleared the mark. This test prevents building the pane twice.
    if (paneIsStale_ || !pane_) {
        showPane(selection_.selectedTab().value());
    }
}

void SettingsWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Minimising is no closing.
    if (event->spontaneous()) {
        return;
    }
    // The window no longer counts as visible at this point, so a selection change made in
    // disappear() marks the pane stale instead of building one.
    selection_.disappear();
    // Set even if the selection did not change, so that the next show starts with a fresh pane.
    // The old one lives until then.
    paneIsStale_ = true;
}

void SettingsWindow::centreOnScreen() {
    const auto *screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const auto area = screen->availableGeometry();
    // On a 1920 by 1080 area at the origin, a 740 by 540 window goes to (959 - 370, 539 - 270) =
    // (589, 269).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

} // namespace tavlo
