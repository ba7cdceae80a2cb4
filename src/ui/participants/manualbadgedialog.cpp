/*
 * Collects four texts for a badge typed by hand and passes them, trimmed, to the print function
 * given at construction. Edits to the names switch the print button by a rule that printBadge()
 * checks again before it starts. Click and Return both lead to that coroutine, which waits for the
 * print, then empties and accepts the dialog or, after a failure, leaves it open as typed. While
 * m_printing is set, no second print starts and updateButton() leaves the button alone.
 */
#include "ui/participants/manualbadgedialog.h"

#include "native/detach.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

// One name is enough, and blanks do not count as one: ("  ", "Doe") may print, ("  ", "") may not.
bool canPrintManualBadge(const QString &firstName, const QString &lastName)
{
    return !firstName.trimmed().isEmpty() || !lastName.trimmed().isEmpty();
}

ManualBadgeDialog::ManualBadgeDialog(Translator tr, Print print, QWidget *parent)
    : DialogFrame(parent), m_tr(tr), m_print(std::move(print)), m_description(new QLabel(this)),
      m_firstNameLabel(new QLabel(this)), m_lastNameLabel(new QLabel(this)), m_positionLabel(new QLabel(this)),
      m_organisationLabel(new QLabel(this)), m_firstName(new QLineEdit(this)), m_lastName(new QLineEdit(this)),
      m_position(new QLineEdit(this)), m_organisation(new QLineEdit(this)),
      m_printButton(makeButton(ButtonKind::Filled, {}, this))
{
    setObjectName(QStringLiteral("manualBadgeDialog"));
    setPanelWidth(425);
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    setTextRole(m_description, TextRole::Subtitle);
    m_firstName->setObjectName(QStringLiteral("manualFirstName"));
    m_lastName->setObjectName(QStringLiteral("manualLastName"));
    m_position->setObjectName(QStringLiteral("manualPosition"));
    m_organisation->setObjectName(QStringLiteral("manualOrganisation"));
    m_printButton->setObjectName(QStringLiteral("manualPrint"));
    setButtonIcon(m_printButton, QStringLiteral("printer"));
    m_firstName->setPlaceholderText(QStringLiteral("Jane"));
    m_lastName->setPlaceholderText(QStringLiteral("Doe"));
    m_position->setPlaceholderText(QStringLiteral("Head of Innovation"));
    m_organisation->setPlaceholderText(QStringLiteral("Acme Corporation"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const QList<std::pair<QLabel *, QLineEdit *>> fields = { { m_firstNameLabel, m_firstName },
        { m_lastNameLabel, m_lastName }, { m_positionLabel, m_position }, { m_organisationLabel, m_organisation } };
    for (auto [label, field] : fields) {
        label->setBuddy(field);
        label->setTextFormat(Qt::PlainText);
        setTextRole(label, TextRole::SectionLabel);
    }
    grid->addWidget(m_firstNameLabel, 0, 0);
    grid->addWidget(m_lastNameLabel, 0, 1);
    grid->addWidget(m_firstName, 1, 0);
    grid->addWidget(m_lastName, 1, 1);
    // Rows 2 and 5 hold no widget and only set the groups apart: 8 pixels plus the spacing of 6 on
    // either side make 20.
    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(m_positionLabel, 3, 0, 1, 2);
    grid->addWidget(m_position, 4, 0, 1, 2);
    grid->setRowMinimumHeight(5, 8);
    grid->addWidget(m_organisationLabel, 6, 0, 1, 2);
    grid->addWidget(m_organisation, 7, 0, 1, 2);
    body()->addWidget(m_description);
    body()->addLayout(grid);
    buttons()->addStretch();
    buttons()->addWidget(m_printButton);
    setTabOrder(m_firstName, m_lastName);
    setTabOrder(m_lastName, m_position);
    setTabOrder(m_position, m_organisation);
    setTabOrder(m_organisation, m_printButton);

    // Only the names decide whether printing is allowed, so the other two fields are not connected
    // here.
    for (QLineEdit *field : { m_firstName, m_lastName })
        connect(field, &QLineEdit::textChanged, this, &ManualBadgeDialog::updateButton);
    // click() does nothing on a disabled button, so Return in a form without a name starts no
    // print.
    for (QLineEdit *field : { m_firstName, m_lastName, m_position, m_organisation })
        connect(field, &QLineEdit::returnPressed, m_printButton, &QPushButton::click);
    connect(m_printButton, &QPushButton::clicked, this, [this] { detach(printBadge()); });
    m_tr.bind(this, [this] { retranslate(); });
    updateButton();
}

void ManualBadgeDialog::retranslate()
{
    setTitle(m_tr(QStringLiteral("manualBadge.title")));
    m_description->setText(m_tr(QStringLiteral("manualBadge.description")));
    m_firstNameLabel->setText(m_tr(QStringLiteral("manualBadge.firstName")));
    m_lastNameLabel->setText(m_tr(QStringLiteral("manualBadge.lastName")));
    m_positionLabel->setText(m_tr(QStringLiteral("manualBadge.position")));
    m_organisationLabel->setText(m_tr(QStringLiteral("manualBadge.organization")));
    m_printButton->setText(literalButtonText(m_tr(QStringLiteral("manualBadge.printButton"))));
}

void ManualBadgeDialog::showEvent(QShowEvent *event)
{
    DialogFrame::showEvent(event);
    m_firstName->setFocus(Qt::PopupFocusReason);
}

void ManualBadgeDialog::updateButton()
{
    // The fields stay editable during a print, and a keystroke must not enable the busy button;
    // printBadge() calls this again at its end.
    if (!m_printing)
        m_printButton->setEnabled(canPrintManualBadge(m_firstName->text(), m_lastName->text()));
}

QCoro::Task<> ManualBadgeDialog::printBadge()
{
    if (m_printing || !canPrintManualBadge(m_firstName->text(), m_lastName->text()))
        co_return;
    // The dialog can be destroyed during the wait, so after it no member may be touched until this
    // pointer is checked.
    QPointer<ManualBadgeDialog> self(this);
    m_printing = true;
    setButtonBusy(m_printButton, true);
    setCloseRefused(true);
    // Read before the wait, so edits made meanwhile do not reach this badge; " Jane " goes out as
    // "Jane".
    ManualBadgeFields fields { m_firstName->text().trimmed(), m_lastName->text().trimmed(),
        m_position->text().trimmed(), m_organisation->text().trimmed() };
    bool printed = true;
    try {
        co_await m_print(std::move(fields));
    } catch (const std::exception &error) {
        // The failure is only logged here; the flag carries it past the clean-up that both results
        // share.
        printed = false;
        qWarning().noquote() << "Print failed:" << QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Has to be reset before updateButton(), which does nothing while it is set.
    m_printing = false;
    setCloseRefused(false);
    setButtonBusy(m_printButton, false);
    if (printed) {
        for (QLineEdit *field : { m_firstName, m_lastName, m_position, m_organisation })
            field->clear();
        accept();
    }
    // After a failure this enables the button for another try, provided a name is still there.
    updateButton();
}

} // namespace lumbra::ui
