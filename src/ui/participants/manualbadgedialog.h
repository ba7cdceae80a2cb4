#pragma once

#include "storage/printjournal.h"
#include "ui/i18n.h"
#include "ui/widgets/dialogframe.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumbra::ui {

// The four trimmed texts of a custom badge.
using ManualBadgeFields = storage::CustomBadge;

bool canPrintManualBadge(const QString &firstName, const QString &lastName);

// "Print Custom Badge": a badge for someone who is not on the list. The typed values stay when the
// dialog is closed without printing; a print that ends empties them and closes the dialog.
class ManualBadgeDialog : public DialogFrame {
    Q_OBJECT
public:
    using Print = std::function<QCoro::Task<>(ManualBadgeFields)>;

    ManualBadgeDialog(Translator tr, Print print, QWidget *parent);

    bool isPrinting() const { return m_printing; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void updateButton();
    QCoro::Task<> printBadge();

    Translator m_tr;
    Print m_print;
    QLabel *m_description;
    QLabel *m_firstNameLabel;
    QLabel *m_lastNameLabel;
    QLabel *m_positionLabel;
    QLabel *m_organisationLabel;
    QLineEdit *m_firstName;
    QLineEdit *m_lastName;
    QLineEdit *m_position;
    QLineEdit *m_organisation;
    QPushButton *m_printButton;
    bool m_printing = false;
};

} // namespace lumbra::ui
