/*
 * Declares the printer page, whose display follows from three values: the names found, whether a
 * load is running, and the selection. Loads and presses change them, and refresh brings the
 * widgets into line.
 */
#pragma once

#include "ui/screencontext.h"
#include "ui/wizard/steppage.h"
#include "ui/wizard/wizardsteps.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumbra::ui {

class Notice;
class Spinner;

// Step 3: QZ Tray's printers to choose from, starting with the stored choice.
class PrinterStep : public StepPage {
    Q_OBJECT

public:
    explicit PrinterStep(ScreenContext context, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QStringList selection() const { return m_selection; }

Q_SIGNALS:
    void finishRequested(lumbra::ui::WayOut way);
    // Emitted when a load has filled the page, also if it found no printers.
    void printersLoaded();

private:
    QCoro::Task<> loadPrinters();
    void showPrinters();
    void press(const QString &name);
    void finish();
    void retranslate();
    void refresh();

    ScreenContext m_context;
    QStringList m_found;
    // Starts true so that the page opens on the loading row, not on the message for an empty list.
    bool m_loading = true;
    // May hold names that are absent from m_found.
    QStringList m_selection;

    QWidget *m_loadingRow;
    Spinner *m_spinner;
    QLabel *m_loadingText;
    QWidget *m_noPrinters;
    QLabel *m_noPrintersText;
    QPushButton *m_retry;
    Notice *m_sameName;
    QVBoxLayout *m_printerList;
    QList<QPushButton *> m_printerButtons;
    QPushButton *m_finish;
    QPushButton *m_skip;
};

} // namespace lumbra::ui
