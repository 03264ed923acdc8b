/*
 * Builds a rounded card with two consent rows and keeps their switches and icons in step with the
 * consent store. The constructor shows the store's current values and then observes both flags; a
 * click writes to the store, and the icon changes when the observer reports the new value. Each
 * icon holds one number, progress_, which an animation moves between 0 and 1 and from which
 * paintEvent derives both colour and size.
 */
#include "ui_kit/view/privacy_control.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "picker_ui/motion_preference.h"
#include "picker_ui/view/picker_animation_runner.h"
#include "ui_kit/telemetry_consent_editing.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/kit_divider.h"
#include "ui_kit/view/toggle_switch.h"

namespace tavlo {

namespace {

constexpr int kPrivacyRowPadding = 16;
// Larger than both drawings (22 by 21 and 20 by 20), so the icons take the same width and the
// texts of the two rows line up.
constexpr int kIconFrame = 24;
constexpr qreal kGroupRadius = 12;
constexpr double kIconSeconds = 0.2;
constexpr qreal kOffScale = 0.9;

const QString kDiagnosticTitle = QStringLiteral("Crash reports and errors");
// The crash and error reports go to our own client's Sentry-format endpoint.
const QString kDiagnosticSubtitle = QStringLiteral(
    "Sends Sentry crash, freeze and error reports, plus random installation and session IDs and "
    "session timing to measure reliability. Never includes what you type or search.");
const QString kAnalyticsTitle = QStringLiteral("Anonymous usage analytics");
const QString kAnalyticsSubtitle = QStringLiteral(
    "Lets us measure which features are being used and whether we’re doing well or can improve.");

// Takes an icon and a toggle without a parent and makes them children of the row through its
// layout. The returned row has no parent either: the caller must add it to a layout, whose widget
// then owns it.
QWidget *consentRow(PrivacyConsentIcon *icon, const QString &title, const QString &subtitle,
                    ToggleSwitch *toggle) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kPrivacyRowPadding, kPrivacyRowPadding, kPrivacyRowPadding,
                               kPrivacyRowPadding);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    auto *subtitleLabel = new QLabel(subtitle);
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setForegroundRole(QPalette::PlaceholderText);
    QFont callout = subtitleLabel->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    subtitleLabel->setFont(callout);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // The labels have no parent until this call, which hands them to the row along with their
    // layout. The stretch of 1 gives the texts the width that the icon and the switch leave over.
    layout->addLayout(texts, 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

PrivacyConsentIcon::PrivacyConsentIcon(const QString &resource, QSize frame, QColor onColour,
                                       MotionPreference *motion, QWidget *parent)
    : QWidget(parent), resource_(resource), frame_(frame), onColour_(onColour), motion_(motion),
      runner_(new PickerAnimationRunner(this)) {
    setFixedSize(kIconFrame, kIconFrame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration: the row's title says what it is.
    setAccessibleName({});
}

void PrivacyConsentIcon::setOn(bool on) {
    // The change starts from the value now on screen, so one that interrupts another does not
    // jump: from 0.4 towards 1, t = 0.5 gives 0.4 + 0.6 * 0.5 = 0.7.
    const auto from = progress_;
    const auto to = on ? 1.0 : 0.0;
    if (from == to) {
        return;
    }
    const bool reduces = motion_ && motion_->reducesMotion();
    runner_->start(reduces ? PickerAnimation::instant()
                           : PickerAnimation{PickerAnimation::Kind::timed,
                                             {},
                                             TimingCurve::easeInOut(),
                                             kIconSeconds,
                                             0},
                   [this, from, to](double t) {
                       progress_ = from + (to - from) * t;
                       update();
                   });
}

void PrivacyConsentIcon::paintEvent(QPaintEvent *) {
    const auto ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(frame_.width() * ratio),
                       static_cast<int>(frame_.height() * ratio));
    // Drawn as a template: the shape's alpha, filled with the current colour.
    QImage tinted = QIcon(resource_).pixmap(pixels).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    QColor off = KitColors::systemGray();
    off.setAlphaF(0.5F);
    // Blends one channel from b (off) at progress 0 to a (on) at progress 1 and drops the
    // fraction: a = 200, b = 101 and progress 0.5 give 150.5, so 150.
    const auto mix = [&](int a, int b) { return static_cast<int>(b + (a - b) * progress_); };
    const QColor colour(mix(onColour_.red(), off.red()), mix(onColour_.green(), off.green()),
                        mix(onColour_.blue(), off.blue()), mix(onColour_.alpha(), off.alpha()));
    {
        QPainter tint(&tinted);
        // SourceIn keeps the alpha of the drawing already in the image and takes the colour from
        // the fill, so the colours inside the SVG do not matter. The fill's own alpha multiplies
        // in, which makes the off state translucent.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), colour);
    }
    tinted.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto scale = kOffScale + (1 - kOffScale) * progress_;
    // With the origin in the middle of the widget, the scaling shrinks the icon about its centre
    // instead of towards the top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(-frame_.width() / 2.0, -frame_.height() / 2.0), tinted);
}

PrivacyControl::PrivacyControl(TelemetryConsentEditing &telemetryConsent,
                               MotionPreference *motion, QWidget *parent)
    : QWidget(parent), consent_(telemetryConsent) {
    diagnosticSwitch_ = new ToggleSwitch(kDiagnosticTitle);
    analyticsSwitch_ = new ToggleSwitch(kAnalyticsTitle);
    diagnosticIcon_ = new PrivacyConsentIcon(QStringLiteral(":/ui_kit/icons/Bug.svg"),
                                             QSize(22, 21), QColor(255, 59, 48), motion);
    analyticsIcon_ = new PrivacyConsentIcon(QStringLiteral(":/ui_kit/icons/Analytics.svg"),
                                            QSize(20, 20), QColor(52, 199, 89), motion);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        consentRow(diagnosticIcon_, kDiagnosticTitle, kDiagnosticSubtitle, diagnosticSwitch_));
    auto *divider = new KitDivider;
    layout->addWidget(divider);
    layout->addWidget(
        consentRow(analyticsIcon_, kAnalyticsTitle, kAnalyticsSubtitle, analyticsSwitch_));

    const auto showDiagnostic = [this](bool on) {
        diagnosticSwitch_->setChecked(on);
        diagnosticIcon_->setOn(on);
    };
    const auto showAnalytics = [this](bool on) {
        analyticsSwitch_->setChecked(on);
        analyticsIcon_->setOn(on);
    };
    // A new icon starts with progress_ at 1, so a flag that is on shows in full at once, while one
    // that is off starts the change to grey.
    showDiagnostic(consent_.isDiagnosticDataEnabled().value());
    showAnalytics(consent_.isUsageAnalyticsEnabled().value());
    diagnosticConnection_ = consent_.isDiagnosticDataEnabled().observe(showDiagnostic);
    analyticsConnection_ = consent_.isUsageAnalyticsEnabled().observe(showAnalytics);
    connect(diagnosticSwitch_, &ToggleSwitch::clicked, this,
            [this](bool on) { consent_.setDiagnosticDataEnabled(on); });
    connect(analyticsSwitch_, &ToggleSwitch::clicked, this,
            [this](bool on) { consent_.setUsageAnalyticsEnabled(on); });
}

PrivacyControl::~PrivacyControl() = default;

void PrivacyControl::paintEvent(QPaintEvent *) {
    // The rounded group behind the two rows.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitColors::isDark(*this);
    QPainterPath shape;
    // A pen 1 wide covers half a unit on both sides of its path. In a control 300 wide the path
    // runs from 0.5 to 299.5 and the line from 0 to 300, so the widget's edge does not cut it.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kGroupRadius,
                         kGroupRadius);
    painter.fillPath(shape, KitColors::primary(dark, dark ? 0.05 : 0.03));
    painter.setPen(QPen(KitColors::primary(dark, 0.08), 1));
    painter.drawPath(shape);
}

} // namespace tavlo
