/*
 * Turns picker activity into tutorial progress and shows that progress on the mission card.
 * Signals from the picker and the hub are recorded in the tutorial model; the model's observed
 * values then call refresh(), which redraws the card and ends by arming the timed advance. That
 * advance changes the model again, so the view needs no stage of its own. It keeps only the last
 * status, to recognise a fresh completion, and the key of the advance it last considered.
 */
#include "onboarding/view/onboarding_tutorial_view.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/notification_hub.h"
#include "onboarding/onboarding_tutorial_instruction.h"
#include "onboarding/view/onboarding_page_parts.h"
#include "onboarding/view/onboarding_tutorial_completion_sound.h"
#include "ui_kit/view/trigger_accepting_field.h"

namespace tavlo {

namespace {

using Status = OnboardingTutorial::MissionStatus;
using Stage = OnboardingTutorial::Stage;

// Bold between double asterisks, code between backquotes; everything else escaped.
QString richInstruction(const std::string &visible) {
    // One pass over the text, where each marker toggles its style: in "Type **:** now" only the
    // colon turns bold. Nothing closes a style at the end, so markers must come in pairs.
    QString html;
    bool bold = false;
    bool code = false;
    const auto text = onboarding_view::fromUtf8(visible);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash makes the next character literal, so an escaped asterisk or backquote is
        // shown instead of switching a style. A backslash at the very end has nothing to escape
        // and is shown itself.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            html += QString(text[i]).toHtmlEscaped();
        } else if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            html += bold ? QStringLiteral("</b>") : QStringLiteral("<b>");
            bold = !bold;
            ++i;
        } else if (text[i] == '`') {
            html += code ? QStringLiteral("</code>")
                         : QStringLiteral("<code style=\"background: rgba(128,128,128,0.2);\">");
            code = !code;
        } else {
            html += QString(text[i]).toHtmlEscaped();
        }
    }
    return html;
}

} // namespace

// The last status starts from the model's current one, so a view built over a mission that is
// already done does not chime for it.
OnboardingTutorialView::OnboardingTutorialView(
    OnboardingTutorial &tutorial, std::string triggerCharacter, std::function<void()> prepareField,
    Signal<EmojiPickerInteraction> *pickerInteractions, NotificationHub &hub, MainQueue &mainQueue,
    OnboardingTutorialCompletionSound *completionSound, QWidget *parent)
    : QWidget(parent), tutorial_(tutorial), triggerCharacter_(std::move(triggerCharacter)),
      prepareField_(std::move(prepareField)), mainQueue_(mainQueue),
      completionSound_(completionSound), lastStatus_(tutorial.missionStatus().value()),
      card_(new QWidget(this)), pill_(new QPushButton(card_)), instruction_(new QLabel(card_)),
      check_(new QLabel(card_)), field_(new QLineEdit(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    card_->setObjectName(QStringLiteral("missionCard"));
    instruction_->setObjectName(QStringLiteral("missionInstruction"));
    card_->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QHBoxLayout(card_);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(10);
    pill_->setCursor(Qt::PointingHandCursor);
    pill_->setAccessibleName(QStringLiteral("Restart tutorial"));
    pill_->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: white; border: none;"
        " border-radius: 10px; padding: 4px 8px; font-size: 11px; font-weight: 600; }"));
    connect(pill_, &QPushButton::clicked, this, [this] { restart(); });
    instruction_->setTextFormat(Qt::RichText);
    instruction_->setWordWrap(true);
    QFont font = instruction_->font();
    font.setPixelSize(14);
    instruction_->setFont(font);
    check_->setText(QStringLiteral("\u2714"));
    check_->setStyleSheet(QStringLiteral("color: #34c759; font-size: 17px; font-weight: 600;"));
    cardLayout->addWidget(pill_);
    cardLayout->addWidget(instruction_, 1);
    cardLayout->addSpacing(8);
    cardLayout->addWidget(check_);
    layout->addWidget(card_);

    field_->setObjectName(QStringLiteral("tutorialPracticeField"));
    field_->setPlaceholderText(QStringLiteral("Try Tavlo here\u2026"));
    field_->setAccessibleName(QStringLiteral("Test Tavlo"));
    field_->setMinimumHeight(44);
    QFont fieldFont = field_->font();
    fieldFont.setPixelSize(17);
    field_->setFont(fieldFont);
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { padding: 6px 10px; border-radius: 10px;"
                       " border: 1px solid rgba(128,128,128,0.35); background: palette(base); }"
                       "QLineEdit:focus { border: 2px solid palette(highlight); }"));
    layout->addWidget(field_);
    layout->addStretch(1);
    // The practice field is the one place in the onboarding where the trigger opens the picker.
    TriggerAcceptingField::mark(*field_);

    // The interaction signal is optional; without it the tutorial still learns of insertions
    // through the hub below.
    if (pickerInteractions != nullptr) {
        connections_.push_back(
            pickerInteractions->connect([this](EmojiPickerInteraction interaction) {
                if (fieldHasFocus()) {
                    tutorial_.record(interaction);
                }
            }));
    }
    connections_.push_back(hub.emojiPickerDidSelect.connect([this](const Emoji &) {
        if (fieldHasFocus()) {
            tutorial_.recordInsertion();
        }
    }));
    connections_.push_back(tutorial_.stage().observe([this](Stage) { refresh(); }));
    connections_.push_back(tutorial_.missionStatus().observe([this](Status status) {
        // Only the turn from todo to done chimes; reaching the end, already done, stays quiet.
        const bool turnedDone = lastStatus_ == Status::todo && status == Status::done;
        lastStatus_ = status;
        if (turnedDone && completionSound_ != nullptr) {
            completionSound_->play();
        }
        refresh();
    }));
    connections_.push_back(tutorial_.didNavigatePicker().observe([this](bool) { refresh(); }));
    connections_.push_back(tutorial_.didExpandPicker().observe([this](bool) { refresh(); }));
    connections_.push_back(tutorial_.keptOpenInsertions().observe([this](int) { refresh(); }));
    // Fills the card once at the end of construction, whether or not observing already reported
    // the current values.
    refresh();
}

// Both conditions count: a field can keep the focus within its window while another window is the
// active one.
bool OnboardingTutorialView::fieldHasFocus() const {
    return field_->hasFocus() && field_->window()->isActiveWindow();
}

// Every show begins with an empty, focused field. Unlike restart(), it leaves the tutorial's
// progress alone.
void OnboardingTutorialView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (completionSound_ != nullptr) {
        completionSound_->prepare();
    }
    if (prepareField_) {
        prepareField_();
    }
    field_->clear();
    field_->setFocus(Qt::OtherFocusReason);
}

// The card's colours are picked in refresh() from the light or dark palette, so a theme change has
// to run it again. A pending advance keeps its original time, because its key has not changed.
void OnboardingTutorialView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

void OnboardingTutorialView::restart() {
    if (prepareField_) {
        prepareField_();
    }
    field_->clear();
    // Without progress there is nothing to reset, but the field is still emptied and focused.
    if (tutorial_.hasProgress()) {
        tutorial_.reset();
    }
    field_->setFocus(Qt::OtherFocusReason);
}

// Called at the end of every refresh(), so it must tolerate repeats. If a mission is done at 0 s
// and the card is redrawn at 0.4 s, the key is equal, the call returns and the advance still comes
// at 1 s, not at 1.4 s.
void OnboardingTutorialView::scheduleAdvance() {
    const auto presentation = tutorial_.presentation();
    if (advanceKey_ == presentation) {
        return;
    }
    advanceKey_ = presentation;
    advanceTask_.cancel();
    if (presentation.status != Status::done || presentation.stage == Stage::complete) {
        return;
    }
    advanceTask_ = mainQueue_.postAfter(kAdvanceDelay, [this, presentation] {
        // Checked again when the task runs, so a wait begun for one presentation cannot advance a
        // different one.
        if (tutorial_.presentation() == presentation) {
            tutorial_.advance();
        }
    });
}

void OnboardingTutorialView::refresh() {
    const auto instruction = onboardingTutorialInstruction(tutorial_, triggerCharacter_);
    const bool done = tutorial_.missionStatus().value() == Status::done;
    const auto stage = tutorial_.stage().value();
    const bool canRestart = tutorial_.hasProgress();
    auto html = richInstruction(instruction.visible);
    // The closing text is not a mission to cross off, so at the complete stage it stays unstruck
    // even though the check mark and green border are shown.
    if (done && stage != Stage::complete) {
        html = QStringLiteral("<s>") + html + QStringLiteral("</s>");
    }
    instruction_->setText(html);
    const bool dark = onboarding_view::isDark(*this);
    instruction_->setForegroundRole(done ? QPalette::PlaceholderText : QPalette::WindowText);
    check_->setVisible(done);
    const auto count = QString::number(missionNumber(stage)) + QStringLiteral(" of 5");
    pill_->setText(stage == Stage::complete ? QStringLiteral("\u21BA Restart") : count);
    pill_->setEnabled(canRestart);
    // Tab focus only: a mouse click on the pill does not take the focus from the practice field,
    // and a disabled pill drops out of the Tab order.
    pill_->setFocusPolicy(canRestart ? Qt::TabFocus : Qt::NoFocus);
    const QString fill =
        dark ? (done ? QStringLiteral("rgba(255,255,255,0.005)")
                     : QStringLiteral("rgba(255,255,255,0.02)"))
             : (done ? QStringLiteral("rgba(255,255,255,0.1)") : QStringLiteral("palette(base)"));
    const QString border = done ? QStringLiteral("1.5px solid #34c759")
                                : QStringLiteral("1px solid rgba(128,128,128,0.25)");
    // The selector uses the object name set in the constructor, which keeps the border off the
    // labels inside the card. Renaming one without the other loses the styling.
    card_->setStyleSheet(
        QStringLiteral("#missionCard { background: %1; border: %2; border-radius: 16px; }")
            .arg(fill, border));
    card_->setAccessibleName(
        onboarding_view::fromUtf8(onboardingMissionCardLabel(tutorial_, instruction)));
    field_->setAccessibleDescription(onboarding_view::fromUtf8(instruction.fieldHint));
    scheduleAdvance();
}

} // namespace tavlo
