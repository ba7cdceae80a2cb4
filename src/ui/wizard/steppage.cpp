/*
 * Lays out the column that the wizard steps share: a round sign, the step line, title and
 * description, then an empty layout for the controls of the derived step. The labels start empty
 * until that step calls setTexts.
 */
#include "ui/wizard/steppage.h"

#include "ui/style/theme.h"
#include "ui/wizard/wizardsigns.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

constexpr int signDiameter = 64;

QLabel *centredLabel(const QString &objectName, TextRole role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

} // namespace

StepPage::StepPage(const QString &iconName, QWidget *parent) : QWidget(parent)
{
    // Gives the wrapping labels a known line length; the printer buttons also cut their names to
    // this width.
    setFixedWidth(columnWidth);

    m_sign = new QLabel(this);
    m_sign->setObjectName(QStringLiteral("wizardSign"));
    m_sign->setFixedSize(signDiameter, signDiameter);
    m_sign->setPixmap(roundSign(iconName, signDiameter, devicePixelRatioF()));

    m_stepLine = centredLabel(QStringLiteral("wizardStepLine"), TextRole::SectionLabel, this);
    m_title = centredLabel(QStringLiteral("wizardTitle"), TextRole::Title, this);
    m_text = centredLabel(QStringLiteral("wizardText"), TextRole::Subtitle, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Zero, so that the gaps are exactly the ones added below; the controls have their own spacing
    // of 12.
    column->setSpacing(0);
    column->addWidget(m_sign, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_stepLine);
    column->addSpacing(8);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_text);
    column->addSpacing(28);
    m_controls = new QVBoxLayout;
    m_controls->setSpacing(12);
    column->addLayout(m_controls);
}

void StepPage::setTexts(const QString &stepLine, const QString &title, const QString &text)
{
    // The capitals are for the eye; the accessible name keeps the original spelling for screen
    // readers.
    m_stepLine->setText(stepLine.toUpper());
    m_stepLine->setAccessibleName(stepLine);
    m_title->setText(title);
    m_text->setText(text);
}

} // namespace lumbra::ui
