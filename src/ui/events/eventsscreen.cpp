#include "ui/events/eventsscreen.h"

#include "native/detach.h"
#include "native/error.h"
#include "records/records.h"
#include "ui/events/eventcarddelegate.h"
#include "ui/events/eventlistmodel.h"
#include "ui/events/eventpagequery.h"
#include "ui/events/eventsloading.h"
#include "ui/events/signoutdialog.h"
#include "ui/style/theme.h"
#include "ui/widgets/accessiblelistview.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/languageselector.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/offlinesign.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

// The content column: wide enough for the header's row in German, narrow enough to read a card.
constexpr int COLUMN_WIDTH = 1040;
constexpr int COLUMN_MARGIN = 32;

// The mode button is outlined in upcoming mode and filled in past mode; the style sheet reads the
// kind when the button is polished.
void setKind(QPushButton *button, ButtonKind kind)
{
    if (buttonKind(button) == kind)
        return;
    button->setProperty("kind", kind == ButtonKind::Filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// `column` at most COLUMN_WIDTH wide in the middle of the screen's width, with room at the sides
// and at the foot.
QWidget *centredColumn(QWidget *column)
{
    auto *band = new QWidget;
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(COLUMN_MARGIN, 0, COLUMN_MARGIN, 0);
    column->setMaximumWidth(COLUMN_WIDTH);
    row->addWidget(column);
    return band;
}

// An installation without the API address reaches no platform: the screen falls back to the cache.
api::ApiContext apiContext(const ScreenContext &context)
{
    QString apiBaseUrl;
    try {
        apiBaseUrl = context.installation.apiBaseUrl();
    } catch (const Error &) {
    }
    return { context.state, apiBaseUrl };
}

api::EventQuery pageQuery(bool pastMode, int offset)
{
    return eventPageQuery(pastMode, offset, QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

} // namespace

EventsScreen::EventsScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_model(new EventListModel(QLocale::system(), QTimeZone::systemTimeZone(), this))
{
    setObjectName(QStringLiteral("eventsScreen"));
    // The screen itself holds the focus at first, so no control is ringed before the user moves.
    setFocusPolicy(Qt::ClickFocus);

    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(24);
    topLayout->addWidget(makeHeader());
    m_noticeBox = new Notice(NoticeKind::Amber, top);
    m_noticeBox->setObjectName(QStringLiteral("eventsNotice"));
    topLayout->addWidget(m_noticeBox);

    m_pages = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_pages);
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    auto *spinner = new Spinner(32, m_loadingPage);
    spinner->setObjectName(QStringLiteral("eventsSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(m_loadingPage);

    m_empty = new QLabel(m_pages);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setObjectName(QStringLiteral("eventsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    setTextRole(m_empty, TextRole::Subtitle);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(makeListPage());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 32, 0, 0);
    outer->setSpacing(24);
    outer->addWidget(centredColumn(top));
    outer->addWidget(m_pages, 1);

    connect(&m_context.state, &storage::AppState::isOnlineChanged, this, &EventsScreen::showState);
    connect(
        &RemotePictures::shared(), &RemotePictures::pictureArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    m_context.tr().bind(this, [this] { retranslate(); });
    showState();
    setFocus();
    detach(loadFirstPageInto(this));
}

EventsScreen::~EventsScreen() = default;

QWidget *EventsScreen::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = m_headerRow = new QBoxLayout(QBoxLayout::LeftToRight, header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("eventsTitle"));
    setTextRole(m_title, TextRole::Title);
    m_subtitle = new QLabel(header);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("eventsSubtitle"));
    setTextRole(m_subtitle, TextRole::Subtitle);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);

    // The sign and the actions: beside the titles, or under them when the window is too narrow.
    m_headerActions = new QWidget(header);
    auto *actions = new QHBoxLayout(m_headerActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    // Never a reason for a wider window: the row turns into two before the actions would be cut.
    m_headerActions->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_headerActions, 1);
    header = m_headerActions;
    row = actions;

    m_offlineSign = new OfflineSign(header);
    m_offlineSign->setObjectName(QStringLiteral("eventsOfflineSign"));
    row->addWidget(m_offlineSign, 0, Qt::AlignVCenter);

    m_language = new LanguageSelector(m_context.state, true, header);
    m_language->setObjectName(QStringLiteral("eventsLanguage"));
    row->addWidget(m_language, 0, Qt::AlignVCenter);

    m_modeButton = makeButton(ButtonKind::Outlined, {}, header);
    m_modeButton->setObjectName(QStringLiteral("eventsModeButton"));
    setButtonIcon(m_modeButton, QStringLiteral("calendar"));
    connect(m_modeButton, &QPushButton::clicked, this, &EventsScreen::switchMode);
    row->addWidget(m_modeButton, 0, Qt::AlignVCenter);

    m_settingsButton = makeButton(ButtonKind::Outlined, {}, header);
    m_settingsButton->setObjectName(QStringLiteral("eventsSettingsButton"));
    setButtonIcon(m_settingsButton, QStringLiteral("settings"));
    connect(m_settingsButton, &QPushButton::clicked, this, &EventsScreen::settingsRequested);
    row->addWidget(m_settingsButton, 0, Qt::AlignVCenter);

    m_logoutButton = makeButton(ButtonKind::Outlined, {}, header);
    m_logoutButton->setObjectName(QStringLiteral("eventsLogoutButton"));
    setButtonIcon(m_logoutButton, QStringLiteral("log-out"));
    connect(m_logoutButton, &QPushButton::clicked, this, &EventsScreen::openSignOutDialog);
    row->addWidget(m_logoutButton, 0, Qt::AlignVCenter);
    return m_headerRow->parentWidget();
}

void EventsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeHeader();
}

void EventsScreen::arrangeHeader()
{
    // The column's width at this window width (the header is laid out only after this event).
    const int column = std::min(COLUMN_WIDTH, width() - 2 * COLUMN_MARGIN);
    const int titles = std::max(m_title->sizeHint().width(), m_subtitle->sizeHint().width());
    const int needed = titles + m_headerRow->spacing() + m_headerActions->sizeHint().width();
    m_headerRow->setDirection(needed > column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

QWidget *EventsScreen::makeListPage()
{
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("eventsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);

    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("eventsScrollContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 32);
    layout->setSpacing(4);

    // The view shows every card at its full height and leaves the scrolling to the page, so that the
    // footer follows the last card; only the cards in sight are painted.
    // The cards ring the current card themselves; a holder of the list's own size clips the ring
    // that would otherwise be drawn around the whole list when it takes the keyboard focus.
    auto *holder = new QWidget(content);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new AccessibleListView(holder);
    holderLayout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("eventsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EventCardDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    // A screen reader's default action on a card opens its event, as Return does.
    connect(
        m_list, &AccessibleListView::rowPressed, this, [this](const QModelIndex &index) { chooseRow(index.row()); });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &EventsScreen::followCurrentCard);
    layout->addWidget(holder);

    m_count = new QLabel(content);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setObjectName(QStringLiteral("eventsCount"));
    m_count->setAlignment(Qt::AlignCenter);
    setTextRole(m_count, TextRole::Subtitle);
    layout->addSpacing(4);
    layout->addWidget(m_count);

    m_loadMore = makeButton(ButtonKind::Outlined, {}, content);
    m_loadMore->setObjectName(QStringLiteral("eventsLoadMore"));
    connect(m_loadMore, &QPushButton::clicked, this, [this] { detach(loadMoreInto(this)); });
    layout->addSpacing(8);
    layout->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    QWidget *band = centredColumn(content);
    m_scroll->setWidget(band);
    // While the scroll bar takes room at the right edge, the same room on the left keeps the cards
    // in line with the header.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, band, [this, band](int, int maximum) {
        const int bar = maximum > 0 ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
        band->layout()->setContentsMargins(32, 0, 32 - bar, 0);
    });
    return m_scroll;
}

std::optional<QJsonObject> EventsScreen::loadedEvent(const QString &id) const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (records::idText(m_model->event(row).value(QLatin1String("id"))) == id)
            return m_model->event(row);
    return std::nullopt;
}

int EventsScreen::eventCount() const
{
    return m_model->rowCount();
}

void EventsScreen::retranslate()
{
    const Translator tr = m_context.tr();
    m_title->setText(tr(QStringLiteral("events.title")));
    m_subtitle->setText(tr(QStringLiteral("events.subtitle")));
    m_offlineSign->setText(tr(QStringLiteral("common.offline")));
    m_settingsButton->setText(literalButtonText(tr(QStringLiteral("common.settings"))));
    m_logoutButton->setText(literalButtonText(tr(QStringLiteral("common.logout"))));
    m_empty->setText(tr(QStringLiteral("events.noEvents")));
    m_list->setAccessibleName(tr(QStringLiteral("events.title")));
    showState();
}

void EventsScreen::showState()
{
    const Translator tr = m_context.tr();
    m_offlineSign->setVisible(!m_context.state.isOnline());
    m_modeButton->setText(
        literalButtonText(tr(m_pastMode ? QStringLiteral("events.showUpcoming") : QStringLiteral("events.showPast"))));
    setKind(m_modeButton, m_pastMode ? ButtonKind::Filled : ButtonKind::Outlined);
    m_noticeBox->setText(m_notice);
    // The offline sign for cached events; a warning for a failure that left no cache to show.
    m_noticeBox->setIconName(m_showingCache ? QStringLiteral("wifi-off") : QStringLiteral("triangle-alert"));
    m_noticeBox->setVisible(!m_notice.isEmpty());

    const int count = m_model->rowCount();
    QWidget *page = m_loading ? m_loadingPage : count == 0 ? static_cast<QWidget *>(m_empty) : m_scroll;
    m_pages->setCurrentWidget(page);
    m_list->setFixedHeight(count * EventCardDelegate::ROW_HEIGHT);
    m_count->setText(tr(
        QStringLiteral("events.count"), { { QStringLiteral("count"), count }, { QStringLiteral("total"), m_total } }));
    m_loadMore->setVisible(count < m_total);
    m_loadMore->setText(
        literalButtonText(tr(m_loadingMore ? QStringLiteral("common.loading") : QStringLiteral("events.loadMore"))));
    setButtonBusy(m_loadMore, m_loadingMore);
    // The texts' widths change with the language and the mode.
    arrangeHeader();
}

void EventsScreen::setLoading(bool loading)
{
    m_loading = loading;
    showState();
    Q_EMIT loadingChanged();
}

void EventsScreen::switchMode()
{
    m_pastMode = !m_pastMode;
    m_modeLoads.invalidate();
    // The pages of the other mode go; a further page still on its way is dropped when it comes.
    m_model->setEvents({});
    m_total = 0;
    m_loadingMore = false;
    detach(loadFirstPageInto(this));
}

QCoro::Task<> EventsScreen::loadFirstPageInto(QPointer<EventsScreen> screen)
{
    const LatestOnly::Ticket mode = screen->m_modeLoads.current();
    screen->m_notice.clear();
    screen->setLoading(true);

    const api::ApiContext context = apiContext(screen->m_context);
    const api::EventQuery query = pageQuery(screen->m_pastMode, 0);
    const auto &auth = screen->m_context.state.auth();
    const QString appId = auth ? auth->appId : QString();
    const StillCurrent stillCurrent = [screen, mode] { return screen && screen->m_modeLoads.isLatest(mode); };

    const std::optional<FirstPage> page = co_await loadFirstPage(context, query, appId, stillCurrent);
    if (!page || !stillCurrent())
        co_return;
    if (page->events) {
        screen->m_model->setEvents(*page->events);
        screen->m_total = page->total;
    }
    // Made in the language of this moment, and kept in it.
    const Translator tr = screen->m_context.tr();
    screen->m_notice = page->fromCache ? tr(QStringLiteral("events.offlineCached"))
        : page->notStored              ? tr(QStringLiteral("events.notStored"))
                                       : page->notice;
    screen->m_showingCache = page->fromCache;
    screen->setLoading(false);
}

QCoro::Task<> EventsScreen::loadMoreInto(QPointer<EventsScreen> screen)
{
    if (screen->m_loadingMore || screen->m_loading)
        co_return;
    const LatestOnly::Ticket mode = screen->m_modeLoads.current();
    screen->m_loadingMore = true;
    screen->showState();

    const api::ApiContext context = apiContext(screen->m_context);
    const api::EventQuery query = pageQuery(screen->m_pastMode, screen->m_model->rowCount());
    const std::optional<QList<QJsonObject>> events = co_await loadFurtherPage(context, query);
    if (!screen || !screen->m_modeLoads.isLatest(mode))
        co_return;
    if (events)
        screen->m_model->appendEvents(*events);
    screen->m_loadingMore = false;
    screen->showState();
}

void EventsScreen::chooseRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        Q_EMIT eventChosen(m_model->event(row));
}

bool EventsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Tabbing into the list lands on its first card.
    if (watched == m_list && event->type() == QEvent::FocusIn && !m_list->currentIndex().isValid()
        && m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            chooseRow(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EventsScreen::followCurrentCard()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const QRect card = m_list->visualRect(current);
    const QPoint centre = m_list->mapTo(m_scroll->widget(), card.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, card.height() / 2 + 8);
}

void EventsScreen::openSignOutDialog()
{
    if (m_signOutDialog)
        return;
    m_signOutDialog = new SignOutDialog(m_context, this);
    m_signOutDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_signOutDialog->open();
}

} // namespace lumbra::ui
