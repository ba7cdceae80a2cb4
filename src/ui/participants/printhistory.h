#pragma once

#include "storage/printjournal.h"
#include "ui/i18n.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace lumbra::ui {

class IconButton;

// Whether a record matches the history's search (`needle` trimmed and lower-cased): its name or a
// printer that took it or was tried.
bool historyMatches(const storage::JournalRecord &record, const QString &needle);

// The tooltip of a print's outcome: its whole error, then each printer's failure, escaped. Empty
// without any.
QString failureToolTip(const storage::JournalRecord &record);

// The prints of one event, newest first, filtered by the search; a new print comes in at the top.
class PrintHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Name, Source, Printer, Outcome, Reprint, ColumnCount };

    PrintHistoryModel(Translator tr, QObject *parent = nullptr);

    void setRecords(QList<storage::JournalRecord> newestFirst);
    void applyRecord(const storage::JournalRecord &record);
    void setSearch(const QString &search);
    // Which records can be printed again (their badge is in the list).
    void setCanReprint(std::function<bool(const storage::JournalRecord &)> canReprint);

    const QList<storage::JournalRecord> &records() const { return m_records; }
    const storage::JournalRecord &recordAt(int row) const { return m_records.at(m_visible.at(row)); }
    bool canReprint(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void filter();

    Translator m_tr;
    QList<storage::JournalRecord> m_records;
    QList<int> m_visible;
    QString m_needle;
    std::function<bool(const storage::JournalRecord &)> m_canReprint;
};

// The print history of the event as a side panel: search, "Export CSV…", and "Reprint" on each row.
class PrintHistoryPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int WIDTH = 880;

    PrintHistoryPanel(Translator tr, QString eventName, QWidget *parent = nullptr);

    PrintHistoryModel &model() { return *m_model; }
    // Asks where to save the export (a suggested file name in); empty: cancelled. A save dialog by
    // default.
    void setSaveFileChooser(std::function<QString(const QString &)> choose) { m_choose = std::move(choose); }
    QCoro::Task<> exportCsv();

Q_SIGNALS:
    void reprint(const lumbra::storage::JournalRecord &record);
    void closeRequested();
    // The export was written (path) or failed (message); for the screen's notices.
    void exported(const QString &path);
    void exportFailed(const QString &message);

private:
    void retranslate();
    void showEmptyState();

    Translator m_tr;
    QString m_eventName;
    PrintHistoryModel *m_model;
    QLabel *m_title;
    IconButton *m_close;
    QLineEdit *m_search;
    QPushButton *m_export;
    QTableView *m_table;
    QLabel *m_empty;
    std::function<QString(const QString &)> m_choose;
};

} // namespace lumbra::ui
