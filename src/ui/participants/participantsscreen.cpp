#include "ui/participants/participantsscreen.h"

#include "api/records.h"
#include "native/detach.h"
#include "ui/i18n.h"
#include "ui/participants/manualbadgedialog.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsloading.h"
#include "ui/participants/printentry.h"
#include "ui/participants/scanpoller.h"
#include "ui/preview/badgepreview.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/offlinesign.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/toasts.h"

#include <QAction>
#include <QCoro/QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent>

namespace lumbra::ui {

namespace {

// The content column: the header's row fits in German, a row still reads as one line.
constexpr int CONTENT_MAX_WIDTH = 1080;

// A slow fade in and out, for the signs that say scan-to-print is listening.
void pulse(QWidget *sign)
{
    auto *effect = new QGraphicsOpacityEffect(sign);
    sign->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(sign);
    animation->setStartValue(1.0);
    animation->setKeyValueAt(0.5, 0.35);
    animation->setEndValue(1.0);
    animation->setDuration(1600);
    animation->setLoopCount(-1);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
        [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    animation->start();
}

} // namespace

ParticipantsScreen::ParticipantsScreen(ScreenContext context, QJsonObject event, QWidget *parent)
    : QWidget(parent), m_context(context), m_event(std::move(event)), m_model(new ParticipantListModel(this)),
      m_delegate(new ParticipantRowDelegate(context.tr(), this)),
      m_poller(new ScanPoller(api::ApiContext { context.state, context.installation.apiBaseUrl() },
          m_event.value(QLatin1String("id")), this))
{
    setObjectName(QStringLiteral("participantsScreen"));
    setAutoFillBackground(true);

    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(32, 24, 32, 24);
    auto *column = new QWidget(this);
    column->setMaximumWidth(CONTENT_MAX_WIDTH);
    page->addStretch(1);
    page->addWidget(column, 100);
    page->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(makeHeader());

    m_noticeBox = new Notice(NoticeKind::Amber, column);
    m_noticeBox->setObjectName(QStringLiteral("participantsNotice"));
    layout->addWidget(m_noticeBox);
    m_banner = new Notice(NoticeKind::Blue, column);
    m_banner->setObjectName(QStringLiteral("scanBanner"));
    m_banner->setIconName(QStringLiteral("radio"));
    if (auto *sign = m_banner->findChild<QLabel *>(QStringLiteral("noticeIcon")))
        pulse(sign);
    layout->addWidget(m_banner);

    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("participantsSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, m_model, &ParticipantListModel::setSearch);
    layout->addWidget(m_search);

    m_body = new QStackedWidget(column);
    auto *spinnerPage = new QWidget(m_body);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    auto *spinner = new Spinner(24, spinnerPage);
    spinner->setObjectName(QStringLiteral("participantsSpinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("participantsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->installEventFilter(this);
    m_list->setStyleSheet(
        QStringLiteral("#participantsList { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(themeTokens().card.name(), themeTokens().border.name())
            .arg(themeTokens().radius));
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    // A press beside the open panel only closes it.
    m_scrim = new QWidget(this);
    m_scrim->setObjectName(QStringLiteral("participantsScrim"));
    m_scrim->installEventFilter(this);
    m_scrim->hide();
    m_panel = makePanel();
    m_panel->hide();

    m_manualDialog = new ManualBadgeDialog(
        context.tr(),
        [this](ManualBadgeFields fields) {
            return printManualBadge(fields.firstName, fields.lastName, fields.position, fields.organisation);
        },
        this);

    connect(m_poller, &ScanPoller::scanned, this, [this](const BadgeEntry &entry) {
        // The render starts first, so the notice is drawn while the badge is laid out.
        printEntry(entry);
        if (m_context.toasts)
            m_context.toasts->show(ToastKind::Plain,
                m_context.tr()(QStringLiteral("participants.printingBadge"),
                    { { QStringLiteral("name"), isolated(entry.displayName) } }));
    });
    connect(&m_context.state, &storage::AppState::isOnlineChanged, this, [this] {
        showState();
        updatePolling();
    });
    connect(&m_context.state, &storage::AppState::scanToPrintChanged, this, [this] {
        showState();
        updatePolling();
    });
    connect(
        &RemotePictures::shared(), &RemotePictures::pictureArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    m_context.tr().bind(this, [this] { retranslate(); });
    showState();
    loadInto(this);
}

ParticipantsScreen::~ParticipantsScreen() = default;

QWidget *ParticipantsScreen::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_back = new IconButton(QStringLiteral("arrow-left"), header);
    m_back->setObjectName(QStringLiteral("participantsBack"));
    connect(m_back, &QToolButton::clicked, this, &ParticipantsScreen::back);
    row->addWidget(m_back, 0, Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("participantsTitle"));
    setTextRole(m_title, TextRole::Title);
    m_subtitle = new QLabel(header);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("participantsSubtitle"));
    setTextRole(m_subtitle, TextRole::Subtitle);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);

    m_offlineSign = new OfflineSign(header);
    m_offlineSign->setObjectName(QStringLiteral("participantsOfflineSign"));
    row->addWidget(m_offlineSign, 0, Qt::AlignVCenter);

    m_settingsButton = makeButton(ButtonKind::Outlined, {}, header);
    m_settingsButton->setObjectName(QStringLiteral("participantsSettingsButton"));
    setButtonIcon(m_settingsButton, QStringLiteral("settings"));
    connect(m_settingsButton, &QPushButton::clicked, this, &ParticipantsScreen::settingsRequested);
    row->addWidget(m_settingsButton, 0, Qt::AlignVCenter);

    m_manualButton = makeButton(ButtonKind::Outlined, {}, header);
    m_manualButton->setObjectName(QStringLiteral("manualBadgeButton"));
    setButtonIcon(m_manualButton, QStringLiteral("plus"));
    connect(m_manualButton, &QPushButton::clicked, this, [this] { m_manualDialog->open(); });
    row->addWidget(m_manualButton, 0, Qt::AlignVCenter);

    m_scanButton = makeButton(ButtonKind::Outlined, {}, header);
    m_scanButton->setObjectName(QStringLiteral("scanToPrintButton"));
    setButtonIcon(m_scanButton, QStringLiteral("radio"));
    connect(m_scanButton, &QPushButton::clicked, this,
        [this] { m_context.state.setScanToPrint(!m_context.state.scanToPrint()); });
    row->addWidget(m_scanButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget *ParticipantsScreen::makePanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("previewPanel"));
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("#previewPanel { background: %1; border-left: 1px solid %2; }")
                             .arg(themeTokens().card.name(), themeTokens().border.name()));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *top = new QHBoxLayout;
    m_panelTitle = new QLabel(panel);
    m_panelTitle->setTextFormat(Qt::PlainText);
    setTextRole(m_panelTitle, TextRole::Heading);
    top->addWidget(m_panelTitle, 1);
    m_panelPrint = makeButton(ButtonKind::Filled, {}, panel);
    m_panelPrint->setObjectName(QStringLiteral("panelPrint"));
    setButtonIcon(m_panelPrint, QStringLiteral("printer"));
    connect(m_panelPrint, &QPushButton::clicked, this, [this] {
        if (!m_selectedKey)
            return;
        for (const BadgeEntry &entry : m_model->entries())
            if (sameId(entry.key, *m_selectedKey))
                return printEntry(entry);
    });
    top->addWidget(m_panelPrint);
    layout->addLayout(top);
    m_panelTicketOf = new QLabel(panel);
    m_panelTicketOf->setTextFormat(Qt::PlainText);
    m_panelTicketOf->setObjectName(QStringLiteral("panelTicketOf"));
    setTextRole(m_panelTicketOf, TextRole::Hint);
    layout->addWidget(m_panelTicketOf);
    layout->addSpacing(4);
    m_preview = new BadgePreview(m_context.state, BadgePreview::DEFAULT_WIDTH, panel);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_closePreview = makeButton(ButtonKind::Outlined, {}, panel);
    m_closePreview->setObjectName(QStringLiteral("closePreview"));
    connect(m_closePreview, &QPushButton::clicked, this, [this] { select(std::nullopt); });
    layout->addWidget(m_closePreview);
    return panel;
}

void ParticipantsScreen::retranslate()
{
    const Translator tr = m_context.tr();
    m_back->setLabel(tr(QStringLiteral("common.back")));
    m_offlineSign->setText(tr(QStringLiteral("common.offline")));
    m_settingsButton->setText(literalButtonText(tr(QStringLiteral("common.settings"))));
    m_manualButton->setText(literalButtonText(tr(QStringLiteral("participants.manualBadge"))));
    m_banner->setText(tr(QStringLiteral("participants.scanningBanner")));
    m_search->setPlaceholderText(tr(QStringLiteral("participants.searchPlaceholder")));
    m_search->setAccessibleName(tr(QStringLiteral("participants.searchPlaceholder")));
    m_panelTitle->setText(tr(QStringLiteral("participants.badgePreview")));
    m_panelPrint->setText(literalButtonText(tr(QStringLiteral("participants.print"))));
    m_closePreview->setText(literalButtonText(tr(QStringLiteral("participants.closePreview"))));
    showState();
}

void ParticipantsScreen::showState()
{
    const Translator tr = m_context.tr();
    const bool online = m_context.state.isOnline();
    const bool scanning = m_context.state.scanToPrint();
    const QString name = api::eventDisplayName(m_event);
    m_title->setText(name);
    QString counts = tr(QStringLiteral("participants.count"), { { QStringLiteral("count"), m_participants.size() } });
    if (m_model->entries().size() != m_participants.size())
        counts += QStringLiteral(" · ")
            + tr(
                QStringLiteral("participants.ticketCount"), { { QStringLiteral("count"), m_model->entries().size() } });
    m_subtitle->setText(counts);
    m_offlineSign->setVisible(!online);

    m_scanButton->setText(literalButtonText(
        tr(scanning ? QStringLiteral("participants.scanning") : QStringLiteral("participants.scanToPrint"))));
    if (buttonKind(m_scanButton) != (scanning ? ButtonKind::Filled : ButtonKind::Outlined)) {
        m_scanButton->setProperty("kind", scanning ? QStringLiteral("filled") : QStringLiteral("outlined"));
        m_scanButton->style()->unpolish(m_scanButton);
        m_scanButton->style()->polish(m_scanButton);
        setButtonIcon(m_scanButton, QStringLiteral("radio"));
    }
    m_scanButton->setEnabled(online);
    m_scanButton->setToolTip(
        tr(online ? QStringLiteral("participants.scanToPrintHint") : QStringLiteral("participants.scanOffline")));

    m_noticeBox->setText(m_notice);
    m_noticeBox->setVisible(!m_notice.isEmpty());
    m_banner->setVisible(scanning && online);
    m_body->setCurrentIndex(m_loading ? 0 : 1);

    if (m_selectedKey) {
        for (const BadgeEntry &entry : m_model->entries())
            if (sameId(entry.key, *m_selectedKey)) {
                m_panelTicketOf->setText(tr(QStringLiteral("participants.ticketOf"),
                    { { QStringLiteral("name"), isolated(api::fullName(entry.participant)) } }));
                m_panelTicketOf->setVisible(entry.personalization.has_value());
            }
    }
}

bool ParticipantsScreen::isScanPolling() const
{
    return m_poller->isRunning();
}

void ParticipantsScreen::updatePolling()
{
    m_poller->setRunning(isVisible() && m_context.state.scanToPrint() && m_context.state.isOnline());
}

void ParticipantsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placePanel();
    updatePolling();
}

void ParticipantsScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updatePolling();
}

void ParticipantsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void ParticipantsScreen::placePanel()
{
    m_scrim->setGeometry(rect());
    m_panel->setGeometry(width() - PANEL_WIDTH, 0, PANEL_WIDTH, height());
}

BadgeSubject ParticipantsScreen::subjectOf(const BadgeEntry &entry) const
{
    const QJsonObject theme = m_theme.value_or(QJsonObject());
    const QString logo = api::eventLogo(m_event, theme);
    return BadgeSubject {
        .participant = entry.participant,
        .event = m_event,
        .mainColor = api::eventMainColor(m_event, theme),
        .logo = logo.isEmpty() ? std::nullopt : std::optional(logo),
        .personalization = entry.personalization,
    };
}

void ParticipantsScreen::select(const std::optional<QJsonValue> &key)
{
    m_selectedKey = key;
    m_delegate->setSelectedKey(key.value_or(QJsonValue()));
    m_list->viewport()->update();
    if (key) {
        for (const BadgeEntry &entry : m_model->entries())
            if (sameId(entry.key, *key))
                m_preview->setSubject(subjectOf(entry));
        showState();
    }
    m_scrim->setVisible(key.has_value());
    m_panel->setVisible(key.has_value());
    if (key) {
        m_scrim->raise();
        m_panel->raise();
    }
}

void ParticipantsScreen::printEntry(const BadgeEntry &entry)
{
    detach(printBadge(subjectOf(entry), m_context.state));
}

QCoro::Task<> ParticipantsScreen::printManualBadge(
    QString firstName, QString lastName, QString position, QString organisation)
{
    const QJsonObject participant
        = manualBadgeParticipant(firstName, lastName, position, organisation, QDateTime::currentDateTimeUtc());
    const QList<BadgeEntry> entries = buildBadgeEntries({ participant });
    co_await printBadge(subjectOf(entries.first()), m_context.state);
}

bool ParticipantsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        select(std::nullopt);
        return true;
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) {
            int row = -1;
            bool overPrint = false;
            if (event->type() == QEvent::MouseMove) {
                const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
                const QModelIndex index = m_list->indexAt(pos);
                row = index.isValid() ? index.row() : -1;
                overPrint = index.isValid()
                    && ParticipantRowDelegate::printButtonRect(m_list->visualRect(index)).contains(pos);
            }
            m_delegate->setHover(row, overPrint);
            m_list->viewport()->setCursor(overPrint ? Qt::PointingHandCursor : Qt::ArrowCursor);
            m_list->viewport()->update();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && index.isValid()) {
                const BadgeEntry &entry = m_model->entryAt(index.row());
                if (ParticipantRowDelegate::printButtonRect(m_list->visualRect(index))
                        .contains(mouse->position().toPoint()))
                    printEntry(entry);
                else
                    select(entry.key);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ParticipantsScreen::loadInto(QPointer<ParticipantsScreen> screen)
{
    const auto &state = screen->m_context.state;
    const api::ApiContext context { screen->m_context.state, screen->m_context.installation.apiBaseUrl() };
    const QJsonValue eventId = screen->m_event.value(QLatin1String("id"));
    const QString appId = state.auth() ? state.auth()->appId : QString();
    const QString offline = screen->m_context.tr()(QStringLiteral("events.offlineCached"));
    ParticipantsLoad load = co_await loadParticipants(context, eventId, appId, offline);
    if (!screen)
        co_return;
    // Named before it is awaited: g++ 12 destroys a temporary inside a co_await expression twice.
    QFuture<BadgeList> building = makeBadgeListConcurrently(load.participants);
    BadgeList built = co_await building;
    if (!screen)
        co_return;
    screen->m_participants = std::move(load.participants);
    screen->m_theme = std::move(load.theme);
    screen->m_notice = load.notice;
    const QList<BadgeEntry> entries = built.entries;
    screen->m_model->setEntries(std::move(built.entries), std::move(built.searchTexts));
    screen->m_loading = false;
    screen->showState();
    Q_EMIT screen->loaded();

    // Scanned tickets are found through an index, made once the list is shown; polls wait for it.
    QFuture<ScannedTicketIndex> indexing = QtConcurrent::run([entries] { return ScannedTicketIndex(entries); });
    ScannedTicketIndex index = co_await indexing;
    if (!screen)
        co_return;
    screen->m_poller->setEntries(std::move(index));
}

} // namespace lumbra::ui
