/*
 * Builds a clickable card with a bold title beside a tick and a wrapped description below. Nothing
 * here reacts to a click: the owner listens for it and calls setChosen() on the cards of its
 * group.
 */
#include "ui/settings/choicecard.h"

#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/icons.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumbra::ui {

ChoiceCard::ChoiceCard(QWidget *parent)
    : Card(parent), m_title(new QLabel(this)), m_description(new QLabel(this)), m_tick(new QLabel(this))
{
    setClickable(true);
    body()->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    QFont titleFont = ui::font(TextRole::Body);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::PlainText);
    top->addWidget(m_title, 1);
    m_tick->setPixmap(iconPixmap(QStringLiteral("check"), themeTokens().primary, 16, devicePixelRatioF()));
    m_tick->setFixedSize(16, 16);
    top->addWidget(m_tick, 0, Qt::AlignTop);
    body()->addLayout(top);
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    setTextRole(m_description, TextRole::Hint);
    body()->addWidget(m_description);
    // Takes up the spare height, so the texts stay at the top when a neighbouring card in the row
    // is taller.
    body()->addStretch(1);
    // Gives the tick its hidden state and its size policy from the start, before the owner says
    // which card is chosen.
    setChosen(false);
}

void ChoiceCard::setTexts(const QString &title, const QString &description)
{
    m_title->setText(title);
    m_description->setText(description);
    setAccessibleName(title);
    setAccessibleDescription(description);
}

void ChoiceCard::setChosen(bool chosen)
{
    setSelected(chosen);
    // Keeps its room when hidden, so choosing does not move the title.
    QSizePolicy policy = m_tick->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_tick->setSizePolicy(policy);
    m_tick->setVisible(chosen);
    // Mirrors the state as a dynamic property, which can be read by name without knowing the
    // class.
    setProperty("chosen", chosen);
}

} // namespace lumbra::ui
