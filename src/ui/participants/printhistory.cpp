/*
 * Shows an event's print records as a searchable table and writes them out as CSV. The model holds
 * the full list in m_records, newest first, and in m_visible the indexes of the records that pass
 * the search; a table row is a position in m_visible and reaches its record through recordAt. A
 * new record, a new list or a new needle rebuilds m_visible inside a model reset, which also makes
 * the panel choose between the table and the empty hint. The panel prints nothing itself: a click
 * in the reprint column goes out as a signal, and so does the result of an export.
 */
#include "ui/participants/printhistory.h"

#include "native/detach.h"
#include "storage/journalcsv.h"
#include "ui/participants/badgeentries.h"
#include "ui/participants/printtexts.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plaintooltip.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace lumbra::ui {

using storage::JournalRecord;
using storage::PrintOutcome;

namespace {

// A print from the current local day shows only its clock time, such as 09:31:05; one from another
// day gets its date in front. The day is compared at each call, so a row drawn again after
// midnight switches to the long form.
QString historyTime(qint64 timeMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timeMs).toLocalTime();
    if (at.date() == QDate::currentDate())
        return at.toString(QStringLiteral("HH:mm:ss"));
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A file name without the characters file systems or shells trip over.
QString safeFileName(const QString &name)
{
    // Unwanted characters become spaces first, so that simplified() can trim the ends and fold
    // runs into one before the spaces turn into hyphens: "Expo: Hall 2/3" gives "Expo-Hall-2-3".
    QString safe;
    for (const QChar c : name)
        safe.append(c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char(' '));
    safe = safe.simplified().replace(QLatin1Char(' '), QLatin1Char('-'));
    // A name made only of punctuation leaves nothing, and the suggested file name would then be
    // just its suffix.
    return safe.isEmpty() ? QStringLiteral("print-history") : safe;
}

// Empty when written, else why not.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // on the way leaves an earlier export at this path as it was. A short write counts as a
    // failure too, and commit() is then not reached.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace

QString failureToolTip(const JournalRecord &record)
{
    QStringList lines;
    if (!record.error.isEmpty())
        lines.append(record.error);
    // The tries are listed whatever the outcome, so a print that another printer took in the end
    // can still tell why the first one failed.
    for (const storage::JournalPrinterTry &attempt : record.tries)
        if (!attempt.error.isEmpty())
            lines.append(attempt.printer + QStringLiteral(": ") + attempt.error);
    if (lines.isEmpty())
        return {};
    // Rich text that shows the escaped texts as they are: a tooltip in plain text would be read as
    // markup when an error looks like it, and would not wrap.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + lines.join(QLatin1Char('\n')).toHtmlEscaped()
        + QStringLiteral("</p>");
}

bool historyMatches(const JournalRecord &record, const QString &needle)
{
    // An empty needle matches any record, which is how clearing the search brings the whole list
    // back. Only the record's texts are lower-cased here, so a needle with capitals would find
    // nothing.
    if (needle.isEmpty() || record.name.toLower().contains(needle))
        return true;
    for (const QString &printer : record.printedOn)
        if (printer.toLower().contains(needle))
            return true;
    for (const storage::JournalPrinterTry &attempt : record.tries)
        if (attempt.printer.toLower().contains(needle))
            return true;
    return false;
}

PrintHistoryModel::PrintHistoryModel(Translator tr, QObject *parent) : QAbstractTableModel(parent), m_tr(tr) { }

void PrintHistoryModel::setRecords(QList<JournalRecord> newestFirst)
{
    // m_visible holds indexes into m_records, so both have to change within one reset: a view
    // reading in between could follow an old index into the new list. The order is taken from the
    // caller and not sorted here.
    beginResetModel();
    m_records = std::move(newestFirst);
    filter();
    endResetModel();
}

void PrintHistoryModel::applyRecord(const JournalRecord &record)
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).id != record.id)
            continue;
        m_records[i] = record;
        // The place in m_records is not the table row: with m_visible holding 0 and 3, record 3 is
        // on row 1. A record hidden by the search gives -1, and then there is nothing to repaint.
        const qsizetype row = m_visible.indexOf(int(i));
        if (row >= 0)
            Q_EMIT dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
        return;
    }
    // An unknown id is taken as the newest print and goes on top without a look at its time. That
    // moves the index of all other records up by one, so m_visible is rebuilt rather than patched.
    beginResetModel();
    m_records.prepend(record);
    filter();
    endResetModel();
}

void PrintHistoryModel::setSearch(const QString &search)
{
    const QString needle = searchNeedle(search);
    // Compared after normalising, so an edit that leaves the needle the same costs no reset of the
    // table.
    if (needle == m_needle)
        return;
    beginResetModel();
    m_needle = needle;
    filter();
    endResetModel();
}

void PrintHistoryModel::setCanReprint(std::function<bool(const JournalRecord &)> canReprint)
{
    // The predicate is kept, not its answers: canReprint asks it again for each reprint text and
    // each click on that column. It should therefore be cheap, and what it captures has to live as
    // long as the model uses it.
    m_canReprint = std::move(canReprint);
}

// Without a predicate no row can be printed again. The row has to be a valid one, since recordAt
// does not check the range itself.
bool PrintHistoryModel::canReprint(int row) const
{
    return m_canReprint && m_canReprint(recordAt(row));
}

void PrintHistoryModel::filter()
{
    // Run this only between beginResetModel and endResetModel, as the three callers do, because it
    // swaps the rows without telling the views. Indexes are added in ascending order, so the
    // visible rows stay newest first.
    m_visible.clear();
    m_visible.reserve(m_records.size());
    for (int i = 0; i < m_records.size(); ++i)
        if (historyMatches(m_records.at(i), m_needle))
            m_visible.append(i);
}

int PrintHistoryModel::rowCount(const QModelIndex &parent) const
{
    // Qt asks for the children of a cell through a valid parent; a flat table has to answer 0
    // there, here and in columnCount.
    return parent.isValid() ? 0 : int(m_visible.size());
}

int PrintHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PrintHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const JournalRecord &record = recordAt(index.row());
    const bool failed = record.outcome == PrintOutcome::Failed;
    // A failure shows its error, marked by the red sign and colour, so the error itself has the room.
    if (role == Qt::DisplayRole && index.column() == Outcome && failed)
        return record.error;
    if (role == Qt::DecorationRole && index.column() == Outcome && failed)
        return icon(QStringLiteral("circle-x"), themeTokens().destructive);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case Time:
            return historyTime(record.timeMs);
        case Name:
            return record.name;
        case Source:
            return sourceText(record.source, m_tr);
        case Printer:
            return record.outcome == PrintOutcome::Viewer ? printerText(record.outcome, record.printedOn, m_tr)
                                                          : record.printedOn.join(QStringLiteral(", "));
        case Outcome:
            // The display text of a failure was already returned above, so the failed case here
            // serves the accessible text: a screen reader does not see the red sign and needs the
            // outcome named before the error.
            return failed || record.outcome == PrintOutcome::Skipped ? outcomeWithReason(record, m_tr)
                                                                     : outcomeText(record.outcome, m_tr);
        case Reprint:
            // An empty text leaves the cell blank, so the font and colour given to this column
            // below need no check of their own.
            return canReprint(index.row()) ? m_tr(QStringLiteral("prints.reprint")) : QString();
        }
    }
    if (role == Qt::ToolTipRole && index.column() == Outcome)
        return failureToolTip(record);
    if (role == Qt::FontRole && index.column() == Reprint) {
        QFont font = ui::font(TextRole::Body);
        font.setUnderline(true);
        return font;
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() == Outcome && failed)
            return themeTokens().destructive;
        if (index.column() == Reprint)
            return themeTokens().primary;
    }
    return {};
}

QVariant PrintHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time:
        return m_tr(QStringLiteral("prints.columnTime"));
    case Name:
        return m_tr(QStringLiteral("prints.columnName"));
    case Source:
        return m_tr(QStringLiteral("prints.columnSource"));
    case Printer:
        return m_tr(QStringLiteral("prints.columnPrinter"));
    case Outcome:
        return m_tr(QStringLiteral("prints.columnOutcome"));
    }
    // The reprint column has no case above and so keeps a blank header.
    return {};
}

PrintHistoryPanel::PrintHistoryPanel(Translator tr, QString eventName, QWidget *parent)
    : QFrame(parent), m_tr(tr), m_eventName(std::move(eventName)), m_model(new PrintHistoryModel(tr, this)),
      m_title(new QLabel(this)), m_close(new IconButton(QStringLiteral("x"), this)), m_search(new QLineEdit(this)),
      m_export(makeButton(ButtonKind::Outlined, {}, this)), m_table(new QTableView(this)), m_empty(new QLabel(this))
{
    setObjectName(QStringLiteral("printHistory"));
    setAutoFillBackground(true);
    // The style is tied to the object name set above. Without that selector the border and
    // background would also reach the child widgets, as a style sheet applies to the whole
    // subtree.
    setStyleSheet(QStringLiteral("#printHistory { background: %1; border-left: 1px solid %2; }")
                      .arg(themeTokens().card.name(), themeTokens().border.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *top = new QHBoxLayout;
    setTextRole(m_title, TextRole::Heading);
    m_title->setTextFormat(Qt::PlainText);
    top->addWidget(m_title, 1);
    m_close->setObjectName(QStringLiteral("historyClose"));
    connect(m_close, &QToolButton::clicked, this, &PrintHistoryPanel::closeRequested);
    top->addWidget(m_close);
    layout->addLayout(top);

    auto *tools = new QHBoxLayout;
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setSearch(text);
        showEmptyState();
    });
    tools->addWidget(m_search, 1);
    m_export->setObjectName(QStringLiteral("historyExport"));
    setButtonIcon(m_export, QStringLiteral("download"));
    // A click handler cannot await, so the task is handed to detach, and its result comes back
    // through the exported and exportFailed signals.
    connect(m_export, &QPushButton::clicked, this, [this] { detach(exportCsv()); });
    tools->addWidget(m_export);
    layout->addLayout(tools);

    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Sets the mode of all columns and so has to come before the line that lets the outcome column
    // stretch. The model must already be set, as a single section can only be addressed once it
    // exists. At the panel's width of 880, the margins take 48 and the fixed columns 574, which
    // leaves the outcome about 258 pixels, less the border and a scroll bar.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(PrintHistoryModel::Outcome, QHeaderView::Stretch);
    m_table->setColumnWidth(PrintHistoryModel::Time, 76);
    m_table->setColumnWidth(PrintHistoryModel::Name, 140);
    m_table->setColumnWidth(PrintHistoryModel::Source, 112);
    m_table->setColumnWidth(PrintHistoryModel::Printer, 150);
    m_table->setColumnWidth(PrintHistoryModel::Reprint, 96);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; border: none; border-bottom: 1px "
                       "solid %2; padding: 6px 4px; color: %3; }")
            .arg(themeTokens().card.name(), themeTokens().border.name(), themeTokens().mutedText.name()));
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setMouseTracking(true);
    // The cell of a record that cannot be printed again is blank but still clickable, so the check
    // is repeated here.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == PrintHistoryModel::Reprint && m_model->canReprint(index.row()))
            Q_EMIT reprint(m_model->recordAt(index.row()));
    });
    layout->addWidget(m_table, 1);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    setTextRole(m_empty, TextRole::Hint);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);
    // Records are also changed from outside through model(), and the reset signal is what tells
    // the panel. Replacing a record in place sends no reset and needs none, as it cannot make the
    // list empty or non-empty.
    connect(m_model, &QAbstractItemModel::modelReset, this, &PrintHistoryPanel::showEmptyState);
    m_tr.bind(this, [this] { retranslate(); });
    showEmptyState();
}

void PrintHistoryPanel::retranslate()
{
    m_title->setText(m_tr(QStringLiteral("prints.historyTitle")));
    m_close->setLabel(m_tr(QStringLiteral("prints.closeHistory")));
    m_search->setPlaceholderText(m_tr(QStringLiteral("prints.historySearch")));
    m_search->setAccessibleName(m_tr(QStringLiteral("prints.historySearch")));
    m_export->setText(literalButtonText(m_tr(QStringLiteral("prints.exportCsv"))));
    m_empty->setText(m_tr(QStringLiteral("prints.historyEmpty")));
    // The model translates its headers when asked, so the view has to be told to ask again after a
    // language change.
    Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, PrintHistoryModel::ColumnCount - 1);
}

void PrintHistoryPanel::showEmptyState()
{
    // Judged by all records, not by the visible rows: a search without a match leaves an empty
    // table with its headers, and the export stays enabled because it writes the whole list.
    const bool empty = m_model->records().isEmpty();
    m_table->setVisible(!empty);
    m_empty->setVisible(empty);
    m_export->setEnabled(!empty);
}

QCoro::Task<> PrintHistoryPanel::exportCsv()
{
    const QString suggested = safeFileName(m_eventName) + QStringLiteral("-prints.csv");
    QString path;
    if (m_choose) {
        path = m_choose(suggested);
    } else {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        path = QFileDialog::getSaveFileName(this, m_tr(QStringLiteral("prints.exportCsv")),
            QDir(folder).filePath(suggested), QStringLiteral("CSV (*.csv)"));
    }
    // Cancelling ends quietly, with neither signal sent.
    if (path.isEmpty())
        co_return;
    // The panel can be deleted while the file is being written. The pointer then turns null, and
    // after the await no member may be touched before it is checked.
    QPointer<PrintHistoryPanel> self(this);
    // The full list is exported, whatever the search shows. The copy is cheap because QList shares
    // its data, and it keeps later changes in the model away from the worker thread.
    const QList<JournalRecord> records = m_model->records();
    // Both the building of the CSV and the writing run in the worker, which keeps the window
    // responsive. The lambda captures values only, so it does not depend on the panel.
    QFuture<QString> writing
        = QtConcurrent::run([path, records] { return writeFile(path, storage::journalCsv(records)); });
    const QString failure = co_await writing;
    if (!self)
        co_return;
    if (failure.isEmpty())
        Q_EMIT exported(path);
    else
        Q_EMIT exportFailed(failure);
}

} // namespace lumbra::ui
