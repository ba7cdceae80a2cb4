/*
 * Three panels edit the stored badge settings: the template, the element switches and the date
 * format. A user's action copies the current settings, changes one field and stores the whole
 * record; badgeSettingsChanged then leads back to showSettings(), which redraws the controls from
 * the store. The redraw must not count as user input, so it blocks the check boxes' signals, while
 * the drop-down listens only to a signal that user choices emit. Cards and check boxes are matched
 * to the badge lists by index, so they are created in list order.
 */
#include "ui/settings/designsections.h"

#include "badge/labeldesign.h"
#include "storage/appstate.h"
#include "ui/settings/choicecard.h"
#include "ui/settings/designchoices.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/wheelguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace lumbra::ui {

TemplateChoice::TemplateChoice(storage::AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("templateChoice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const badge::TemplateInfo &info : badge::TEMPLATES) {
        auto *card = new ChoiceCard(this);
        card->setObjectName(QStringLiteral("template-") + info.id);
        card->setTexts(info.name, info.description);
        const QString id = info.id;
        connect(card, &Card::clicked, this, [this, id] {
            badge::BadgeSettings settings = m_state.badgeSettings();
            // Compares with the raw stored id, not the resolved one. When a stored id resolves to
            // another, the card of the resolved id is shown as chosen, and a click on it still
            // stores its id.
            if (settings.templateId == id)
                return;
            settings.templateId = id;
            m_state.setBadgeSettings(settings);
        });
        row->addWidget(card, 1);
        m_cards.append(card);
    }
    connect(&m_state, &storage::AppState::badgeSettingsChanged, this, &TemplateChoice::showSettings);
    showSettings();
}

void TemplateChoice::showSettings()
{
    // Resolved first, so that a stored id which is not itself a template's can still mark the card
    // of the template it stands for.
    const QString chosen = badge::resolveTemplateId(m_state.badgeSettings().templateId);
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards.at(i)->setChosen(badge::TEMPLATES.at(i).id == chosen);
}

ElementSwitches::ElementSwitches(storage::AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_tr(state)
{
    setObjectName(QStringLiteral("elementSwitches"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const badge::ElementSwitch &element : badge::ELEMENT_SWITCHES) {
        auto *row = new QVBoxLayout;
        row->setSpacing(2);
        auto *box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("element-") + QString::fromLatin1(element.key));
        row->addWidget(box);
        auto *note = new QLabel(this);
        note->setTextFormat(Qt::PlainText);
        note->setObjectName(QStringLiteral("compactNote-") + QString::fromLatin1(element.key));
        setTextRole(note, TextRole::Hint);
        // Indents the note to where the text of the check box begins: with an indicator of 16
        // pixels and a spacing of 6 the margin is 22.
        note->setContentsMargins(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box),
            0, 0, 0);
        note->setVisible(false);
        row->addWidget(note);
        layout->addLayout(row);
        // A pointer to the member of the badge config that this row switches. The handler keeps
        // its own copy, so one piece of code serves every row.
        const auto field = element.field;
        // Toggled, not clicked: a screen reader's toggle action changes the box without a click.
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            badge::BadgeSettings settings = m_state.badgeSettings();
            settings.config.*field = on;
            m_state.setBadgeSettings(settings);
        });
        m_boxes.append(box);
        m_compactNotes.append(note);
    }
    m_personalizationNote = new QLabel(this);
    m_personalizationNote->setTextFormat(Qt::PlainText);
    m_personalizationNote->setObjectName(QStringLiteral("personalizationNote"));
    m_personalizationNote->setWordWrap(true);
    setTextRole(m_personalizationNote, TextRole::Hint);
    layout->addSpacing(4);
    layout->addWidget(m_personalizationNote);
    connect(&m_state, &storage::AppState::badgeSettingsChanged, this, &ElementSwitches::showSettings);
    // Comes after the widgets are created, because retranslate() writes to the boxes and both
    // kinds of notes and then calls showSettings().
    m_tr.bind(this, [this] { retranslate(); });
}

void ElementSwitches::retranslate()
{
    for (int i = 0; i < m_boxes.size(); ++i) {
        m_boxes.at(i)->setText(literalButtonText(m_tr(QString::fromLatin1(badge::ELEMENT_SWITCHES.at(i).labelKey))));
        m_compactNotes.at(i)->setText(m_tr(QStringLiteral("label.notOnCompact")));
    }
    m_personalizationNote->setText(m_tr(QStringLiteral("settings.personalizationHint")));
    showSettings();
}

void ElementSwitches::showSettings()
{
    const badge::BadgeSettings &settings = m_state.badgeSettings();
    const bool compact = badge::isCompactPrinter(settings.printer);
    for (int i = 0; i < m_boxes.size(); ++i) {
        const badge::ElementSwitch &element = badge::ELEMENT_SWITCHES.at(i);
        const bool locked = compact && badge::elementHiddenOnCompact(element.key);
        QCheckBox *box = m_boxes.at(i);
        // Without the blocker, unticking a locked box would emit toggled, and the handler would
        // store false over the value that has to survive the compact label.
        const QSignalBlocker blocker(box);
        // A stored true on a locked row gives !true && true, so the box is unticked while the
        // store keeps true. Once the printer is no longer compact, the same expression gives true
        // and the tick returns.
        box->setChecked(!locked && settings.config.*(element.field));
        box->setEnabled(!locked);
        m_compactNotes.at(i)->setVisible(locked);
    }
}

DateFormatChoice::DateFormatChoice(storage::AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_formats(new QComboBox(this))
{
    setObjectName(QStringLiteral("dateFormatChoice"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_formats->setObjectName(QStringLiteral("dateFormat"));
    guardWheel(m_formats);
    layout->addWidget(m_formats);
    // activated comes from the user's choice only, not from setCurrentIndex(), so a redraw never
    // stores anything.
    connect(m_formats, &QComboBox::activated, this, [this](int index) {
        badge::BadgeSettings settings = m_state.badgeSettings();
        const QString format = m_formats->itemData(index).toString();
        // Compared with the format as shown: when the stored format is empty, picking the first
        // entry matches and the empty value stays stored.
        if (format == shownDateFormat(settings.dateFormat))
            return;
        settings.dateFormat = format;
        m_state.setBadgeSettings(settings);
    });
    connect(&m_state, &storage::AppState::badgeSettingsChanged, this, &DateFormatChoice::showSettings);
    showSettings();
}

void DateFormatChoice::showSettings()
{
    const QString stored = m_state.badgeSettings().dateFormat;
    // The list and the current value both come from the same stored format, so an unknown one is
    // added as an entry and then selected.
    showChoices(m_formats, dateFormatChoices(stored), shownDateFormat(stored));
}

} // namespace lumbra::ui
