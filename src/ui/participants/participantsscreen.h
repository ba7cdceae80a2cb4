#pragma once

#include "storage/printjournal.h"
#include "ui/participants/badgeentries.h"
#include "ui/participants/scanfield.h"
#include "ui/participants/tickettypefilter.h"
#include "ui/preview/badgesubject.h"
#include "ui/screencontext.h"
#include "ui/style/theme.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace lumbra::ui {

class BadgePreview;
class IconButton;
class ManualBadgeDialog;
class Notice;
class OfflineSign;
class ParticipantListModel;
class ParticipantRowDelegate;
class PrintHistoryPanel;
class ScanPoller;
class ScanStatus;

// Where badges are printed: the participants of one event, one row per badge, with search, a side
// panel with the live preview, custom badges and scan-to-print. Its state lives as long as the
// screen; the list is loaded once per visit.
class ParticipantsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int PANEL_WIDTH = 400;

    ParticipantsScreen(ScreenContext context, QJsonObject event, QWidget *parent = nullptr);
    ~ParticipantsScreen() override;

    bool isLoading() const { return m_loading; }
    const QJsonObject &event() const { return m_event; }
    QString notice() const { return m_notice; }
    const ParticipantListModel &model() const { return *m_model; }
    const std::optional<QJsonValue> &selectedKey() const { return m_selectedKey; }
    bool isScanPolling() const;
    ScanPoller &scanPoller() { return *m_poller; }
    // Whose badge an entry prints: the event, this screen's colour and logo, the entry's
    // personalization.
    BadgeSubject subjectOf(const BadgeEntry &entry) const;
    // Entries whose print is being rendered or sent; a second press on them is ignored.
    bool isPrinting(const BadgeEntry &entry) const;
    PrintHistoryPanel *historyPanel() const { return m_history; }
    const TicketTypeFilter &ticketTypeFilter() const { return m_ticketTypes; }
    // The scanned-in or typed search, as its Enter prints it.
    void searchEntered();

Q_SIGNALS:
    void back();
    void settingsRequested();
    // The list (or what stands in for it) is shown.
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makePanel();
    void retranslate();
    void showState();
    void updatePolling();
    bool showsBanner() const;
    void select(const std::optional<QJsonValue> &key);
    void placePanel();
    QString appId() const;
    QString eventIdText() const;
    // A press on a row's or the panel's print button: ignored while that badge prints, asked
    // about first when it was printed before.
    void requestPrint(const BadgeEntry &entry, storage::PrintSource source);
    void askPrintAgain(const BadgeEntry &entry, storage::PrintSource source, const QString &question);
    void printEntry(const BadgeEntry &entry, storage::PrintSource source);
    void announce(const storage::JournalRecord &record, const BadgeEntry &entry);
    void journalRecorded(const storage::JournalRecord &record);
    void showJournalUnavailable();
    void openHistory();
    void closeHistory();
    std::optional<BadgeEntry> entryForRecord(const storage::JournalRecord &record) const;

    static QCoro::Task<> runPrint(QPointer<ParticipantsScreen> screen, BadgeEntry entry, storage::PrintSource source);
    static QCoro::Task<> loadHistory(QPointer<ParticipantsScreen> screen);
    QCoro::Task<> printManualBadge(QString firstName, QString lastName, QString position, QString organisation);

    static QCoro::Task<> loadInto(QPointer<ParticipantsScreen> screen);

    // The search field as a scanner's target, and the ticket types scan-to-print prints.
    void showSearchMessage(const QString &text, TextTone tone);
    QString bannerText() const;
    void setTicketTypeFilter(TicketTypeFilter filter);
    void fillTicketTypeMenu();
    void showTicketTypeChecks();
    void skipScan(const BadgeEntry &entry);
    static QCoro::Task<> loadTicketTypes(QPointer<ParticipantsScreen> screen);
    static QCoro::Task<> indexScanCodes(QPointer<ParticipantsScreen> screen, QList<BadgeEntry> entries);

    ScreenContext m_context;
    QJsonObject m_event;
    std::optional<QJsonObject> m_theme;
    QList<QJsonObject> m_participants;
    bool m_loading = true;
    QString m_notice;
    std::optional<QJsonValue> m_selectedKey;
    QSet<QString> m_printing; // print keys of entries whose print runs
    // Journal records that came while the list was loading, applied once its marks are in.
    QList<storage::JournalRecord> m_recordsWhileLoading;
    // The event's prints, newest first, kept up to date once read, so the history opens without
    // reading the journal again.
    std::optional<QList<storage::JournalRecord>> m_records;

    ParticipantListModel *m_model;
    ParticipantRowDelegate *m_delegate;
    ScanPoller *m_poller;
    IconButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    OfflineSign *m_offlineSign = nullptr;
    QPushButton *m_historyButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_manualButton = nullptr;
    QPushButton *m_scanButton = nullptr;
    Notice *m_noticeBox = nullptr;
    Notice *m_banner = nullptr;
    ScanStatus *m_scanStatus = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_printFilter = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_scrim = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_panelTitle = nullptr;
    QPushButton *m_panelPrint = nullptr;
    QLabel *m_panelTicketOf = nullptr;
    BadgePreview *m_preview = nullptr;
    QPushButton *m_closePreview = nullptr;
    ManualBadgeDialog *m_manualDialog = nullptr;
    PrintHistoryPanel *m_history = nullptr;

    std::optional<ScanCodeIndex> m_codes;
    TicketTypeFilter m_ticketTypes;
    QStringList m_listTypes; // the ticket types of the loaded list
    QStringList m_menuTypes; // the types the menu lists
    QLabel *m_searchMessage = nullptr;
    QPushButton *m_typesButton = nullptr;
    QMenu *m_typesMenu = nullptr;
};

} // namespace lumbra::ui
