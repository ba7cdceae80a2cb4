/*
 * Edits the printer part of the badge settings: label type, die-cut size, tape width, badge length
 * and rotation. The controls express an edit as a badge::PrinterChange, which apply() merges into
 * the stored settings; badgeSettingsChanged then leads to showSettings(), which redraws the whole
 * panel. Custom size mode is the one piece of state kept here and not in the store, so it must be
 * set before the redraw that reads it. Both halves of the panel exist all the time, and the label
 * type decides which one is visible.
 */
#include "ui/settings/labeldesigner.h"

#include "storage/appstate.h"
#include "ui/settings/choicecard.h"
#include "ui/settings/designchoices.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/rule.h"
#include "ui/widgets/wheelguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

// The buddy link ties the label to its field, so that assistive tools can name the field by the
// label's text.
QLabel *fieldLabel(QWidget *parent, QWidget *buddy)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, TextRole::SectionLabel);
    label->setBuddy(buddy);
    return label;
}

// A field shows what is stored, but never rewrites what the user is typing into it: a width of 0
// and a null height are what an empty, unreadable or non-positive field stands for.
void showNumber(QLineEdit *field, std::optional<int> stored)
{
    // Zero, negative and missing values all become "no number", which is shown as an empty field.
    const std::optional<int> value = stored && *stored > 0 ? stored : std::nullopt;
    // The text is left alone while it still reads as the stored value. If the user empties the
    // width, 0 is stored, both sides are "no number" and the field stays as typed. If another
    // source stores 50 while the field reads 62, the text is replaced even though it has the
    // focus.
    if (field->hasFocus() && badge::readSizeField(field->text()) == value)
        return;
    const QString text = value ? QString::number(*value) : QString();
    // Setting the same text again would still move the cursor and drop the undo history.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

LabelDesigner::LabelDesigner(storage::AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_tr(state),
      m_customSize(badge::startsInCustomSizeMode(state.badgeSettings().printer))
{
    setObjectName(QStringLiteral("labelDesigner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_typeLabel = new QLabel(this);
    m_typeLabel->setTextFormat(Qt::PlainText);
    setTextRole(m_typeLabel, TextRole::SectionLabel);
    layout->addWidget(m_typeLabel);
    auto *types = new QHBoxLayout;
    types->setSpacing(12);
    m_dieCut = new ChoiceCard(this);
    m_dieCut->setObjectName(QStringLiteral("labelTypeDieCut"));
    m_continuous = new ChoiceCard(this);
    m_continuous->setObjectName(QStringLiteral("labelTypeContinuous"));
    types->addWidget(m_dieCut, 1);
    types->addWidget(m_continuous, 1);
    layout->addLayout(types);
    for (auto [card, type] : { std::pair { m_dieCut, "die-cut" }, std::pair { m_continuous, "continuous" } }) {
        const QString labelType = QString::fromLatin1(type);
        connect(card, &Card::clicked, this, [this, labelType] {
            const std::optional<badge::PrinterChange> change
                = badge::labelTypeChange(m_state.badgeSettings().printer, labelType);
            // Without a change to make, the click leaves both the store and the custom size mode
            // as they are.
            if (!change)
                return;
            // Cleared before apply(), whose redraw reads it. Switching to tape ends custom mode,
            // so a later return to die-cut does not open the custom fields by itself.
            if (labelType == QLatin1String("continuous"))
                m_customSize = false;
            apply(*change);
        });
    }

    // Die-cut: a listed size or a custom one.
    m_dieCutPart = new QWidget(this);
    auto *dieCut = new QVBoxLayout(m_dieCutPart);
    dieCut->setContentsMargins(0, 0, 0, 0);
    dieCut->setSpacing(6);
    m_size = new QComboBox(m_dieCutPart);
    m_size->setObjectName(QStringLiteral("labelSize"));
    guardWheel(m_size);
    for (const badge::LabelSize &size : badge::DIE_CUT_SIZES)
        m_size->addItem(size.label);
    // The entry for a custom size. It has to stay last: its index is the number of listed sizes,
    // and retranslate() and showSettings() reach it as count() - 1. Its text is set by
    // retranslate().
    m_size->addItem(QString());
    m_sizeLabel = fieldLabel(m_dieCutPart, m_size);
    dieCut->addWidget(m_sizeLabel);
    dieCut->addWidget(m_size);
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        // With five listed sizes, indexes 0 to 4 are sizes and 5 is the custom entry. Choosing
        // that one stores nothing, so no change signal would follow and the redraw is called
        // directly.
        if (index >= badge::DIE_CUT_SIZES.size()) {
            m_customSize = true;
            showSettings();
            return;
        }
        // Must come before apply(): while the mode is on, showSettings() selects the custom entry
        // whatever size is stored.
        m_customSize = false;
        apply(badge::dieCutSizeChange(index));
    });
    m_customPart = new QWidget(m_dieCutPart);
    auto *custom = new QGridLayout(m_customPart);
    custom->setContentsMargins(0, 6, 0, 0);
    custom->setHorizontalSpacing(12);
    custom->setVerticalSpacing(6);
    m_width = new QLineEdit(m_customPart);
    m_width->setObjectName(QStringLiteral("customWidth"));
    m_height = new QLineEdit(m_customPart);
    m_height->setObjectName(QStringLiteral("customHeight"));
    m_widthLabel = fieldLabel(m_customPart, m_width);
    m_heightLabel = fieldLabel(m_customPart, m_height);
    // The minimum is said under the fields: a placeholder "1" would read as a value.
    m_sizeHint = new QLabel(m_customPart);
    m_sizeHint->setObjectName(QStringLiteral("customSizeHint"));
    m_sizeHint->setWordWrap(true);
    setTextRole(m_sizeHint, TextRole::Hint);
    custom->addWidget(m_widthLabel, 0, 0);
    custom->addWidget(m_heightLabel, 0, 1);
    custom->addWidget(m_width, 1, 0);
    custom->addWidget(m_height, 1, 1);
    custom->addWidget(m_sizeHint, 2, 0, 1, 2);
    dieCut->addWidget(m_customPart);
    // textEdited is emitted for the user's typing but not for setText(), so the fields can be
    // filled by showNumber() without storing again.
    connect(
        m_width, &QLineEdit::textEdited, this, [this](const QString &text) { apply(badge::widthFieldChange(text)); });
    connect(
        m_height, &QLineEdit::textEdited, this, [this](const QString &text) { apply(badge::heightFieldChange(text)); });
    layout->addWidget(m_dieCutPart);

    // Continuous tape: its width and the length each badge is cut at.
    m_continuousPart = new QWidget(this);
    auto *continuous = new QVBoxLayout(m_continuousPart);
    continuous->setContentsMargins(0, 0, 0, 0);
    continuous->setSpacing(6);
    m_tape = new QComboBox(m_continuousPart);
    m_tape->setObjectName(QStringLiteral("tapeWidth"));
    guardWheel(m_tape);
    m_tapeLabel = fieldLabel(m_continuousPart, m_tape);
    continuous->addWidget(m_tapeLabel);
    continuous->addWidget(m_tape);
    // The width comes from the entry's data and not from its "62 mm" text. It may also be the
    // extra entry for a stored width outside the list.
    connect(m_tape, &QComboBox::activated, this,
        [this](int index) { apply(badge::PrinterChange { .labelWidth = m_tape->itemData(index).toInt() }); });
    continuous->addSpacing(6);
    m_length = new QLineEdit(m_continuousPart);
    m_length->setObjectName(QStringLiteral("badgeLength"));
    m_lengthLabel = fieldLabel(m_continuousPart, m_length);
    continuous->addWidget(m_lengthLabel);
    auto *lengths = new QHBoxLayout;
    lengths->setSpacing(8);
    for (int preset : badge::BADGE_LENGTH_PRESETS) {
        QPushButton *button = makeButton(ButtonKind::Outlined, QStringLiteral("%1 mm").arg(preset), m_continuousPart);
        button->setObjectName(QStringLiteral("lengthPreset%1").arg(preset));
        button->setCheckable(true);
        // A checkable button flips its own state before clicked is emitted. The redraw that
        // follows apply() sets it back to what the stored length says.
        connect(button, &QPushButton::clicked, this,
            [this, preset] { apply(badge::PrinterChange { .labelHeight = std::optional<int>(preset) }); });
        lengths->addWidget(button);
        m_lengthPresets.append(button);
    }
    lengths->addWidget(m_length, 1);
    continuous->addLayout(lengths);
    // The badge length and the die-cut height are the same stored value, labelHeight, so both
    // fields build their change in the same way.
    connect(
        m_length, &QLineEdit::textEdited, this, [this](const QString &text) { apply(badge::heightFieldChange(text)); });
    m_lengthHint = new QLabel(m_continuousPart);
    m_lengthHint->setTextFormat(Qt::PlainText);
    m_lengthHint->setWordWrap(true);
    setTextRole(m_lengthHint, TextRole::Hint);
    continuous->addWidget(m_lengthHint);
    layout->addWidget(m_continuousPart);

    m_rotatePart = new QWidget(this);
    auto *rotate = new QVBoxLayout(m_rotatePart);
    rotate->setContentsMargins(0, 4, 0, 0);
    rotate->setSpacing(12);
    rotate->addWidget(makeRule(m_rotatePart));
    m_rotate = new QCheckBox(m_rotatePart);
    m_rotate->setObjectName(QStringLiteral("rotateLabel"));
    rotate->addWidget(m_rotate);
    connect(m_rotate, &QCheckBox::toggled, this, [this](bool on) { apply(badge::PrinterChange { .rotate = on }); });
    layout->addWidget(m_rotatePart);

    connect(&m_state, &storage::AppState::badgeSettingsChanged, this, &LabelDesigner::showSettings);
    // Last, because retranslate() and the showSettings() it ends with use nearly all the widgets
    // created above.
    m_tr.bind(this, [this] { retranslate(); });
}

void LabelDesigner::apply(const badge::PrinterChange &change)
{
    badge::BadgeSettings settings = m_state.badgeSettings();
    // A record without a stored type takes it from the height; a new length must not turn the tape
    // into a die-cut label (or an emptied height a die-cut label into tape) under the user's hands.
    badge::PrinterChange pinned = change;
    // The type is read from the settings before the change. Say a record has no type and no height
    // and counts as tape: typing "1" as its length would make the height decide for die-cut, so
    // "continuous" is stored along with the 1. A change that brings its own type, or a record that
    // has one, is left alone.
    if (pinned.labelHeight && !pinned.labelType && !settings.printer.labelType)
        pinned.labelType = badge::labelTypeOf(settings.printer);
    settings.printer = badge::applyPrinterChange(settings.printer, pinned);
    // Nothing to store means no change signal, yet the controls may already differ from the store.
    // Clicking the pressed length preset unchecks it without changing the length, and this redraw
    // checks it again.
    if (settings == m_state.badgeSettings()) {
        showSettings();
        return;
    }
    m_state.setBadgeSettings(settings);
}

void LabelDesigner::retranslate()
{
    m_typeLabel->setText(m_tr(QStringLiteral("label.type")));
    m_dieCut->setTexts(m_tr(QStringLiteral("label.dieCut")), m_tr(QStringLiteral("label.dieCutDesc")));
    m_continuous->setTexts(m_tr(QStringLiteral("label.continuous")), m_tr(QStringLiteral("label.continuousDesc")));
    m_sizeLabel->setText(m_tr(QStringLiteral("label.size")));
    // Only the last entry is translated; the listed sizes keep the labels they were added with.
    m_size->setItemText(m_size->count() - 1, m_tr(QStringLiteral("settings.labelSizeCustom")));
    m_widthLabel->setText(m_tr(QStringLiteral("settings.labelWidth")));
    m_heightLabel->setText(m_tr(QStringLiteral("settings.labelHeight")));
    const QString minimum = m_tr(QStringLiteral("label.sizeMinimum"));
    m_sizeHint->setText(minimum);
    m_width->setAccessibleDescription(minimum);
    m_height->setAccessibleDescription(minimum);
    m_tapeLabel->setText(m_tr(QStringLiteral("label.tapeWidth")));
    m_lengthLabel->setText(m_tr(QStringLiteral("label.length")));
    m_length->setPlaceholderText(m_tr(QStringLiteral("label.lengthAuto")));
    m_rotate->setText(literalButtonText(m_tr(QStringLiteral("settings.rotate"))));
    // The length hint is both translated and computed from the settings, so it is set in
    // showSettings() and has to be refreshed after a change of language.
    showSettings();
}

void LabelDesigner::showSettings()
{
    const badge::PrinterSettings &printer = m_state.badgeSettings().printer;
    const bool dieCut = badge::labelTypeOf(printer) == QLatin1String("die-cut");
    m_dieCut->setChosen(dieCut);
    m_continuous->setChosen(!dieCut);
    m_dieCutPart->setVisible(dieCut);
    m_continuousPart->setVisible(!dieCut);

    const QSignalBlocker sizeBlocker(m_size);
    const int index = badge::dieCutSizeIndex(printer);
    // The custom entry stands for two cases: the user is in custom mode, even if the numbers
    // happen to match a listed size, or no listed size matches and the index is negative.
    m_size->setCurrentIndex(m_customSize || index < 0 ? m_size->count() - 1 : index);
    m_customPart->setVisible(dieCut && m_customSize);
    showNumber(m_width, printer.labelWidth);
    // This field and m_length show the same stored height. While the user types in one, the other
    // has no focus and simply follows.
    showNumber(m_height, printer.labelHeight);

    // A stored width outside the fixed list changes the entries themselves, so the list is built
    // anew from the current width on each redraw.
    showChoices(m_tape, tapeWidthChoices(printer.labelWidth), printer.labelWidth);
    for (int i = 0; i < m_lengthPresets.size(); ++i) {
        QPushButton *preset = m_lengthPresets.at(i);
        // An unset height equals no preset, so with automatic length no button is pressed.
        const bool pressed = printer.labelHeight == badge::BADGE_LENGTH_PRESETS.at(i);
        // setChecked() may emit toggled but not clicked, so this does not run the preset's
        // handler.
        preset->setChecked(pressed);
        // A pressed length reads as the chosen one: filled like a main action.
        const QString kind = pressed ? QStringLiteral("filled") : QStringLiteral("outlined");
        // A changed dynamic property does not restyle a widget by itself, so the style has to be
        // taken off and applied again. That is done only for a button whose kind really changes,
        // since this method runs on every keystroke that changes the settings.
        if (preset->property("kind").toString() != kind) {
            preset->setProperty("kind", kind);
            preset->style()->unpolish(preset);
            preset->style()->polish(preset);
        }
    }
    showNumber(m_length, printer.labelHeight);
    // The automatic length depends on the tape width, so the hint is written again on every
    // redraw.
    m_lengthHint->setText(m_tr(QStringLiteral("label.lengthHint"),
        { { QStringLiteral("auto"), badge::autoLabelLength(printer.labelWidth) } }));

    m_rotatePart->setVisible(badge::rotateShown(printer));
    // The handler listens to toggled, which setChecked() emits too; unblocked, showing the stored
    // value would run apply() from within the redraw.
    const QSignalBlocker rotateBlocker(m_rotate);
    m_rotate->setChecked(printer.rotate);
}

} // namespace lumbra::ui
