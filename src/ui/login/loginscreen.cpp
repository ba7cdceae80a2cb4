/*
 * Lays out the login card and runs sign-in attempts from it. submit() checks the typed fields
 * locally and, if they pass, hands a copy to the attempt() coroutine, which calls the platform and
 * shows an error, opens the code step or leaves the screen as it is. m_busy admits one attempt at
 * a time, and each path that ends an attempt with the screen still alive clears it. Both
 * coroutines, attempt() and loadLogo(), can outlive the screen, so they check a QPointer before
 * touching members after a wait.
 */
#include "ui/login/loginscreen.h"

#include "api/signin.h"
#include "native/detach.h"
#include "native/error.h"
#include "native/httpclient.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/languageselector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

constexpr int cardWidth = 448; // 28 rem
constexpr int logoHeight = 32; // 2 rem
const QString logoAltText = QStringLiteral("Corvanta");

// A key the installation does not have gives an empty string: a field then has no placeholder, and
// loadLogo() makes no request.
QString setting(const Installation &installation, const QString &key)
{
    return installation.has(key) ? installation.text(key) : QString();
}

QLineEdit *makeField(const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    return field;
}

// The buddy must not be null: retranslate() reaches the field through it to set the accessible
// name.
QLabel *makeFieldLabel(const QString &objectName, QLineEdit *buddy, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setBuddy(buddy);
    return label;
}

// A label above its field, the pair kept close together.
QVBoxLayout *fieldGroup(QLabel *label, QLineEdit *field)
{
    auto *group = new QVBoxLayout;
    group->setSpacing(6);
    group->addWidget(label);
    group->addWidget(field);
    return group;
}

} // namespace

LoginScreen::LoginScreen(ScreenContext context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("loginScreen"));
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, themeTokens().muted);
    setPalette(background);

    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setFixedWidth(cardWidth);
    QVBoxLayout *body = card->body();
    body->setSpacing(16);

    m_logo = new QLabel(card);
    m_logo->setObjectName(QStringLiteral("loginLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    // The height is fixed before the image arrives, so the card does not jump when the logo or its
    // replacement text appears.
    m_logo->setFixedHeight(logoHeight);
    m_logo->setAccessibleName(logoAltText);
    setTextRole(m_logo, TextRole::Hint);

    m_title = new QLabel(card);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("loginTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    setTextRole(m_title, TextRole::Title);

    m_subtitle = new QLabel(card);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    setTextRole(m_subtitle, TextRole::Subtitle);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(m_logo);
    heading->addSpacing(4);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);
    body->addLayout(heading);
    body->addSpacing(4);

    m_platform = makeField(QStringLiteral("loginPlatformUrl"), card);
    m_platform->setPlaceholderText(setting(context.installation, QStringLiteral("platformUrlPlaceholder")));
    m_platform->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_platformLabel = makeFieldLabel(QStringLiteral("loginPlatformUrlLabel"), m_platform, card);
    body->addLayout(fieldGroup(m_platformLabel, m_platform));

    m_email = makeField(QStringLiteral("loginEmail"), card);
    m_email->setPlaceholderText(setting(context.installation, QStringLiteral("emailPlaceholder")));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_emailLabel = makeFieldLabel(QStringLiteral("loginEmailLabel"), m_email, card);
    body->addLayout(fieldGroup(m_emailLabel, m_email));

    m_password = makeField(QStringLiteral("loginPassword"), card);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("••••••••"));
    m_passwordLabel = makeFieldLabel(QStringLiteral("loginPasswordLabel"), m_password, card);
    body->addLayout(fieldGroup(m_passwordLabel, m_password));

    // The code field, its label and its hint share one widget, so a single show() in
    // enterCodeStep() reveals them together. Until then the field stays hidden and empty, and
    // attempts carry no code.
    m_codeGroup = new QWidget(card);
    m_codeGroup->setObjectName(QStringLiteral("loginCodeGroup"));
    m_code = makeField(QStringLiteral("loginCode"), m_codeGroup);
    m_code->setPlaceholderText(QStringLiteral("123456"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeLabel = makeFieldLabel(QStringLiteral("loginCodeLabel"), m_code, m_codeGroup);
    m_codeHint = new QLabel(m_codeGroup);
    m_codeHint->setTextFormat(Qt::PlainText);
    m_codeHint->setObjectName(QStringLiteral("loginCodeHint"));
    m_codeHint->setWordWrap(true);
    setTextRole(m_codeHint, TextRole::Hint);
    auto *codeLayout = fieldGroup(m_codeLabel, m_code);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->addWidget(m_codeHint);
    m_codeGroup->setLayout(codeLayout);
    m_codeGroup->hide();
    body->addWidget(m_codeGroup);

    m_error = new QLabel(card);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Small red type: the hint's size in the destructive colour.
    m_error->setFont(ui::font(TextRole::Hint));
    // Starts from a copy of the label's palette, so only the text colour changes.
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, themeTokens().destructive);
    m_error->setPalette(red);
    m_error->hide();
    body->addWidget(m_error);

    m_submit = makeButton(ButtonKind::Filled, QString(), card);
    m_submit->setObjectName(QStringLiteral("loginSubmit"));
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    body->addWidget(m_submit);

    m_language = new LanguageSelector(context.state, true, card);
    m_language->setObjectName(QStringLiteral("loginLanguage"));
    body->addWidget(m_language, 0, Qt::AlignHCenter);

    auto *page = new QVBoxLayout(this);
    page->addStretch(1);
    page->addWidget(card, 0, Qt::AlignHCenter);
    page->addStretch(1);

    // Each call puts its second widget right after its first, so the chain has to be built from
    // top to bottom. The code field has its place from the start; Tab passes over it while it is
    // hidden.
    setTabOrder(m_platform, m_email);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_code);
    setTabOrder(m_code, m_submit);
    setTabOrder(m_submit, m_language);

    connect(m_submit, &QPushButton::clicked, this, &LoginScreen::submit);
    const std::pair<LoginField, QLineEdit *> inputs[] = {
        { LoginField::PlatformAddress, m_platform },
        { LoginField::Email, m_email },
        { LoginField::Password, m_password },
        { LoginField::Code, m_code },
    };
    // The fields are paired with their names so that the choice of which ones submit stays in
    // enterSubmits().
    for (const auto &[field, input] : inputs)
        if (enterSubmits(field))
            connect(input, &QLineEdit::returnPressed, this, &LoginScreen::submit);

    // This calls retranslate() at once, so every label, field and button it writes to must have
    // been created above.
    context.tr().bind(this, [this] { retranslate(); });
    m_platform->setFocus(Qt::OtherFocusReason);
    // With an empty address this finishes without waiting and sets the replacement text right
    // away; otherwise the logo appears when the response comes.
    detach(loadLogo(setting(context.installation, QStringLiteral("makerLogoUrl"))));
}

void LoginScreen::retranslate()
{
    const Translator tr = m_context.tr();
    m_title->setText(tr(QStringLiteral("login.title")));
    m_subtitle->setText(tr(QStringLiteral("login.subtitle")));
    const std::pair<QLabel *, QString> labels[] = {
        { m_platformLabel, QStringLiteral("login.platformUrl") },
        { m_emailLabel, QStringLiteral("login.email") },
        { m_passwordLabel, QStringLiteral("login.password") },
        { m_codeLabel, QStringLiteral("login.mfaCode") },
    };
    for (const auto &[label, key] : labels) {
        label->setText(tr(key));
        // The accessible name is set along with the visible label, so a screen reader announces
        // the field in the current language too.
        label->buddy()->setAccessibleName(tr(key));
    }
    m_codeHint->setText(tr(QStringLiteral("login.mfaHint")));
    // The key depends on the step, so a language change during the code step keeps that step's
    // button text.
    m_submit->setText(tr(loginButtonKey(m_codeStep)));
}

LoginFields LoginScreen::fields() const
{
    // The order must match the members of LoginFields. All four are strings, so the compiler would
    // not notice a swap.
    return { m_platform->text(), m_email->text(), m_password->text(), m_code->text() };
}

void LoginScreen::submit()
{
    // Set before anything can yield, so a second Enter in quick succession finds the screen busy.
    if (m_busy)
        return;
    // The previous attempt's error is cleared first, so it does not stand beside a running
    // request.
    showError(QString());
    setBusy(true);
    // One snapshot serves both the checks and the request; what is typed while the request runs
    // does not change it.
    const LoginFields typed = fields();
    std::optional<QString> key = loginValidationErrorKey(typed);
    // Runs only when the first check found nothing, so a blank address gets the message for a
    // missing address and not the one for an invalid address.
    if (!key)
        key = platformAddressErrorKey(typed.platformAddress);
    if (key) {
        showError(m_context.tr()(*key));
        setBusy(false);
        return;
    }
    detach(attempt(typed));
}

// Takes the fields by value: submit() returns at the first suspension and its local copy is gone,
// while the parameter lives on in the coroutine's frame.
QCoro::Task<> LoginScreen::attempt(LoginFields typed)
{
    // The root deletes this screen as soon as the session is set, possibly before the sign-in
    // coroutine has returned here.
    const QPointer<LoginScreen> self(this);
    // The outcome is collected in locals and shown only after the check that the screen still
    // exists.
    std::optional<QString> failure;
    bool codeRequested = false;
    try {
        const api::ApiContext api { m_context.state, m_context.installation.apiBaseUrl() };
        const std::optional<QString> code = codeToSend(typed.code);
        const api::LoginResult result
            = co_await api::signIn(api, typed.platformAddress, typed.email, typed.password, code);
        // A request for a one-time code is an ordinary result, not an exception; the user submits
        // again with the code filled in.
        codeRequested = result.mfaRequired;
    } catch (const Error &error) {
        failure = loginFailureText(error.message());
    } catch (const std::exception &) {
        // Exceptions of other types get the general failure text; their own wording is not shown
        // to the user.
        failure = loginFailureText(QString());
    }
    if (!self)
        co_return;
    // A sign-in that succeeds without asking for a code shows nothing here; only the busy state is
    // cleared, if the screen is still there.
    if (failure)
        showError(*failure);
    else if (codeRequested)
        enterCodeStep();
    setBusy(false);
    // Applies on each request for a code, so the cursor also returns to the code field when the
    // platform asks again.
    if (codeRequested)
        m_code->setFocus(Qt::OtherFocusReason);
}

// Opens the second step once; a repeated request for a code changes nothing. The step is not left
// again on this screen, and later attempts send the address, e-mail and password along with the
// code.
void LoginScreen::enterCodeStep()
{
    if (m_codeStep)
        return;
    m_codeStep = true;
    m_codeGroup->show();
    m_submit->setText(m_context.tr()(loginButtonKey(true)));
}

// The flag is needed besides the button's busy look, because Enter in a field calls submit()
// without going through the button. The fields themselves stay editable.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    setButtonBusy(m_submit, busy);
}

// Empty text clears the error and hides the label, so it takes no space in the card.
void LoginScreen::showError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// The address is taken by value because the constructor passes a temporary, which is gone once the
// request suspends. The logo is optional: an empty address, a failed request, an unsuccessful
// status and undecodable data all leave the pixmap null and lead to the replacement text.
QCoro::Task<> LoginScreen::loadLogo(QString url)
{
    const QPointer<LoginScreen> self(this);
    QPixmap logo;
    if (!url.isEmpty()) {
        try {
            const HttpResponse response = co_await HttpClient::shared().get(url);
            if (response.isOk())
                logo.loadFromData(response.body);
        } catch (const Error &) {
        }
    }
    if (!self)
        co_return;
    if (logo.isNull()) {
        // As a browser shows a missing image: its alternative text.
        m_logo->setText(logoAltText);
        co_return;
    }
    // Scales to device pixels and then marks the ratio, so the logo is sharp and keeps its layout
    // height: at a ratio of 1.5 the image is 48 pixels high and is drawn 32 units high.
    const qreal dpr = devicePixelRatioF();
    QPixmap scaled = logo.scaledToHeight(qRound(logoHeight * dpr), Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    m_logo->setPixmap(scaled);
}

} // namespace lumbra::ui
