#pragma once

#include "ui/participants/bulkprintrunner.h"
#include "ui/screencontext.h"
#include "ui/widgets/dialogframe.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

namespace lumbra::ui {

class ParticipantListModel;

// "Print all…": which badges (all, not printed yet, chosen ticket types, the current search result),
// in which order, to the printers or into one PDF file; then the run's progress with Cancel, and
// how it ended with the jobs that failed and their Reprint. Reads the list and its prints from the
// screen's model, so the count follows the journal while the dialog is open.
class BulkPrintDialog : public DialogFrame {
    Q_OBJECT
public:
    BulkPrintDialog(ScreenContext context, const ParticipantListModel &model, BulkBadgeSource source, QString eventName,
        QWidget *parent);

    // Where "Save as PDF…" writes, asked when the run starts; an empty path cancels. A file dialog
    // unless set (tests).
    void setSaveFileChooser(std::function<QString(const QString &suggested)> choose) { m_choose = std::move(choose); }
    BulkPrintRunner &runner() { return *m_runner; }

    // The badges the current choice prints, in print order, as positions in the model's entries.
    QList<qsizetype> chosenBadges() const;

private:
    void retranslate();
    void updateCount();
    void start();
    void startRun(QList<BadgeEntry> badges, bool toFile, const QString &path);
    void showRunning(qsizetype total);
    void runOrdered(QList<BadgeEntry> badges, bool toFile, const QString &path);
    static QCoro::Task<> orderThenRun(QPointer<BulkPrintDialog> self, QList<BadgeEntry> entries,
        QList<qsizetype> chosen, BulkOrder order, QString language, bool toFile, QString path);
    void showProgress(qsizetype done, qsizetype total);
    void showOutcome(const BulkOutcome &outcome);
    void showPage(int page);
    BulkChoice choice() const;
    QList<qsizetype> chosenInListOrder() const;

    ScreenContext m_context;
    const ParticipantListModel &m_model;
    BulkBadgeSource m_source;
    QString m_eventName;
    std::function<QString(const QString &)> m_choose;
    BulkPrintRunner *m_runner;

    QStackedWidget *m_pages = nullptr;
    QLabel *m_whichLabel = nullptr;
    QRadioButton *m_whichAll = nullptr;
    QRadioButton *m_whichNotPrinted = nullptr;
    QRadioButton *m_whichTypes = nullptr;
    QRadioButton *m_whichSearch = nullptr;
    QListWidget *m_types = nullptr;
    QLabel *m_orderLabel = nullptr;
    QComboBox *m_order = nullptr;
    QLabel *m_whereLabel = nullptr;
    QRadioButton *m_wherePrinters = nullptr;
    QRadioButton *m_wherePdf = nullptr;
    QLabel *m_count = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_failuresTitle = nullptr;
    QVBoxLayout *m_failures = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_cancelRun = nullptr;
    QPushButton *m_done = nullptr;
    QElapsedTimer m_clock;
    bool m_cancelledEarly = false; // Cancel pressed while the badges were being put in order
    bool m_countDue = false;
};

} // namespace lumbra::ui
