#pragma once

#include "native/latestonly.h"
#include "ui/screencontext.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace lumbra::ui {

class AccessibleListView;
class EventListModel;
class LanguageSelector;
class Notice;
class OfflineSign;
class SignOutDialog;

// The events that the signed-in user organises, page by page, upcoming or all newest first; the
// offline cache stands in when the platform cannot be reached. Its state lives as long as the screen.
class EventsScreen : public QWidget {
    Q_OBJECT
public:
    explicit EventsScreen(ScreenContext context, QWidget *parent = nullptr);
    ~EventsScreen() override;

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isPastMode() const { return m_pastMode; }
    qint64 total() const { return m_total; }
    QString notice() const { return m_notice; }
    int eventCount() const;
    // The listed event with this id, if it is among those loaded.
    std::optional<QJsonObject> loadedEvent(const QString &id) const;

Q_SIGNALS:
    void eventChosen(const QJsonObject &event);
    void settingsRequested();
    // The first page (or what stands in for it) is shown, or a load began.
    void loadingChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeHeader();
    // The actions beside the titles, or under them when the column is too narrow for both.
    void arrangeHeader();
    QWidget *makeListPage();
    void retranslate();
    void showState();
    void setLoading(bool loading);
    void switchMode();
    void chooseRow(int row);
    void openSignOutDialog();
    void followCurrentCard();

    static QCoro::Task<> loadFirstPageInto(QPointer<EventsScreen> screen);
    static QCoro::Task<> loadMoreInto(QPointer<EventsScreen> screen);

    ScreenContext m_context;
    EventListModel *m_model;

    qint64 m_total = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_pastMode = false;
    QString m_notice;
    bool m_showingCache = false;
    // A mode switch begins a new round: a load of the mode before is dropped when it comes.
    LatestOnly m_modeLoads;

    QBoxLayout *m_headerRow = nullptr;
    QWidget *m_headerActions = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    OfflineSign *m_offlineSign = nullptr;
    LanguageSelector *m_language = nullptr;
    QPushButton *m_modeButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_logoutButton = nullptr;
    Notice *m_noticeBox = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QLabel *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    AccessibleListView *m_list = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_loadMore = nullptr;
    QPointer<SignOutDialog> m_signOutDialog;
};

} // namespace lumbra::ui
