/*
 * Declares a settings card fed from two sides: the stored badge settings, and the outcome of the
 * last query to QZ Tray, which refreshInto puts into m_selection before showSettings redraws the
 * widgets from both.
 */
#pragma once

#include "ui/screencontext.h"
#include "ui/settings/printerselection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumbra::ui {

class ChoiceCard;
class IconButton;
class Notice;
class Spinner;

// QZ Tray's status and printers, how jobs are spread over the chosen ones, copies and colour, and
// the ways to the certificate, the wizard and the help pages.
class PrinterCard : public QWidget {
    Q_OBJECT
public:
    explicit PrinterCard(ScreenContext context, QWidget *parent = nullptr);

    bool isRefreshing() const { return m_refreshing; }
    const PrinterSelection &selection() const { return m_selection; }

Q_SIGNALS:
    // Sent when a refresh has ended, with or without a connection, once selection() and the
    // widgets are up to date.
    void refreshed();

private:
    void refresh();
    void retranslate();
    void showSettings();
    void showRows();
    void setPrinterNames(QStringList names);
    void writePrinter(const std::function<void(badge::PrinterSettings &)> &change);

    // Static with a QPointer, because the coroutine may still be waiting when the card is
    // destroyed and must not go on through this.
    static QCoro::Task<> refreshInto(QPointer<PrinterCard> card);
    static QCoro::Task<> saveCertificateFrom(QPointer<PrinterCard> card);

    ScreenContext m_context;
    PrinterSelection m_selection;
    bool m_refreshing = false;
    // Stays true for the life of the card once a save has worked.
    bool m_certificateSaved = false;
    QString m_savedPath;

    QLabel *m_statusSign;
    QLabel *m_status;
    IconButton *m_refresh;
    Spinner *m_refreshSpinner;
    QLabel *m_printersLabel;
    QLabel *m_printersHint;
    Notice *m_sameName;
    QLabel *m_noPrinters;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QLabel *m_orphans;
    QLabel *m_noneSelected;
    QWidget *m_strategy;
    QLabel *m_strategyLabel;
    QLabel *m_strategyHint;
    ChoiceCard *m_roundRobin;
    ChoiceCard *m_duplicate;
    QLabel *m_copiesLabel;
    QComboBox *m_copies;
    QCheckBox *m_blackAndWhite;
    QPushButton *m_certificate;
    QLabel *m_savedTo;
    QLabel *m_certificateError;
    QPushButton *m_wizard;
    QPushButton *m_help;
};

} // namespace lumbra::ui
