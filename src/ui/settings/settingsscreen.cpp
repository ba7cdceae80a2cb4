/*
 * Lays out the settings page: a header, a scrolling column of sections and a live preview of a
 * sample badge. The sections work on the app state, and the line under the preview follows it
 * through badgeSettingsChanged. The preview's colour and logo come from the active theme, which
 * loadThemeInto fetches at the start and after each authChanged, and which showTheme passes on.
 * When the window gets too narrow, placePreview moves the preview column from its own scroll area
 * to the end of the sections, and back again when there is room.
 */
#include "ui/settings/settingsscreen.h"

#include "api/eventdata.h"
#include "native/detach.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "ui/preview/badgepreview.h"
#include "ui/settings/designsections.h"
#include "ui/settings/labeldesigner.h"
#include "ui/settings/localdatacard.h"
#include "ui/settings/printercard.h"
#include "ui/settings/samplebadge.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/languageselector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

// The widest the header and the two columns get, as on the participants screen.
constexpr int CONTENT_MAX_WIDTH = 1080;

} // namespace

SettingsScreen::SettingsScreen(ScreenContext context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("settingsScreen"));
    setAutoFillBackground(true);
    // One content column as wide as the other screens', centred in the window.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(32, 24, 32, 0);
    auto *content = new QWidget(this);
    content->setMaximumWidth(CONTENT_MAX_WIDTH);
    // The content gets nearly all the width through its factor of 100. Once it reaches its
    // maximum, the two equal stretches share the rest and centre it.
    outer->addStretch(1);
    outer->addWidget(content, 100);
    outer->addStretch(1);
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(20);
    page->addWidget(makeHeader());

    auto *columns = m_columns = new QHBoxLayout;
    columns->setSpacing(24);
    page->addLayout(columns, 1);

    // The left column scrolls; the preview beside it stays in view.
    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *left = new QWidget(scroll);
    left->setObjectName(QStringLiteral("settingsSections"));
    auto *sections = m_sections = new QVBoxLayout(left);
    sections->setContentsMargins(0, 0, 12, 24);
    sections->setSpacing(20);
    auto *language = new LanguageSelector(m_context.state, false, left);
    language->setObjectName(QStringLiteral("settingsLanguage"));
    sections->addWidget(section(QStringLiteral("settings.language"), language, m_headings));
    m_designer = new LabelDesigner(m_context.state, left);
    sections->addWidget(section(QStringLiteral("label.title"), m_designer, m_headings));
    sections->addWidget(
        section(QStringLiteral("settings.template"), new TemplateChoice(m_context.state, left), m_headings));
    sections->addWidget(
        section(QStringLiteral("settings.elements"), new ElementSwitches(m_context.state, left), m_headings));
    sections->addWidget(
        section(QStringLiteral("settings.dateFormat"), new DateFormatChoice(m_context.state, left), m_headings));
    m_printerCard = new PrinterCard(m_context, left);
    sections->addWidget(section(QStringLiteral("settings.printer"), m_printerCard, m_headings));
    m_localData = new LocalDataCard(m_context, left);
    sections->addWidget(section(QStringLiteral("data.title"), m_localData, m_headings));
    // Takes up spare height and has to stay the last item, as placePreview inserts the preview
    // just before it.
    sections->addStretch(1);
    scroll->setWidget(left);
    columns->addWidget(scroll, 1);

    auto *right = m_previewColumn = new QWidget(content);
    right->setObjectName(QStringLiteral("previewColumn"));
    right->setFixedWidth(PREVIEW_COLUMN_WIDTH);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 24);
    rightLayout->setSpacing(8);
    auto *previewHeading = new QLabel(right);
    previewHeading->setTextFormat(Qt::PlainText);
    setTextRole(previewHeading, TextRole::SectionLabel);
    m_headings.append({ previewHeading, QStringLiteral("settings.preview") });
    rightLayout->addWidget(previewHeading);
    auto *previewCard = new Card(right);
    previewCard->body()->setContentsMargins(15, 20, 15, 20);
    m_preview = new BadgePreview(m_context.state, BadgePreview::DEFAULT_WIDTH, previewCard);
    previewCard->body()->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_summary = new QLabel(previewCard);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setObjectName(QStringLiteral("labelSummary"));
    m_summary->setAlignment(Qt::AlignCenter);
    m_summary->setWordWrap(true);
    setTextRole(m_summary, TextRole::Hint);
    previewCard->body()->addWidget(m_summary);
    rightLayout->addWidget(previewCard);
    rightLayout->addStretch(1);
    // A window too short for the preview scrolls it rather than cutting it.
    m_previewScroll = new QScrollArea(content);
    m_previewScroll->setObjectName(QStringLiteral("previewScroll"));
    m_previewScroll->setFrameShape(QFrame::NoFrame);
    m_previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_previewScroll->setWidgetResizable(true);
    m_previewScroll->setWidget(right);
    // The scroll bar's width is added so that its appearing does not squeeze the fixed-width
    // column.
    m_previewScroll->setFixedWidth(
        PREVIEW_COLUMN_WIDTH + m_previewScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_previewScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    columns->addWidget(m_previewScroll);

    connect(&m_context.state, &storage::AppState::badgeSettingsChanged, this, &SettingsScreen::showSummary);
    // Another sign-in may bring another theme, so it is loaded again. When signed out,
    // loadThemeInto returns at once and the preview stays as it is.
    connect(&m_context.state, &storage::AppState::authChanged, this, [this] { detach(loadThemeInto(this)); });
    m_context.tr().bind(this, [this] { retranslate(); });
    showTheme();
    detach(loadThemeInto(this));
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePreview();
}

// Chooses between the preview beside the sections and under them, by whether the sections would
// keep at least MIN_SECTIONS_WIDTH. It is the same column that moves, so the preview need not be
// built or filled again.
void SettingsScreen::placePreview()
{
    // The content column's width: the window's less the outer margins, at most CONTENT_MAX_WIDTH.
    const QMargins margins = layout()->contentsMargins();
    // With side margins of 32, a window 1200 wide leaves 1136, which is cut to 1080; one 900 wide
    // leaves 836. The preview column and the gap of 24 come off that before the comparison.
    const int content = std::min(CONTENT_MAX_WIDTH, width() - margins.left() - margins.right());
    const bool stacked = content - PREVIEW_COLUMN_WIDTH - m_columns->spacing() < MIN_SECTIONS_WIDTH;
    // A resize that does not cross the limit ends here, so widgets are moved just when the layout
    // changes.
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    // Beside the sections the preview stays in view; under them it scrolls with them (the last
    // item of the sections is their stretch).
    if (stacked) {
        // takeWidget gives up ownership and leaves the column without a parent; insertWidget then
        // makes it a child of the sections' widget. A change of parent hides a widget, hence the
        // show() afterwards.
        m_previewScroll->takeWidget();
        m_previewScroll->hide();
        m_sections->insertWidget(m_sections->count() - 1, m_previewColumn, 0, Qt::AlignHCenter);
        m_previewColumn->show();
    } else {
        // removeWidget just takes the column out of the layout; setWidget then reparents it, and
        // the scroll area owns it again.
        m_sections->removeWidget(m_previewColumn);
        m_previewScroll->setWidget(m_previewColumn);
        m_previewScroll->show();
    }
}

QWidget *SettingsScreen::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_back = new IconButton(QStringLiteral("arrow-left"), header);
    m_back->setObjectName(QStringLiteral("settingsBack"));
    connect(m_back, &QToolButton::clicked, this, &SettingsScreen::back);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    setTextRole(m_title, TextRole::Title);
    m_subtitle = new QLabel(header);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("settingsSubtitle"));
    m_subtitle->setWordWrap(true);
    setTextRole(m_subtitle, TextRole::Subtitle);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    return header;
}

// Puts a heading over a card that holds the content, and returns the box for the caller to place.
// The heading and its key go into the list so that retranslate can set the text; the content moves
// from its parent into the card.
QWidget *SettingsScreen::section(const QString &headingKey, QWidget *content, QList<QPair<QLabel *, QString>> &headings)
{
    auto *box = new QWidget(content->parentWidget());
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *heading = new QLabel(box);
    heading->setTextFormat(Qt::PlainText);
    setTextRole(heading, TextRole::SectionLabel);
    headings.append({ heading, headingKey });
    layout->addWidget(heading);
    auto *card = new Card(box);
    card->body()->addWidget(content);
    layout->addWidget(card);
    return box;
}

void SettingsScreen::retranslate()
{
    const Translator tr = m_context.tr();
    m_back->setLabel(tr(QStringLiteral("common.back")));
    m_title->setText(tr(QStringLiteral("settings.title")));
    m_subtitle->setText(tr(QStringLiteral("settings.subtitle")));
    for (const auto &[label, key] : m_headings)
        label->setText(tr(key).toUpper());
    showSummary();
}

void SettingsScreen::showSummary()
{
    const Translator tr = m_context.tr();
    const badge::LabelSummary summary = badge::labelSummary(m_context.state.badgeSettings().printer);
    // The summary's own key chooses the sentence. The layout name is a key too, so it is
    // translated first and then filled in beside the width and height.
    m_summary->setText(tr(summary.key,
        { { QStringLiteral("width"), summary.width }, { QStringLiteral("height"), summary.height },
            { QStringLiteral("layout"), tr(summary.layoutKey) } }));
}

// Puts the sample badge together with the colour and logo of m_theme. An empty colour gives way to
// DEFAULT_MAIN_COLOR and an empty logo to none at all.
void SettingsScreen::showTheme()
{
    const QJsonObject theme = m_theme.value_or(QJsonObject());
    const QString color = records::themeMainColor(theme);
    const QString logo = records::themeLogo(theme);
    m_preview->setSubject(BadgeSubject {
        .participant = sampleParticipant(QDateTime::currentDateTimeUtc()),
        .event = sampleEvent(),
        .mainColor = color.isEmpty() ? QString::fromLatin1(records::DEFAULT_MAIN_COLOR) : color,
        .logo = logo.isEmpty() ? std::nullopt : std::optional(logo),
    });
}

// Asks the server for the active theme, falls back to the cached copy and shows the result. Runs
// can overlap, for example when the sign-in changes during the first load, so each takes a ticket,
// and one that is no longer the latest drops its result.
QCoro::Task<> SettingsScreen::loadThemeInto(QPointer<SettingsScreen> screen)
{
    const auto &auth = screen->m_context.state.auth();
    if (!auth)
        co_return;
    const LatestOnly::Ticket ticket = screen->m_themeLoads.next();
    // Copied because auth refers into the state, which may change while the fetch is waiting.
    const QString appId = auth->appId;
    const api::ApiContext context { screen->m_context.state, screen->m_context.installation.apiBaseUrl() };
    std::optional<QJsonObject> theme;
    try {
        const QJsonValue fetched = co_await api::fetchActiveTheme(context);
        // A JSON null or other non-object leaves the theme empty, just as an exception does, and
        // both lead to the cache.
        if (fetched.isObject())
            theme = fetched.toObject();
    } catch (const std::exception &) {
    }
    if (!theme) {
        // The fetched theme is not cached here; a missing one falls back to the cached copy.
        try {
            theme = co_await storage::loadCachedTheme(appId);
        } catch (const std::exception &) {
        }
    }
    // One check after the last wait is enough, because nothing between the first wait and this
    // line touches the screen.
    if (!screen || !screen->m_themeLoads.isLatest(ticket))
        co_return;
    // Empty when neither source had a theme. An earlier theme is then replaced as well, and
    // themeLoaded is sent all the same.
    screen->m_theme = theme;
    screen->showTheme();
    Q_EMIT screen->themeLoaded();
}

} // namespace lumbra::ui
