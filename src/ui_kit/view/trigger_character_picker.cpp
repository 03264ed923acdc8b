#include "ui_kit/view/trigger_character_picker.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/user_defaults.h"
#include "personal/trigger_character_option.h"
#include "ui_kit/trigger_character_choice.h"
#include "ui_kit/view/card_picker.h"
#include "ui_kit/view/kit_colors.h"
#include "ui_kit/view/kit_divider.h"
#include "ui_kit/view/reveal.h"

namespace tavlo {

namespace {

const QString kCustomID = QStringLiteral("custom");
constexpr int kCharacterPixelSize = 20;
constexpr int kEditorWidth = 300;
constexpr int kEditorPadding = 20;
constexpr int kEditorSpacing = 16;
constexpr int kFieldPixelSize = 24;
constexpr int kHintTopPadding = 28;
constexpr int kRowPadding = 16;

QString optionID(TriggerCharacterOption option) {
    switch (option) {
    case TriggerCharacterOption::colon:
        return QStringLiteral("colon");
    case TriggerCharacterOption::semicolon:
        return QStringLiteral("semicolon");
    case TriggerCharacterOption::backslash:
        return QStringLiteral("backslash");
    }
    return {};
}

QString optionName(TriggerCharacterOption option) {
    switch (option) {
    case TriggerCharacterOption::colon:
        return QStringLiteral("Colon");
    case TriggerCharacterOption::semicolon:
        return QStringLiteral("Semicolon");
    case TriggerCharacterOption::backslash:
        return QStringLiteral("Backslash");
    }
    return {};
}

QString storedTrigger(const UserDefaults &defaults) {
    return QString::fromStdString(
        defaults.string(kTriggerCharacterKey).value_or(std::string(kDefaultTriggerCharacter)));
}

// The custom card without a custom character: an ellipsis, semibold, in the tertiary colour.
void paintEllipsis(QPainter &painter, const QRectF &card, const QWidget &on) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::tertiaryText(KitColors::isDark(on)));
    constexpr qreal dot = 3.2;
    constexpr qreal gap = 4;
    const auto centre = card.center();
    for (int i = -1; i <= 1; ++i) {
        painter.drawEllipse(QPointF(centre.x() + i * (dot + gap), centre.y()), dot / 2, dot / 2);
    }
    painter.restore();
}

} // namespace

TriggerCharacterPicker::TriggerCharacterPicker(UserDefaults &defaults, CardPickerMetrics metrics,
                                               bool showsRecommendation, QWidget *parent)
    : QWidget(parent), defaults_(defaults), showsRecommendation_(showsRecommendation),
      cards_(new CardPicker(QStringLiteral("Trigger character"), metrics, true, this)),
      editor_(new QFrame(this, Qt::Popup)), customField_(new QLineEdit(editor_)),
      useButton_(new QPushButton(QStringLiteral("Use Character"), editor_)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), editor_)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cards_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The custom editor: a popover under the card row that a click outside closes.
    editor_->setFrameShape(QFrame::StyledPanel);
    editor_->setFixedWidth(kEditorWidth);
    editor_->setAccessibleName(QStringLiteral("Custom trigger"));
    auto *editorLayout = new QVBoxLayout(editor_);
    editorLayout->setContentsMargins(kEditorPadding, kEditorPadding, kEditorPadding,
                                     kEditorPadding);
    editorLayout->setSpacing(kEditorSpacing);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Custom trigger"), editor_);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto *subtitle =
        new QLabel(QStringLiteral("Choose one punctuation or symbol character."), editor_);
    subtitle->setWordWrap(true);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    heading->addWidget(title);
    heading->addWidget(subtitle);
    editorLayout->addLayout(heading);

    customField_->setPlaceholderText(QStringLiteral("Character"));
    customField_->setAccessibleName(QStringLiteral("Character"));
    customField_->setAlignment(Qt::AlignCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(kFieldPixelSize);
    customField_->setFont(mono);
    editorLayout->addWidget(customField_);

    auto *buttons = new QHBoxLayout;
    useButton_->setDefault(true);
    cancelButton_->setAutoDefault(false);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(useButton_);
    editorLayout->addLayout(buttons);
    editor_->hide();

    connect(customField_, &QLineEdit::textChanged, this,
            [this](const QString &text) { draftEdited(text); });
    connect(customField_, &QLineEdit::returnPressed, this, [this]() { commitDraft(); });
    connect(useButton_, &QPushButton::clicked, this, [this]() { commitDraft(); });
    connect(cancelButton_, &QPushButton::clicked, editor_, &QWidget::hide);
    connect(cards_, &CardPicker::optionChosen, this, [this](const QString &id) { choose(id); });

    storedConnection_ = defaults_.observe(kTriggerCharacterKey, [this]() { showStored(); });
    showStored();
}

TriggerCharacterPicker::~TriggerCharacterPicker() = default;

QFrame *TriggerCharacterPicker::customEditor() const {
    return editor_->isVisible() ? editor_ : nullptr;
}

bool TriggerCharacterPicker::isCustomEditorPresented() const { return editor_->isVisible(); }

QString TriggerCharacterPicker::stored() const { return storedTrigger(defaults_); }

void TriggerCharacterPicker::showStored() {
    const auto value = stored();
    const auto predefined = TriggerCharacterChoice::predefinedChoice(value.toStdString());
    std::vector<CardPicker::Option> options;
    for (const auto option : kAllTriggerCharacterOptions) {
        std::optional<QString> badge;
        if (option == TriggerCharacterOption::semicolon && showsRecommendation_) {
            badge = QStringLiteral("Recommended");
        }
        options.push_back({optionID(option),
                           CardPicker::textContent(QString::fromUtf8(rawValue(option).data(),
                                                                     static_cast<qsizetype>(
                                                                         rawValue(option).size())),
                                                   kCharacterPixelSize),
                           optionName(option), QString::fromStdString(label(option)), badge});
    }
    CardPicker::Content custom = paintEllipsis;
    if (!predefined) {
        custom = CardPicker::textContent(value, kCharacterPixelSize);
    }
    options.push_back({kCustomID, custom, QStringLiteral("Custom…"),
                       QStringLiteral("Custom trigger character"), std::nullopt});
    cards_->setOptions(std::move(options));
    cards_->setSelection(predefined ? optionID(*predefined) : kCustomID);
}

void TriggerCharacterPicker::choose(const QString &id) {
    for (const auto option : kAllTriggerCharacterOptions) {
        if (optionID(option) == id) {
            defaults_.set(kTriggerCharacterKey, std::string(rawValue(option)));
            // Set back even when the value did not change, so the ring stays where it belongs.
            showStored();
            return;
        }
    }
    // The custom card stores nothing by itself: the ring stays on the stored choice until a
    // character is used.
    showStored();
    openCustomEditor();
}

void TriggerCharacterPicker::openCustomEditor() {
    customField_->setText(
        QString::fromStdString(TriggerCharacterChoice::initialCustomDraft(stored().toStdString())));
    useButton_->setEnabled(
        TriggerCharacterChoice::isValidCustomDraft(customField_->text().toStdString()));
    editor_->adjustSize();
    // Under the card row, centred on it.
    const auto below = mapToGlobal(QPoint(width() / 2, height()));
    editor_->move(below.x() - editor_->width() / 2, below.y() + 4);
    editor_->show();
    editor_->raise();
    editor_->activateWindow();
    customField_->setFocus(Qt::PopupFocusReason);
}

void TriggerCharacterPicker::draftEdited(const QString &text) {
    const auto trimmed = QString::fromStdString(
        TriggerCharacterChoice::trimmedCustomDraft(text.toStdString()));
    if (trimmed != text) {
        customField_->setText(trimmed);
        return;
    }
    useButton_->setEnabled(TriggerCharacterChoice::isValidCustomDraft(text.toStdString()));
}

void TriggerCharacterPicker::commitDraft() {
    const auto draft = customField_->text().toStdString();
    if (!TriggerCharacterChoice::isValidCustomDraft(draft)) {
        return;
    }
    defaults_.set(kTriggerCharacterKey, draft);
    editor_->hide();
}

TriggerCharacterColonHint::TriggerCharacterColonHint(UserDefaults &defaults, Placement placement,
                                                     MotionPreference *motion, QWidget *parent)
    : QWidget(parent), defaults_(defaults),
      text_(new QLabel(QStringLiteral(
          "Hint: apps like Slack, Discord and WhatsApp already use colon for their own emoji "
          "suggestions. There you’ll likely see two emoji pickers and Tavlo might have trouble "
          "keeping the focus in some apps. We recommend <b>semicolon</b> to avoid this."))) {
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setForegroundRole(QPalette::PlaceholderText);
    auto *block = new QWidget;
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setSpacing(0);
    if (placement == Placement::belowPicker) {
        blockLayout->setContentsMargins(0, kHintTopPadding, 0, 0);
    } else {
        blockLayout->setContentsMargins(0, 0, 0, 0);
        auto *divider = new KitDivider;
        blockLayout->addWidget(divider);
        text_->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    }
    blockLayout->addWidget(text_);
    const auto isColon = [this]() { return storedTrigger(defaults_) == QStringLiteral(":"); };
    reveal_ = new Reveal(block, isColon(), motion, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(reveal_);
    storedConnection_ = defaults_.observe(kTriggerCharacterKey,
                                          [this, isColon]() { reveal_->setRevealed(isColon()); });
}

} // namespace tavlo
