// The interface kit on one page, and its dialog, to judge the visual system as a whole.

#include "shots.h"

#include "ui/i18n.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/dialogframe.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/languageselector.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/toasts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace lumbra;
using namespace lumbra::ui;

namespace {

// Builds one page of cards showing buttons, text roles, form fields and notices, and takes it in
// four shots: with toasts, with dark toasts, with a language popup open, and under a dialog. Small
// helpers make the labels, buttons and titled cards, the card builders fill them, and galleryPage
// lays them out in a grid. Focus, popup and dialog are set off by timers after the page has been
// returned. Those timers find their widgets by object name, by button kind or by position, so
// names and order in the card builders matter to the shots.
QLabel *label(const QString &text, TextRole role, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    setTextRole(l, role);
    return l;
}

// An empty icon name, the default, leaves the button with text alone.
QPushButton *button(ButtonKind kind, const QString &text, const QString &iconName = {})
{
    QPushButton *b = makeButton(kind, text);
    if (!iconName.isEmpty())
        setButtonIcon(b, iconName);
    return b;
}

// The title goes into the body first, so whatever the caller adds lands beneath it. The card has
// no parent yet; the page's grid gives it one.
Card *section(const QString &title)
{
    auto *card = new Card;
    card->body()->addWidget(label(title, TextRole::SectionLabel));
    return card;
}

QWidget *buttonsCard(const Translator &tr)
{
    Card *card = section(QStringLiteral("Buttons"));
    // Made without a parent; addLayout() below hands it, and the buttons in it, to the card.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        button(ButtonKind::Filled, tr(QStringLiteral("onboarding.testConnection")), QStringLiteral("network")));
    row->addWidget(button(ButtonKind::Outlined, tr(QStringLiteral("common.retry")), QStringLiteral("refresh-cw")));
    row->addWidget(button(ButtonKind::Destructive, tr(QStringLiteral("data.deleteAll")), QStringLiteral("trash-2")));
    row->addWidget(button(ButtonKind::Ghost, tr(QStringLiteral("common.back")), QStringLiteral("arrow-left")));
    row->addWidget(button(ButtonKind::Link, tr(QStringLiteral("update.download"))));
    // Takes up the spare width, so the buttons keep their own size at the left.
    row->addStretch();
    card->body()->addLayout(row);

    auto *states = new QHBoxLayout;
    states->setSpacing(8);
    QPushButton *busy = button(ButtonKind::Filled, tr(QStringLiteral("onboarding.testing")));
    setButtonBusy(busy, true);
    QPushButton *busyOutlined = button(ButtonKind::Outlined, tr(QStringLiteral("common.loading")));
    setButtonBusy(busyOutlined, true);
    QPushButton *disabled = button(ButtonKind::Filled, tr(QStringLiteral("common.done")), QStringLiteral("check"));
    // The icon is set before the button is disabled, so this one shows how an icon looks in that
    // state; the outlined one below has text only.
    disabled->setEnabled(false);
    QPushButton *disabledOutlined = button(ButtonKind::Outlined, tr(QStringLiteral("common.cancel")));
    disabledOutlined->setEnabled(false);
    states->addWidget(busy);
    states->addWidget(busyOutlined);
    states->addWidget(disabled);
    states->addWidget(disabledOutlined);
    states->addStretch();
    card->body()->addLayout(states);

    // A second name for the same row, not a new one. The row already ends in a stretch, so the
    // icon buttons and spinners added from here on stand at its right edge.
    auto *icons = states;
    const QList<std::pair<QString, QString>> signs {
        { QStringLiteral("calendar"), tr(QStringLiteral("events.title")) },
        { QStringLiteral("settings"), tr(QStringLiteral("common.settings")) },
        { QStringLiteral("log-out"), tr(QStringLiteral("common.logout")) },
        { QStringLiteral("printer"), tr(QStringLiteral("participants.print")) },
        { QStringLiteral("radio"), QStringLiteral("Scan-to-Print") },
        { QStringLiteral("wifi-off"), tr(QStringLiteral("common.offline")) },
        { QStringLiteral("users"), QStringLiteral("users") },
        { QStringLiteral("network-off"), QStringLiteral("network-off") },
        { QStringLiteral("plus"), QStringLiteral("plus") },
    };
    // The name picks the icon and also forms the object name, so "calendar" gives
    // "kitSign-calendar". The text becomes the button's label; the last three signs simply repeat
    // their icon name there.
    for (const auto &[name, text] : signs) {
        auto *b = new IconButton(name);
        b->setObjectName(QStringLiteral("kitSign-") + name);
        b->setLabel(text);
        icons->addWidget(b);
    }
    icons->addSpacing(8);
    icons->addWidget(new Spinner(16));
    icons->addWidget(new Spinner(24));
    return card;
}

// One sample for each text role used on the page, except SectionLabel, which section() already
// shows in the card's title.
QWidget *typeCard(const Translator &tr)
{
    Card *card = section(QStringLiteral("Type"));
    card->body()->addWidget(label(tr(QStringLiteral("events.title")), TextRole::Title));
    card->body()->addWidget(label(tr(QStringLiteral("events.subtitle")), TextRole::Subtitle));
    card->body()->addWidget(label(tr(QStringLiteral("logout.title")), TextRole::Heading));
    card->body()->addWidget(label(tr(QStringLiteral("logout.description")), TextRole::Body));
    card->body()->addWidget(label(tr(QStringLiteral("logout.clearCacheHint")), TextRole::Hint));
    card->body()->addWidget(label(QStringLiteral("/home/demo/Downloads/qz-certificate.pem"), TextRole::Mono));
    // This card shares a grid row with the form card. If the form is taller, the stretch takes the
    // difference and the labels stay together at the top.
    card->body()->addStretch();
    return card;
}

QWidget *formCard(const Translator &tr, storage::AppState &state)
{
    Card *card = section(QStringLiteral("Fields"));
    auto *platformLabel = label(tr(QStringLiteral("login.platformUrl")), TextRole::SectionLabel);
    auto *platform = new QLineEdit(QStringLiteral("https://events.example.com"));
    // The buddy ties the label to its field, so that a shortcut in the label's text would move the
    // focus there. It does not affect ownership or layout.
    platformLabel->setBuddy(platform);
    // The error look is switched on by hand; nothing here checks the address, which is well
    // formed.
    setFieldInvalid(platform, true);
    auto *emailLabel = label(tr(QStringLiteral("login.email")), TextRole::SectionLabel);
    auto *email = new QLineEdit;
    email->setPlaceholderText(QStringLiteral("organizer@example.com"));
    emailLabel->setBuddy(email);
    auto *search = new QLineEdit;
    search->setPlaceholderText(tr(QStringLiteral("participants.searchPlaceholder")));
    // The colour is read from the theme while the card is being built, so the theme has to be in
    // place before the page is made.
    search->addAction(icon(QStringLiteral("search"), themeTokens().mutedText), QLineEdit::LeadingPosition);
    auto *check = new QCheckBox(tr(QStringLiteral("logout.clearCache")));
    check->setChecked(true);
    card->body()->addWidget(platformLabel);
    card->body()->addWidget(platform);
    card->body()->addWidget(emailLabel);
    card->body()->addWidget(email);
    card->body()->addWidget(search);
    card->body()->addWidget(check);
    auto *languages = new QHBoxLayout;
    // The order of the two selectors matters: the popup shot opens the one at index 1, which is
    // the second. That one also has stretch 1 and so takes the width the first leaves over.
    languages->addWidget(new LanguageSelector(state, true));
    languages->addWidget(new LanguageSelector(state, false), 1);
    card->body()->addLayout(languages);
    card->body()->addStretch();
    // The gallery shows the focus ring on this field, as the keyboard would leave it.
    email->setObjectName(QStringLiteral("kitFocusedField"));
    return card;
}

// Three notices, one of each kind used here, above a row of cards in their clickable and selected
// looks.
QWidget *noticesCard(const Translator &tr)
{
    Card *card = section(QStringLiteral("Notices and cards"));
    auto *amber = new Notice(NoticeKind::Amber);
    amber->setText(tr(QStringLiteral("events.offlineCached")));
    amber->setIconName(QStringLiteral("wifi-off"));
    auto *blue = new Notice(NoticeKind::Blue);
    blue->setText(tr(QStringLiteral("participants.scanningBanner")));
    blue->setIconName(QStringLiteral("radio"));
    auto *error = new Notice(NoticeKind::Error);
    error->setText(QStringLiteral("Login failed"));
    card->body()->addWidget(amber);
    card->body()->addWidget(blue);
    card->body()->addWidget(error);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    // Runs for i = 0, 1, 2 and gives Tech Summit 2026, 2027 and 2028. Only the middle card is
    // selected, so it stands between two plain ones for comparison.
    for (int i = 0; i < 3; ++i) {
        auto *c = new Card;
        c->setClickable(true);
        c->setSelected(i == 1);
        // Set on each card's own body layout, so the spacing of the surrounding section card is
        // left as it is.
        c->body()->setContentsMargins(16, 16, 16, 16);
        c->body()->setSpacing(4);
        c->body()->addWidget(label(QStringLiteral("Tech Summit %1").arg(2026 + i), TextRole::Heading));
        c->body()->addWidget(label(QStringLiteral("Berlin · 14.05.%1").arg(2026 + i), TextRole::Hint));
        cards->addWidget(c);
    }
    card->body()->addLayout(cards);
    return card;
}

// The page comes back without a parent, for the caller to show. darkToasts has an effect only
// together with withToasts, as no toast area is made otherwise.
QWidget *galleryPage(shots::ShotEnv &env, bool withToasts, bool darkToasts = false)
{
    const Translator tr = env.context.tr();
    auto *page = new QWidget;
    // A plain widget inside another one does not paint a background of its own; this makes it fill
    // itself from the palette.
    page->setAutoFillBackground(true);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(32, 28, 32, 32);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(label(QStringLiteral("Interface kit"), TextRole::Title));
    heading->addWidget(label(QStringLiteral("Tokens, type, controls and notices of every screen"), TextRole::Subtitle));
    // Row 0 and column 0, one row high and two columns wide. The buttons and the notices span both
    // columns in the same way, while the type and form cards share row 2, one column each.
    grid->addLayout(heading, 0, 0, 1, 2);
    grid->addWidget(buttonsCard(tr), 1, 0, 1, 2);
    grid->addWidget(typeCard(tr), 2, 0);
    grid->addWidget(formCard(tr, env.state), 2, 1);
    grid->addWidget(noticesCard(tr), 3, 0, 1, 2);
    // Row 4 holds nothing. As the only row with a stretch it takes the spare height, so the cards
    // are not pulled apart in a tall window.
    grid->setRowStretch(4, 1);
    // Equal stretch in both columns shares the width evenly between the type card and the form
    // card, whatever their contents ask for.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    if (withToasts) {
        // A child of the page but not part of the grid, so the toasts lie over the cards and take
        // no room from them.
        auto *toasts = new ToastArea(page);
        toasts->setDark(darkToasts);
        toasts->show(ToastKind::Success, tr(QStringLiteral("settings.certDownloaded")), 0);
        toasts->show(ToastKind::Info, tr(QStringLiteral("onboarding.connected")), 0);
        toasts->show(ToastKind::Warning, tr(QStringLiteral("onboarding.notDetected")), 0);
        toasts->show(ToastKind::Error, QStringLiteral("Could not reach the printer"), 0);
        // The extra argument supplies the value for the text's "name" placeholder.
        toasts->show(ToastKind::Loading,
            tr(QStringLiteral("participants.printingBadge"),
                { { QStringLiteral("name"), QStringLiteral("Ada Lovelace") } }),
            0);
    }
    return page;
}

} // namespace

static void kitShots()
{
    shots::addShot({ QStringLiteral("kit-gallery"), [](shots::ShotEnv &env) {
                        QWidget *page = galleryPage(env, true);
                        // Setting the focus waits until the builder has returned the page and it
                        // can be on screen. With the page as context, the timer is dropped if the
                        // page is deleted first.
                        QTimer::singleShot(100, page, [page] {
                            if (auto *field = page->findChild<QLineEdit *>(QStringLiteral("kitFocusedField")))
                                field->setFocus(Qt::TabFocusReason);
                        });
                        return page;
                    } });
    shots::addShot({ QStringLiteral("kit-toasts-dark"), [](shots::ShotEnv &env) {
                        // This one shows the keyboard focus ring on a button.
                        QWidget *page = galleryPage(env, true, true);
                        QTimer::singleShot(100, page, [page] {
                            // The first outlined button that is enabled gets the focus. The check
                            // matters because a disabled button, such as the cancel one in the
                            // states row, cannot take it. Without the break the focus would move
                            // on to the last match.
                            for (auto *b : page->findChildren<QPushButton *>())
                                if (buttonKind(b) == ButtonKind::Outlined && b->isEnabled()) {
                                    b->setFocus(Qt::TabFocusReason);
                                    break;
                                }
                        });
                        return page;
                    } });
    shots::addShot({ QStringLiteral("kit-popup"), [](shots::ShotEnv &env) {
                        QWidget *page = galleryPage(env, false);
                        QTimer::singleShot(100, page, [page] {
                            // value(1) is the second language selector of the form card. With
                            // fewer than two it returns null rather than failing, and the test
                            // then skips the popup.
                            if (auto *selector = page->findChildren<LanguageSelector *>().value(1))
                                selector->showPopup();
                        });
                        return page;
                    } });
    shots::addShot(
        { QStringLiteral("kit-dialog"), [](shots::ShotEnv &env) {
             QWidget *page = galleryPage(env, false);
             const Translator tr = env.context.tr();
             // With a delay of zero this runs as soon as the event loop is reached, after the page
             // has been returned. The translator is captured by copy because the local one is gone
             // by then.
             QTimer::singleShot(0, page, [page, tr] {
                 auto *dialog = new DialogFrame(page);
                 // Nothing here keeps a pointer to the dialog once it is open, so it deletes
                 // itself on closing; otherwise it would stay until its parent page goes.
                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                 dialog->setTitle(tr(QStringLiteral("logout.title")));
                 dialog->body()->addWidget(label(tr(QStringLiteral("logout.description")), TextRole::Body));
                 auto *check = new QCheckBox(tr(QStringLiteral("logout.clearCache")));
                 check->setChecked(true);
                 dialog->body()->addWidget(check);
                 dialog->body()->addWidget(label(tr(QStringLiteral("logout.clearCacheHint")), TextRole::Hint));
                 dialog->buttons()->addWidget(makeButton(ButtonKind::Outlined, tr(QStringLiteral("common.cancel"))));
                 QPushButton *confirm = makeButton(ButtonKind::Filled, tr(QStringLiteral("logout.confirm")));
                 setButtonIcon(confirm, QStringLiteral("log-out"));
                 dialog->buttons()->addWidget(confirm);
                 dialog->open();
             });
             return page;
         } });
}

LUMBRA_SHOTS(kitShots)
