/*
 * Shows one event's participants as a filterable list with a preview panel, a print history and
 * scan-to-print controls. The constructor connects the parts, then starts loading; until that
 * ends, m_loading keeps the spinner up and journal records are set aside. Prints from the list,
 * panel, keyboard and search field go through requestPrint, which stops doubles and asks before a
 * repeat; scans go straight to printEntry. The journal's signal updates the marks and the history,
 * while the print coroutines show the outcome. Coroutines hold the screen in a QPointer and test
 * it after waiting, as it may be gone.
 */
#include "ui/participants/participantsscreen.h"

#include "native/detach.h"
#include "native/error.h"
#include "records/records.h"
#include "storage/settingsstore.h"
#include "ui/i18n.h"
#include "ui/participants/bulkprintdialog.h"
#include "ui/participants/manualbadgedialog.h"
#include "ui/participants/participantlistaccess.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsloading.h"
#include "ui/participants/printentry.h"
#include "ui/participants/printhistory.h"
#include "ui/participants/printmarks.h"
#include "ui/participants/printtexts.h"
#include "ui/participants/scanpoller.h"
#include "ui/participants/scanstatus.h"
#include "ui/preview/badgepreview.h"
#include "ui/style/theme.h"
#include "ui/widgets/accessiblelistview.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/dialogframe.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/offlinesign.h"
#include "ui/widgets/overflowrow.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/toasts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>
#include <QtConcurrent>

namespace lumbra::ui {

namespace {

// The content column: the header's row fits in German, a row still reads as one line.
constexpr int CONTENT_MAX_WIDTH = 1080;

// A slow fade in and out, for the signs that say scan-to-print is listening.
void pulse(QWidget *sign)
{
    auto *effect = new QGraphicsOpacityEffect(sign);
    // The widget takes ownership of the effect, and the animation is the sign's child, so both end
    // with the sign.
    sign->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(sign);
    animation->setStartValue(1.0);
    // One loop of 1600 ms goes from 1.0 to 0.35 in the first 800 ms and back in the next 800.
    // Start and end are equal, so the repeat has no jump.
    animation->setKeyValueAt(0.5, 0.35);
    animation->setEndValue(1.0);
    animation->setDuration(1600);
    animation->setLoopCount(-1);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
        [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    animation->start();
}

// Works on its own copies and not on the screen, so the write can finish after the screen is gone.
// When it fails, the choice still holds on the open screen.
QCoro::Task<> storeTicketTypes(QString appId, QString eventId, QStringList types)
{
    try {
        co_await storage::saveScanTicketTypes(appId, eventId, types);
    } catch (const Error &error) {
        qWarning("Could not store the ticket types to print: %s", qUtf8Printable(error.message()));
    }
}

} // namespace

// The poller's event id is read from m_event, not from the parameter, which has been moved from by
// then. Members are initialised in the order the class declares them, so m_event has to stay
// declared ahead of m_poller.
ParticipantsScreen::ParticipantsScreen(ScreenContext context, QJsonObject event, QWidget *parent)
    : QWidget(parent), m_context(context), m_event(std::move(event)), m_model(new ParticipantListModel(this)),
      m_delegate(new ParticipantRowDelegate(context.tr(), this)),
      m_poller(
          new ScanPoller(context.state, context.installation.apiBaseUrl(), m_event.value(QLatin1String("id")), this))
{
    setObjectName(QStringLiteral("participantsScreen"));
    setAutoFillBackground(true);

    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(32, 24, 32, 24);
    auto *column = new QWidget(this);
    column->setMaximumWidth(CONTENT_MAX_WIDTH);
    // With factors 1, 100 and 1 the column takes nearly all the width until it reaches its
    // maximum; after that the two stretches share the rest and centre it. A screen 1400 wide has
    // 1336 inside the margins, so about 128 is left on each side of the 1080.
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
    // Looked up once the icon is set; if the notice has no such label, the banner shows without
    // the pulse.
    if (auto *sign = m_banner->findChild<QLabel *>(QStringLiteral("noticeIcon")))
        pulse(sign);
    layout->addWidget(m_banner);
    m_scanStatus = new ScanStatus(context, m_poller, column);
    layout->addWidget(m_scanStatus);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("participantsSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, m_model, &ParticipantListModel::setSearch);
    searchRow->addWidget(m_search, 1);
    m_printFilter = new QComboBox(column);
    m_printFilter->setObjectName(QStringLiteral("printFilter"));
    // Tab and a click give the box focus, but the mouse wheel does not, unlike the default for a
    // combo box.
    m_printFilter->setFocusPolicy(Qt::StrongFocus);
    // The items start without text and carry the filter's value as data. retranslate names them by
    // position, so this order and its list of keys must change together.
    for (const PrintFilter filter :
        { PrintFilter::All, PrintFilter::NotPrinted, PrintFilter::Printed, PrintFilter::Failed })
        m_printFilter->addItem(QString(), int(filter));
    connect(m_printFilter, &QComboBox::currentIndexChanged, this,
        [this] { m_model->setPrintFilter(PrintFilter(m_printFilter->currentData().toInt())); });
    searchRow->addWidget(m_printFilter);
    auto *searchBlock = new QVBoxLayout;
    searchBlock->setSpacing(4);
    searchBlock->addLayout(searchRow);
    m_searchMessage = new QLabel(column);
    m_searchMessage->setObjectName(QStringLiteral("searchMessage"));
    m_searchMessage->setTextFormat(Qt::PlainText);
    m_searchMessage->setWordWrap(true);
    setTextRole(m_searchMessage, TextRole::Hint);
    m_searchMessage->hide();
    searchBlock->addWidget(m_searchMessage);
    connect(m_search, &QLineEdit::returnPressed, this, &ParticipantsScreen::searchEntered);
    // textEdited comes from the user's typing and not from clear(). So the message about an
    // unknown code stays when searchEntered empties the field, and goes at the next key. With
    // textChanged it would vanish at once.
    connect(m_search, &QLineEdit::textEdited, this, [this] { showSearchMessage({}, TextTone::Muted); });
    layout->addLayout(searchBlock);

    // The order of the pages counts: showState picks page 0, the spinner, while loading and page
    // 1, the list, afterwards.
    m_body = new QStackedWidget(column);
    auto *spinnerPage = new QWidget(m_body);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    auto *spinner = new Spinner(24, spinnerPage);
    spinner->setObjectName(QStringLiteral("participantsSpinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);
    m_list = new AccessibleListView(m_body);
    m_list->setObjectName(QStringLiteral("participantsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The view measures one row and takes that size for the others, which keeps a long list quick
    // to lay out. It holds only while the delegate gives every row the same height.
    m_list->setUniformItemSizes(true);
    // The view keeps no selection of its own: the chosen entry is a key in m_selectedKey, and the
    // delegate draws its ring.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, mouse moves arrive only while a button is held, and eventFilter could not
    // show the hover state.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // In a scroll area the viewport gets the mouse events, not the list itself. From here on
    // eventFilter uses m_list, so the list has to exist before any filter is installed.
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
    // Has to follow makePanel, as the key handling is given the panel and clicks its print button.
    connectListKeys();

    // The dialog is made once and opened again for each custom badge. The empty participant id
    // tells printCustomBadge that this is a new badge and not a reprint.
    m_manualDialog = new ManualBadgeDialog(
        context.tr(),
        [this](ManualBadgeFields fields) {
            return printCustomBadge(this, std::move(fields), storage::PrintSource::Custom, {});
        },
        this);

    // A scan goes to printEntry and not to requestPrint, so no question opens for a badge printed
    // before. The poller gets its own test for repeats through setAlreadyPrinted. A ticket type
    // that is not chosen here is journalled by skipScan instead of printed.
    connect(m_poller, &ScanPoller::scanned, this, [this](const BadgeEntry &entry) {
        if (!matchesTicketTypeFilter(m_ticketTypes, entry))
            return skipScan(entry);
        // The render starts first, so the notice is drawn while the badge is laid out.
        printEntry(entry, storage::PrintSource::Scan);
        if (m_context.toasts)
            m_context.toasts->show(ToastKind::Plain,
                m_context.tr()(QStringLiteral("participants.printingBadge"),
                    { { QStringLiteral("name"), isolated(entry.displayName) } }));
    });
    // Both callbacks read the filter and the marks when they are called, so a new choice of ticket
    // types counts without telling the poller.
    m_poller->setPrintsHere([this](const BadgeEntry &entry) { return matchesTicketTypeFilter(m_ticketTypes, entry); });
    // Two tests, for two stretches of time: isPrinting covers a badge that is still on its way,
    // the mark one that the journal has recorded.
    m_poller->setAlreadyPrinted(
        [this](const BadgeEntry &entry) { return isPrinting(entry) || printedByScan(m_model->markOf(entry)); });
    connect(m_scanStatus, &ScanStatus::changed, this, [this] { m_banner->setVisible(showsBanner()); });
    connect(&m_context.state, &storage::AppState::isOnlineChanged, this, [this] {
        showState();
        updatePolling();
    });
    connect(&m_context.state, &storage::AppState::scanToPrintChanged, this, [this] {
        showState();
        updatePolling();
    });
    // A picture can arrive long after its row was painted, so the rows are painted again. With the
    // viewport as receiver the connection ends with the list, although the sender is shared.
    connect(
        &RemotePictures::shared(), &RemotePictures::pictureArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    storage::PrintJournal &journal = storage::PrintJournal::shared();
    // Connected before loading starts, so a print recorded in the meantime is not missed;
    // journalRecorded sets it aside until the list is there.
    connect(&journal, &storage::PrintJournal::recorded, this, &ParticipantsScreen::journalRecorded);
    connect(&journal, &storage::PrintJournal::becameUnavailable, this, &ParticipantsScreen::showJournalUnavailable);
    connect(m_model, &ParticipantListModel::printedCountChanged, this, &ParticipantsScreen::showState);
    // The time is taken at each call and not captured, so the texts follow the clock while the
    // screen stays open.
    m_model->setDescribe(
        [tr = context.tr()](const PrintMark &mark) { return describePrints(mark, QDateTime::currentDateTime(), tr); });
    m_model->setDescribeRow([tr = context.tr()](const BadgeEntry &entry, const PrintMark *mark) {
        return participantRowDescription(entry, mark, tr, QDateTime::currentDateTime());
    });
    m_context.tr().bind(this, [this] { retranslate(); });
    showState();
    // The signal tells only of a change from now on; a journal that was unavailable before this
    // screen opened has to be asked.
    if (!journal.isAvailable())
        showJournalUnavailable();
    // These start last, because a QCoro task runs at once up to its first suspension, here still
    // inside the constructor. Either may finish first: both end up filling the ticket type menu
    // from whatever is known by then.
    detach(loadTicketTypes(this));
    detach(loadInto(this));
}

ParticipantsScreen::~ParticipantsScreen() = default;

void ParticipantsScreen::connectListKeys()
{
    // A row's print button is also one of the row's actions, so a screen reader prints a row
    // without choosing it, as a click on the button does.
    connect(m_list, &AccessibleListView::rowAction, this,
        [this](const QModelIndex &index) { requestPrint(m_model->entryAt(index.row()), storage::PrintSource::List); });
    auto *keys = new ParticipantListKeys(this, m_list, m_panel);
    connect(keys, &ParticipantListKeys::openRequested, this, [this](int row) { select(m_model->entryAt(row).key); });
    connect(keys, &ParticipantListKeys::closeRequested, this, [this] { select(std::nullopt); });
    // With the panel open the print key clicks its button, so the previewed entry is printed even
    // if the current row is another one. With the panel closed the list must have focus and a
    // current row, otherwise nothing happens.
    connect(keys, &ParticipantListKeys::printRequested, this, [this] {
        if (m_panel->isVisible())
            return m_panelPrint->click();
        if (const QModelIndex current = m_list->currentIndex(); current.isValid() && m_list->hasFocus())
            requestPrint(m_model->entryAt(current.row()), storage::PrintSource::List);
    });
    new NoticeRoom(m_list, m_context.toasts);
    new NoMatchesSign(m_list, m_search, m_context.tr());
}

// The widgets are made without texts, which retranslate and showState set later. An action added
// with addFixed stays in the row; one added with addOverflowing can move into the menu.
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
    row->addLayout(titles);

    // In a narrow window history, settings and the custom badge move into a "More actions" menu.
    m_headerActions = new OverflowRow(header);
    m_headerActions->setObjectName(QStringLiteral("participantsHeaderActions"));
    row->addWidget(m_headerActions, 1);
    m_offlineSign = new OfflineSign(header);
    m_offlineSign->setObjectName(QStringLiteral("participantsOfflineSign"));
    m_headerActions->addFixed(m_offlineSign);

    m_historyButton = makeButton(ButtonKind::Outlined, {}, header);
    m_historyButton->setObjectName(QStringLiteral("historyButton"));
    setButtonIcon(m_historyButton, QStringLiteral("history"));
    connect(m_historyButton, &QPushButton::clicked, this, &ParticipantsScreen::openHistory);
    m_headerActions->addOverflowing(m_historyButton);

    auto *bulkButton = makeButton(ButtonKind::Outlined, {}, header);
    bulkButton->setObjectName(QStringLiteral("bulkPrintButton"));
    setButtonIcon(bulkButton, QStringLiteral("printer"));
    // This button has no member that retranslate could reach, so it binds its own text.
    m_context.tr().bind(bulkButton,
        [bulkButton, tr = m_context.tr()] { bulkButton->setText(literalButtonText(tr(QStringLiteral("bulk.open")))); });
    connect(bulkButton, &QPushButton::clicked, this, [this] {
        // Each click makes a new dialog that deletes itself on closing. The empty entry gives a
        // subject that holds just what the badges share: the event, its colour and its logo.
        auto *dialog = new BulkPrintDialog(m_context, *m_model,
            bulkBadgeSource(subjectOf(BadgeEntry()), m_context.state, m_event, appId()),
            records::eventDisplayName(m_event), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    m_headerActions->addOverflowing(bulkButton);

    m_settingsButton = makeButton(ButtonKind::Outlined, {}, header);
    m_settingsButton->setObjectName(QStringLiteral("participantsSettingsButton"));
    setButtonIcon(m_settingsButton, QStringLiteral("settings"));
    connect(m_settingsButton, &QPushButton::clicked, this, &ParticipantsScreen::settingsRequested);
    m_headerActions->addOverflowing(m_settingsButton);

    m_manualButton = makeButton(ButtonKind::Outlined, {}, header);
    m_manualButton->setObjectName(QStringLiteral("manualBadgeButton"));
    setButtonIcon(m_manualButton, QStringLiteral("plus"));
    connect(m_manualButton, &QPushButton::clicked, this, [this] { m_manualDialog->open(); });
    m_headerActions->addOverflowing(m_manualButton);

    m_scanButton = makeButton(ButtonKind::Outlined, {}, header);
    m_scanButton->setObjectName(QStringLiteral("scanToPrintButton"));
    setButtonIcon(m_scanButton, QStringLiteral("radio"));
    // Only the state is switched here. The button's look and the polling follow from
    // scanToPrintChanged, so they are also right when the setting is changed elsewhere.
    connect(m_scanButton, &QPushButton::clicked, this,
        [this] { m_context.state.setScanToPrint(!m_context.state.scanToPrint()); });
    m_headerActions->addFixed(m_scanButton);

    // Which ticket types scan-to-print prints, in a menu under the button's right edge.
    m_typesButton = makeButton(ButtonKind::Outlined, {}, header);
    m_typesButton->setObjectName(QStringLiteral("scanTypesButton"));
    setButtonIcon(m_typesButton, QStringLiteral("ticket"));
    m_typesMenu = new QMenu(m_typesButton);
    m_typesMenu->setObjectName(QStringLiteral("scanTypesMenu"));
    connect(m_typesButton, &QPushButton::clicked, this, [this] {
        // The corner is 4 pixels below the button's bottom right, and the menu starts its own
        // width to the left of it. With the button's right edge at x 900 and a menu 240 wide, the
        // menu opens at x 660. The size hint is used because a menu not shown yet has no final
        // size.
        const QPoint corner = m_typesButton->mapToGlobal(QPoint(m_typesButton->width(), m_typesButton->height() + 4));
        m_typesMenu->popup(corner - QPoint(m_typesMenu->sizeHint().width(), 0));
    });
    // A square beside the switch it belongs to, so the header keeps its room in German.
    m_typesButton->setFixedWidth(m_typesButton->sizeHint().height());
    m_headerActions->addFixed(m_typesButton);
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
    // The entry is looked up by its key at the moment of the press, so the panel holds no copy or
    // pointer that could go stale. If no entry has the key, nothing is printed.
    connect(m_panelPrint, &QPushButton::clicked, this, [this] {
        if (!m_selectedKey)
            return;
        for (const BadgeEntry &entry : m_model->entries())
            if (sameId(entry.key, *m_selectedKey))
                return requestPrint(entry, storage::PrintSource::Panel);
    });
    top->addWidget(m_panelPrint);
    layout->addLayout(top);
    m_panelTicketOf = new QLabel(panel);
    m_panelTicketOf->setTextFormat(Qt::PlainText);
    m_panelTicketOf->setObjectName(QStringLiteral("panelTicketOf"));
    setTextRole(m_panelTicketOf, TextRole::Hint);
    layout->addWidget(m_panelTicketOf);
    layout->addSpacing(4);
    // A short window scrolls a tall label instead of running it under the close button.
    auto *previewScroll = new QScrollArea(panel);
    previewScroll->setObjectName(QStringLiteral("panelPreviewScroll"));
    previewScroll->setFrameShape(QFrame::NoFrame);
    previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    previewScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    previewScroll->viewport()->setAutoFillBackground(false);
    // The horizontal scroll bar is off, so the preview must fit beside the vertical one. Both 24
    // pixel margins, the bar and 4 pixels are taken off: with a bar 16 wide, 68 pixels less than
    // the panel. The default width is the upper limit.
    const int scrollBar = previewScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_preview = new BadgePreview(
        m_context.state, std::min(BadgePreview::DEFAULT_WIDTH, PANEL_WIDTH - 2 * 24 - scrollBar - 4), previewScroll);
    previewScroll->setWidget(m_preview);
    layout->addWidget(previewScroll, 1);
    m_closePreview = makeButton(ButtonKind::Outlined, {}, panel);
    m_closePreview->setObjectName(QStringLiteral("closePreview"));
    connect(m_closePreview, &QPushButton::clicked, this, [this] { select(std::nullopt); });
    layout->addWidget(m_closePreview);
    return panel;
}

// Sets the texts for the current language. The ticket type menu is built anew, and showState comes
// last because the counts, the scan button and the panel's line depend on state as well as on
// language.
void ParticipantsScreen::retranslate()
{
    const Translator tr = m_context.tr();
    m_back->setLabel(tr(QStringLiteral("common.back")));
    m_offlineSign->setText(tr(QStringLiteral("common.offline")));
    m_historyButton->setText(literalButtonText(tr(QStringLiteral("prints.history"))));
    m_settingsButton->setText(literalButtonText(tr(QStringLiteral("common.settings"))));
    m_manualButton->setText(literalButtonText(tr(QStringLiteral("participants.manualBadge"))));
    m_banner->setText(bannerText());
    fillTicketTypeMenu();
    m_scanStatus->retranslate();
    m_search->setPlaceholderText(tr(QStringLiteral("participants.searchPlaceholder")));
    m_search->setAccessibleName(tr(QStringLiteral("participants.searchPlaceholder")));
    nameSearchFieldButtons(m_search, tr);
    m_headerActions->setMoreLabel(tr(QStringLiteral("participants.moreActions")));
    m_list->setRowActions({ { QStringLiteral("Print badge"), tr(QStringLiteral("participants.printBadgeAction")) } });
    // Item i gets the text of key i, in the order in which the constructor added the filters.
    const QStringList filterKeys = { QStringLiteral("prints.filterAll"), QStringLiteral("prints.filterNotPrinted"),
        QStringLiteral("prints.filterPrinted"), QStringLiteral("prints.filterFailed") };
    for (int i = 0; i < filterKeys.size(); ++i)
        m_printFilter->setItemText(i, tr(filterKeys.at(i)));
    m_printFilter->setAccessibleName(tr(QStringLiteral("prints.filterLabel")));
    m_panelTitle->setText(tr(QStringLiteral("participants.badgePreview")));
    m_panelPrint->setText(literalButtonText(tr(QStringLiteral("participants.print"))));
    // Qt names the print shortcut as the platform writes it, Ctrl+P for example.
    m_panelPrint->setToolTip(QStringLiteral("%1 (%2)").arg(tr(QStringLiteral("participants.print")),
        QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText)));
    m_closePreview->setText(literalButtonText(tr(QStringLiteral("participants.closePreview"))));
    showState();
}

// Brings the widgets in line with the present state and changes no state of its own, so callers
// run it after any change instead of working out which widget is affected.
void ParticipantsScreen::showState()
{
    const Translator tr = m_context.tr();
    const bool online = m_context.state.isOnline();
    const bool scanning = m_context.state.scanToPrint();
    const QString name = records::eventDisplayName(m_event);
    m_title->setText(name);
    QString counts = tr(QStringLiteral("participants.count"), { { QStringLiteral("count"), m_participants.size() } });
    // The ticket count is added only when it tells something new: 120 participants with 125
    // entries show both numbers, 120 with 120 show one.
    if (m_model->entries().size() != m_participants.size())
        counts += QStringLiteral(" · ")
            + tr(
                QStringLiteral("participants.ticketCount"), { { QStringLiteral("count"), m_model->entries().size() } });
    // The marks arrive with the list, so before that the printed count would be a misleading zero.
    if (!m_loading)
        counts += QStringLiteral(" · ")
            + tr(QStringLiteral("prints.printedCount"), { { QStringLiteral("count"), m_model->printedCount() } });
    m_subtitle->setText(counts);
    m_offlineSign->setVisible(!online);

    m_scanButton->setText(literalButtonText(
        tr(scanning ? QStringLiteral("participants.scanning") : QStringLiteral("participants.scanToPrint"))));
    // A style sheet rule that depends on a property is not applied again when the property
    // changes, so the style is taken off and put back. This is done only when the kind differs, as
    // showState runs often.
    if (buttonKind(m_scanButton) != (scanning ? ButtonKind::Filled : ButtonKind::Outlined)) {
        m_scanButton->setProperty("kind", scanning ? QStringLiteral("filled") : QStringLiteral("outlined"));
        m_scanButton->style()->unpolish(m_scanButton);
        m_scanButton->style()->polish(m_scanButton);
        setButtonIcon(m_scanButton, QStringLiteral("radio"));
    }
    // Offline the switch cannot be used, but the setting keeps its value, so scanning goes on by
    // itself when the connection returns.
    m_scanButton->setEnabled(online);
    setButtonPulse(m_scanButton, scanning && online);
    m_scanButton->setToolTip(
        tr(online ? QStringLiteral("participants.scanToPrintHint") : QStringLiteral("participants.scanOffline")));

    m_noticeBox->setText(m_notice);
    m_noticeBox->setVisible(!m_notice.isEmpty());
    m_scanStatus->showState();
    m_body->setCurrentIndex(m_loading ? 0 : 1);

    // The selection is a key, so its entry is searched for. The line naming the ticket's holder is
    // shown only for an entry with a personalization.
    if (m_selectedKey) {
        for (const BadgeEntry &entry : m_model->entries())
            if (sameId(entry.key, *m_selectedKey)) {
                m_panelTicketOf->setText(tr(QStringLiteral("participants.ticketOf"),
                    { { QStringLiteral("name"), isolated(records::fullName(entry.participant)) } }));
                m_panelTicketOf->setVisible(entry.personalization.has_value());
            }
    }
}

bool ParticipantsScreen::isScanPolling() const
{
    return m_poller->isRunning();
}

// The poller is handed all three conditions together. Whatever changes one of them has to call
// this: the setting, the connection, and showing or hiding the screen.
void ParticipantsScreen::updatePolling()
{
    m_poller->setConditions(m_context.state.scanToPrint(), isVisible(), m_context.state.isOnline());
}

// While the scan status reports a failure the banner is hidden, so the screen does not say it is
// listening and failing at once.
bool ParticipantsScreen::showsBanner() const
{
    return m_context.state.scanToPrint() && m_context.state.isOnline() && !m_scanStatus->isFailing();
}

void ParticipantsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The size may have changed while the screen was hidden, so the panels are placed again before
    // they can be seen.
    placePanel();
    updatePolling();
}

void ParticipantsScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // isVisible() is already false when a hide() reaches this event, so the poller is told that
    // the screen is gone from view.
    updatePolling();
}

void ParticipantsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

// Does by hand what a layout would do, so it has to run on each resize and after the history is
// made.
void ParticipantsScreen::placePanel()
{
    m_scrim->setGeometry(rect());
    m_panel->setGeometry(width() - PANEL_WIDTH, 0, PANEL_WIDTH, height());
    if (m_history) {
        // The history is never wider than the screen: in a window narrower than WIDTH it starts at
        // x 0 and fills it.
        const int historyWidth = std::min(PrintHistoryPanel::WIDTH, width());
        m_history->setGeometry(width() - historyWidth, 0, historyWidth, height());
    }
}

// Joins an entry with the event's look. Before a theme is loaded an empty one stands in, so the
// colour and logo come from what the event has. An empty logo text becomes no value at all.
BadgeSubject ParticipantsScreen::subjectOf(const BadgeEntry &entry) const
{
    const QJsonObject theme = m_theme.value_or(QJsonObject());
    const QString logo = records::eventLogo(m_event, theme);
    return BadgeSubject {
        .participant = entry.participant,
        .event = m_event,
        .mainColor = records::eventMainColor(m_event, theme),
        .logo = logo.isEmpty() ? std::nullopt : std::optional(logo),
        .personalization = entry.personalization,
    };
}

// Opens the panel for a key, or closes it without one. The ring, the preview, the scrim and the
// panel are all set here, so changing m_selectedKey elsewhere would leave them disagreeing.
void ParticipantsScreen::select(const std::optional<QJsonValue> &key)
{
    m_selectedKey = key;
    // The delegate has no optional: a null JSON value tells it that nothing is selected.
    m_delegate->setSelectedKey(key.value_or(QJsonValue()));
    m_list->viewport()->update();
    // The preview and the ticket line are filled before the panel is shown, so the badge chosen
    // before does not appear for a moment. showState reads m_selectedKey, which is why that is set
    // first.
    if (key) {
        for (const BadgeEntry &entry : m_model->entries())
            if (sameId(entry.key, *key))
                m_preview->setSubject(subjectOf(entry));
        showState();
    }
    m_scrim->setVisible(key.has_value());
    m_panel->setVisible(key.has_value());
    if (key) {
        // The order matters: the scrim goes above the page, then the panel above the scrim. The
        // other way round the scrim would take the panel's clicks.
        m_scrim->raise();
        m_panel->raise();
    }
}

// Without a sign-in the id is empty instead of an error.
QString ParticipantsScreen::appId() const
{
    return m_context.state.auth() ? m_context.state.auth()->appId : QString();
}

QString ParticipantsScreen::eventIdText() const
{
    return records::recordId(m_event);
}

// The key is in the set from just before a print starts until its coroutine is back. Entries and
// journal records are compared through printKeyOf, so a retry from a record is held back by the
// same set.
bool ParticipantsScreen::isPrinting(const BadgeEntry &entry) const
{
    return m_printing.contains(printKeyOf(entry));
}

void ParticipantsScreen::requestPrint(const BadgeEntry &entry, storage::PrintSource source)
{
    // A double click printed two badges.
    if (isPrinting(entry))
        return;
    // Only a mark that says printed leads to the question. An entry without a mark, or whose
    // attempts have all failed, is printed straight away.
    const PrintMark *mark = m_model->markOf(entry);
    if (mark && mark->printed())
        return askPrintAgain(entry, source, printAgainQuestion(*mark, QDateTime::currentDateTime(), m_context.tr()));
    printEntry(entry, source);
}

// open() returns at once, so this function ends before the question is answered; the print starts
// from the accepted signal. Cancel or closing the dialog prints nothing.
void ParticipantsScreen::askPrintAgain(const BadgeEntry &entry, storage::PrintSource source, const QString &question)
{
    const Translator tr = m_context.tr();
    auto *dialog = new DialogFrame(this);
    dialog->setObjectName(QStringLiteral("printAgainDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(entry.displayName);
    auto *text = new QLabel(question, dialog);
    text->setObjectName(QStringLiteral("printAgainText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    setTextRole(text, TextRole::Subtitle);
    dialog->body()->addWidget(text);
    auto *cancel = makeButton(ButtonKind::Outlined, literalButtonText(tr(QStringLiteral("common.cancel"))), dialog);
    cancel->setObjectName(QStringLiteral("printAgainCancel"));
    auto *confirm = makeButton(ButtonKind::Filled, literalButtonText(tr(QStringLiteral("prints.printAgain"))), dialog);
    confirm->setObjectName(QStringLiteral("printAgainConfirm"));
    setButtonIcon(confirm, QStringLiteral("printer"));
    // Enter answers it: a scanner's next Enter, or the person at the desk.
    confirm->setDefault(true);
    dialog->buttons()->addWidget(cancel);
    dialog->buttons()->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The entry is captured as a copy, since the list may be replaced while the dialog is open.
    // The test is repeated because a scan can have started the same badge in the meantime.
    connect(dialog, &QDialog::accepted, this, [this, entry, source] {
        if (!isPrinting(entry))
            printEntry(entry, source);
    });
    dialog->open();
    confirm->setFocus();
}

void ParticipantsScreen::printEntry(const BadgeEntry &entry, storage::PrintSource source)
{
    // The key goes in before the coroutine starts, so a second request that arrives while the
    // badge is being laid out is already refused. runPrint takes it out again.
    m_printing.insert(printKeyOf(entry));
    detach(runPrint(this, entry, source));
}

// Static and given a QPointer, because the print may outlast the screen. Up to the first co_await
// it runs inside the caller's call, where the screen still exists; after it the pointer must be
// tested. If the screen is gone the print still runs to its end, just without a notice.
QCoro::Task<> ParticipantsScreen::runPrint(
    QPointer<ParticipantsScreen> screen, BadgeEntry entry, storage::PrintSource source)
{
    QCoro::Task<storage::JournalRecord> printing = printBadge(screen->subjectOf(entry), screen->m_context.state,
        journalDraft(entry, screen->m_event, screen->appId(), source));
    const storage::JournalRecord record = co_await std::move(printing);
    if (!screen)
        co_return;
    // Without this the entry would count as printing for as long as the screen lives, and each
    // later request for it would be ignored.
    screen->m_printing.remove(printKeyOf(entry));
    screen->announce(record);
}

// Repeats a print from its journal record, for a retry or from the history, without asking again.
// A custom badge is rebuilt from the fields in the record; others are looked up in the list, and a
// record whose entry is no longer there prints nothing.
void ParticipantsScreen::printAgain(const storage::JournalRecord &record, storage::PrintSource source)
{
    if (m_printing.contains(printKeyOf(record)))
        return;
    if (record.custom)
        detach(printCustomBadge(this, *record.custom, source, record.participantId));
    else if (const std::optional<BadgeEntry> entry = entryForRecord(record))
        printEntry(*entry, source);
}

void ParticipantsScreen::announce(const storage::JournalRecord &record)
{
    ToastArea *toasts = m_context.toasts;
    if (!toasts)
        return;
    const Translator tr = m_context.tr();
    const QPair<QString, QVariant> name { QStringLiteral("name"), isolated(record.name) };
    // Failures are handled before the test for scans, so a failed scan is announced although a
    // successful one stays quiet here.
    if (record.outcome == storage::PrintOutcome::Failed) {
        // The retry keeps its own copy of the record and a QPointer to the screen, since the
        // notice can stay up after both are gone. It passes on the source of the first attempt, so
        // a retried scan still counts as a scan.
        const storage::PrintSource source = record.source;
        toasts->show(ToastKind::Error,
            tr(QStringLiteral("prints.failedNotice"), { name, { QStringLiteral("message"), isolated(record.error) } }),
            0, ToastAction { tr(QStringLiteral("common.retry")), [screen = QPointer(this), record, source] {
                                if (screen)
                                    screen->printAgain(record, source);
                            } });
        return;
    }
    // Scan-to-print has said "Printing badge for …" already.
    if (record.source == storage::PrintSource::Scan)
        return;
    // Any other outcome ends without a notice.
    if (record.outcome == storage::PrintOutcome::Viewer)
        toasts->show(ToastKind::Success, tr(QStringLiteral("prints.viewerNotice"), { name }));
    else if (record.outcome == storage::PrintOutcome::Sent)
        toasts->show(ToastKind::Success,
            tr(QStringLiteral("prints.printedNotice"),
                { name, { QStringLiteral("printer"), printerText(record.outcome, record.printedOn, tr) } }));
}

void ParticipantsScreen::journalRecorded(const storage::JournalRecord &record)
{
    // The journal is shared, so prints of other events and other apps pass through here too.
    if (record.appId != appId() || record.eventId != eventIdText())
        return;
    // While loading, the model has neither entries nor marks, and a record applied now would be
    // lost when loadInto sets them. It waits in the queue, which loadInto replays.
    if (m_loading)
        m_recordsWhileLoading.append(record);
    else
        m_model->applyRecord(record);
    // m_records is empty until the list has loaded; afterwards it is kept current, so opening the
    // history needs no new read. A history that exists gets the record as well, even when hidden.
    if (m_records)
        keepRecord(*m_records, record);
    if (m_history)
        m_history->model().applyRecord(record);
}

void ParticipantsScreen::showJournalUnavailable()
{
    // Once per run: the station keeps printing, the person at the desk knows nothing is recorded.
    static bool shown = false;
    // The flag is static and so shared by all screens of this run. It is set only after the toast
    // area is known to exist: a screen without one does not use up the single notice.
    if (shown || !m_context.toasts)
        return;
    shown = true;
    m_context.toasts->show(ToastKind::Warning, m_context.tr()(QStringLiteral("prints.unavailable")), 10000);
}

std::optional<BadgeEntry> ParticipantsScreen::entryForRecord(const storage::JournalRecord &record) const
{
    // A badge typed by hand is not in the list, so no search is made for it.
    if (record.source == storage::PrintSource::Custom)
        return std::nullopt;
    const QString key = printKeyOf(record);
    for (const BadgeEntry &entry : m_model->entries())
        if (printKeyOf(entry) == key)
            return entry;
    return std::nullopt;
}

// The history and the preview share the right edge, so the selection is cleared first. The panel
// is made at the first opening and then kept, hidden, with its model.
void ParticipantsScreen::openHistory()
{
    select(std::nullopt);
    if (!m_history) {
        m_history = new PrintHistoryPanel(m_context.tr(), records::eventDisplayName(m_event), this);
        // The same rule that printAgain follows: a record can be printed again if it carries a
        // custom badge or its entry is still in the list. So the history offers no reprint that
        // would do nothing.
        m_history->model().setCanReprint([this](const storage::JournalRecord &record) {
            return record.custom || entryForRecord(record).has_value();
        });
        connect(m_history, &PrintHistoryPanel::closeRequested, this, &ParticipantsScreen::closeHistory);
        // The copy is journalled as a reprint, whatever the source of the first print was.
        connect(m_history, &PrintHistoryPanel::reprint, this,
            [this](const storage::JournalRecord &record) { printAgain(record, storage::PrintSource::Reprint); });
        connect(m_history, &PrintHistoryPanel::exported, this, [this](const QString &path) {
            if (m_context.toasts)
                m_context.toasts->show(ToastKind::Success,
                    m_context.tr()(QStringLiteral("prints.exported"), { { QStringLiteral("path"), path } }));
        });
        connect(m_history, &PrintHistoryPanel::exportFailed, this, [this](const QString &message) {
            if (m_context.toasts)
                m_context.toasts->show(ToastKind::Error,
                    m_context.tr()(QStringLiteral("prints.exportFailed"), { { QStringLiteral("message"), message } }),
                    0);
        });
    }
    // A history just made has no geometry yet. After placing it, the scrim is raised before the
    // panel so that the panel stays on top.
    placePanel();
    m_scrim->show();
    m_scrim->raise();
    m_history->show();
    m_history->raise();
    // Before the list has loaded there are no kept records, so the history reads them from the
    // journal itself.
    if (m_records)
        m_history->model().setRecords(*m_records);
    else
        detach(loadHistory(this));
}

void ParticipantsScreen::closeHistory()
{
    if (m_history)
        m_history->hide();
    // The scrim serves both panels: it stays if an entry was selected while the history was open.
    m_scrim->setVisible(m_selectedKey.has_value());
}

// Reads the event's records for a history opened during loading. The panel is tested as well as
// the screen, since both are used only after the wait.
QCoro::Task<> ParticipantsScreen::loadHistory(QPointer<ParticipantsScreen> screen)
{
    QCoro::Task<QList<storage::JournalRecord>> reading
        = storage::PrintJournal::shared().eventRecords(screen->appId(), screen->eventIdText());
    QList<storage::JournalRecord> records = co_await std::move(reading);
    if (screen && screen->m_history)
        screen->m_history->model().setRecords(std::move(records));
}

// Turns the typed fields into a participant and sends it through buildBadgeEntries, so its key,
// subject and journal draft are made the same way as for a listed entry. The screen is used
// without a test up to the co_await, as the caller still holds it.
QCoro::Task<> ParticipantsScreen::printCustomBadge(
    QPointer<ParticipantsScreen> screen, storage::CustomBadge badge, storage::PrintSource source, QString participantId)
{
    QJsonObject participant = manualBadgeParticipant(
        badge.firstName, badge.lastName, badge.position, badge.organisation, QDateTime::currentDateTimeUtc());
    // A reprint is the same badge again.
    if (!participantId.isEmpty())
        participant.insert(QStringLiteral("id"), participantId);
    // first() relies on getting an entry for the one participant passed in.
    const BadgeEntry entry = buildBadgeEntries({ participant }).first();
    BadgeSubject subject = screen->subjectOf(entry);
    subject.qrCode = false;
    storage::JournalRecord draft = journalDraft(entry, screen->m_event, screen->appId(), source);
    // The journal keeps the typed fields, because the badge is in no list: printAgain can rebuild
    // it from the record alone.
    draft.custom = badge;
    screen->m_printing.insert(printKeyOf(entry));
    QCoro::Task<storage::JournalRecord> printing = printBadge(subject, screen->m_context.state, std::move(draft));
    const storage::JournalRecord record = co_await std::move(printing);
    if (!screen)
        co_return;
    screen->m_printing.remove(printKeyOf(entry));
    screen->announce(record);
}

bool ParticipantsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The press is used up here, so it closes the panel without also choosing or printing the row
    // beneath. The history is tested first, as it lies on top when open.
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        if (m_history && m_history->isVisible())
            closeHistory();
        else
            select(std::nullopt);
        return true;
    }
    if (watched == m_list->viewport()) {
        // Leave keeps the starting values, row -1 and not over the button, which clears the hover
        // state. The same printButtonRect serves hover and click, so the button that lights up is
        // the one that prints.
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
            // The whole viewport is painted again, because both the row left and the row entered
            // have to change.
            m_list->viewport()->update();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A row acts on the release of the left button, not on the press. The print button's
            // area is tested first, so a click there prints without opening the panel. The event
            // is then used up and the view does not handle it.
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && index.isValid()) {
                const BadgeEntry &entry = m_model->entryAt(index.row());
                if (ParticipantRowDelegate::printButtonRect(m_list->visualRect(index))
                        .contains(mouse->position().toPoint()))
                    requestPrint(entry, storage::PrintSource::List);
                else
                    select(entry.key);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the screen in stages: the list and the prints are fetched, the rows are built, everything
// is shown, and the scan indexes follow. What the requests need is copied from the screen before
// the first co_await, since the screen may not outlast it.
QCoro::Task<> ParticipantsScreen::loadInto(QPointer<ParticipantsScreen> screen)
{
    const auto &state = screen->m_context.state;
    const api::ApiContext context { screen->m_context.state, screen->m_context.installation.apiBaseUrl() };
    const QJsonValue eventId = screen->m_event.value(QLatin1String("id"));
    const QString appId = state.auth() ? state.auth()->appId : QString();
    const Translator tr = screen->m_context.tr();
    const LoadNotices notices { tr(QStringLiteral("events.offlineCached")),
        tr(QStringLiteral("participants.notStored")) };
    // The event's prints are read while the list loads.
    QCoro::Task<QList<storage::JournalRecord>> reading
        = storage::PrintJournal::shared().eventRecords(appId, screen->eventIdText());
    ParticipantsLoad load = co_await loadParticipants(context, eventId, appId, notices);
    // No test of the screen is needed between the two waits, as only local values are touched.
    const QList<storage::JournalRecord> records = co_await std::move(reading);
    if (!screen)
        co_return;
    // Named before it is awaited: g++ 12 destroys a temporary inside a co_await expression twice.
    QFuture<BadgeList> building = makeBadgeListConcurrently(load.participants);
    BadgeList built = co_await building;
    if (!screen)
        co_return;
    // From here to the end of the replay nothing is awaited, so no journal signal can come in
    // between the entries, the marks and the records set aside.
    screen->m_participants = std::move(load.participants);
    screen->m_theme = std::move(load.theme);
    screen->m_notice = load.notice;
    // A copy is kept before the list is moved into the model, as both indexes are made from it.
    const QList<BadgeEntry> entries = built.entries;
    screen->m_model->setEntries(std::move(built.entries), std::move(built.searchTexts));
    screen->m_model->setMarks(printMarks(records));
    screen->m_records = records;
    // The replay follows setMarks, which would otherwise replace what these records add. The
    // exchange empties the queue, and only then does m_loading turn false and let new records go
    // straight to the model.
    for (const storage::JournalRecord &record : std::exchange(screen->m_recordsWhileLoading, {})) {
        screen->m_model->applyRecord(record);
        keepRecord(*screen->m_records, record);
    }
    screen->m_loading = false;
    screen->showState();
    Q_EMIT screen->loaded();
    // Runs beside the ticket index below; neither waits for the other, and the list can already be
    // used.
    detach(indexScanCodes(screen, entries));

    // Scanned tickets are found through an index, made once the list is shown; polls wait for it.
    QFuture<ScannedTicketIndex> indexing = QtConcurrent::run([entries] { return ScannedTicketIndex(entries); });
    ScannedTicketIndex index = co_await indexing;
    if (!screen)
        co_return;
    screen->m_poller->setEntries(std::move(index));
}

// Handles Enter in the search field, pressed by a person or sent by a scanner. scanFieldAction
// decides from the text, the code index and the rows shown; this method only carries the decision
// out.
void ParticipantsScreen::searchEntered()
{
    if (m_loading)
        return;
    // Before the index is made off the interface thread, an Enter makes it here.
    if (!m_codes)
        m_codes = ScanCodeIndex(m_model->entries());
    const int rows = m_model->rowCount();
    // The row count and the first row are taken as filtered by the text in the field; with no row
    // left the pointer is null.
    const ShownRows shown { rows, rows > 0 ? &m_model->entryAt(0) : nullptr };
    const ScanFieldAction action = scanFieldAction(m_search->text(), *m_codes, shown, [this](const BadgeEntry &entry) {
        const PrintMark *mark = m_model->markOf(entry);
        return mark && mark->printed();
    });
    const Translator tr = m_context.tr();
    switch (action.kind) {
    case ScanFieldAction::Kind::Nothing:
        return;
    // The text stays in the field, so the filtered rows remain to choose from.
    case ScanFieldAction::Kind::ChooseOne:
        showSearchMessage(
            tr(QStringLiteral("participants.scanChooseOne"), { { QStringLiteral("count"), action.matches } }),
            TextTone::Muted);
        return;
    // The field is emptied after an unknown code, so the next scan does not run on from it.
    case ScanFieldAction::Kind::Unknown:
        QApplication::beep();
        showSearchMessage(
            tr(QStringLiteral("participants.scanUnknown"), { { QStringLiteral("code"), isolated(action.text) } }),
            TextTone::Error);
        m_search->clear();
        return;
    // Both kinds take the same path, because requestPrint looks at the mark itself and asks when
    // the badge was printed before.
    case ScanFieldAction::Kind::Print:
    case ScanFieldAction::Kind::AskAgain:
        // The print starts before the field is cleared: clearing refilters the whole list.
        showSearchMessage({}, TextTone::Muted);
        requestPrint(*action.entry, storage::PrintSource::List);
        m_search->clear();
        return;
    }
}

// An empty text hides the label, so it takes no room under the field.
void ParticipantsScreen::showSearchMessage(const QString &text, TextTone tone)
{
    setTextTone(m_searchMessage, tone);
    m_searchMessage->setText(text);
    m_searchMessage->setVisible(!text.isEmpty());
}

// Makes the code index and the list of ticket types in a worker thread from its own copy of the
// entries, so the model is not touched there. If an Enter has already made an index, this one
// replaces it.
QCoro::Task<> ParticipantsScreen::indexScanCodes(QPointer<ParticipantsScreen> screen, QList<BadgeEntry> entries)
{
    QFuture<std::pair<ScanCodeIndex, QStringList>> indexing
        = QtConcurrent::run([entries] { return std::pair(ScanCodeIndex(entries), ticketTypeNames(entries)); });
    std::pair<ScanCodeIndex, QStringList> made = co_await indexing;
    if (!screen)
        co_return;
    screen->m_codes = std::move(made.first);
    screen->m_listTypes = std::move(made.second);
    // Only now are the list's types known; until then the menu offers just the chosen ones it was
    // given.
    screen->fillTicketTypeMenu();
}

// With a restricted choice its text goes on a line of its own above the general one; without it
// the banner has one line.
QString ParticipantsScreen::bannerText() const
{
    const Translator tr = m_context.tr();
    const QString only = ticketTypeBannerText(m_ticketTypes, tr);
    const QString banner = tr(QStringLiteral("participants.scanningBanner"));
    return only.isEmpty() ? banner : only + QLatin1Char('\n') + banner;
}

void ParticipantsScreen::setTicketTypeFilter(TicketTypeFilter filter)
{
    // An unchanged filter stops here, which saves a needless write to the store.
    if (filter == m_ticketTypes)
        return;
    m_ticketTypes = std::move(filter);
    m_banner->setText(bannerText());
    showTicketTypeChecks();
    // A type chosen earlier that the list no longer has leaves the menu once unchosen; the menu is
    // made anew after the check box that asked has finished its signal.
    if (menuTicketTypes(m_listTypes, m_ticketTypes) != m_menuTypes)
        QTimer::singleShot(0, this, &ParticipantsScreen::fillTicketTypeMenu);
    // Stored last and not waited for: the choice takes effect at once, whether or not the write
    // succeeds.
    detach(storeTicketTypes(appId(), eventIdText(), m_ticketTypes.only));
}

void ParticipantsScreen::fillTicketTypeMenu()
{
    const Translator tr = m_context.tr();
    // Clearing deletes the menu's own actions together with their check boxes, so no pointer to a
    // box may be kept from one filling to the next.
    m_typesMenu->clear();
    const auto addBox = [this](const QString &text, const QString &name) {
        auto *action = new QWidgetAction(m_typesMenu);
        // Made without a parent, as setDefaultWidget hands the row to the action.
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 6, 16, 6);
        auto *box = new QCheckBox(literalButtonText(text), row);
        box->setObjectName(name);
        layout->addWidget(box);
        action->setDefaultWidget(row);
        m_typesMenu->addAction(action);
        return box;
    };
    QCheckBox *all = addBox(tr(QStringLiteral("participants.scanTypesAll")), QStringLiteral("scanTypesAll"));
    // Checking the box clears the restriction. Unchecking it names no type to restrict to, so the
    // filter stays and the checks are drawn again from it, which puts the tick back.
    connect(all, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked)
            setTicketTypeFilter({});
        else
            showTicketTypeChecks();
    });
    // Remembered so that setTicketTypeFilter can tell whether the menu still fits the choice. For
    // example, a stored type that the list lacks is offered while it is chosen, and unchoosing it
    // makes the two lists differ.
    m_menuTypes = menuTicketTypes(m_listTypes, m_ticketTypes);
    if (!m_menuTypes.isEmpty()) {
        auto *heading = new QWidgetAction(m_typesMenu);
        auto *label = new QLabel(tr(QStringLiteral("participants.scanTypesOnly")));
        label->setObjectName(QStringLiteral("scanTypesOnly"));
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(12, 8, 16, 2);
        setTextRole(label, TextRole::Hint);
        heading->setDefaultWidget(label);
        m_typesMenu->addAction(heading);
    }
    for (const QString &type : std::as_const(m_menuTypes)) {
        QCheckBox *box = addBox(type, QStringLiteral("scanType"));
        // The type is kept as it is in a property, since the box's text has gone through
        // literalButtonText; showTicketTypeChecks compares the property.
        box->setProperty("ticketType", type);
        // The present filter is read when the box is toggled, so each change builds on those made
        // before it.
        connect(box, &QCheckBox::toggled, this,
            [this, type](bool checked) { setTicketTypeFilter(withTicketType(m_ticketTypes, type, checked)); });
    }
    showTicketTypeChecks();
}

void ParticipantsScreen::showTicketTypeChecks()
{
    for (QCheckBox *box : m_typesMenu->findChildren<QCheckBox *>()) {
        // Setting a box would emit toggled and lead back into setTicketTypeFilter, so the signals
        // are held while the boxes follow the filter.
        const QSignalBlocker blocker(box);
        if (box->objectName() == QLatin1String("scanTypesAll"))
            box->setChecked(m_ticketTypes.all());
        else
            box->setChecked(m_ticketTypes.only.contains(box->property("ticketType").toString()));
    }
    // The button shows just an icon, so its tool tip and accessible name carry the choice, or the
    // general label when nothing is restricted.
    const QString only = ticketTypeBannerText(m_ticketTypes, m_context.tr());
    const QString label = only.isEmpty() ? m_context.tr()(QStringLiteral("participants.scanTypes")) : only;
    m_typesButton->setToolTip(label);
    m_typesButton->setAccessibleName(label);
}

// Leaves a trace in the journal of a scan whose ticket type is not printed here; the badge is not
// printed and no notice is shown.
void ParticipantsScreen::skipScan(const BadgeEntry &entry)
{
    detach(storage::PrintJournal::shared().write(
        skippedScanRecord(journalDraft(entry, m_event, appId(), storage::PrintSource::Scan))));
}

// Restores the ticket types chosen earlier for this event. If they cannot be read, the list stays
// empty and the filter is left as it is.
QCoro::Task<> ParticipantsScreen::loadTicketTypes(QPointer<ParticipantsScreen> screen)
{
    QStringList types;
    try {
        types = co_await storage::loadScanTicketTypes(screen->appId(), screen->eventIdText());
    } catch (const Error &error) {
        qWarning("Could not read the ticket types to print: %s", qUtf8Printable(error.message()));
    }
    if (!screen)
        co_return;
    // The types are added to the present filter, so a choice made while the read was running is
    // kept. setTicketTypeFilter is not used, as it would write back what has just been read; the
    // banner and the menu are therefore updated here.
    for (const QString &type : std::as_const(types))
        screen->m_ticketTypes = withTicketType(screen->m_ticketTypes, type, true);
    screen->m_banner->setText(screen->bannerText());
    screen->fillTicketTypeMenu();
}

} // namespace lumbra::ui
