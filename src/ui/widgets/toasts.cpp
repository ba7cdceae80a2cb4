/*
 * Stacks short notices in a child widget that floats over its parent. show() builds a Toast, ties
 * its close button, timer and optional action to dismiss() by id, and adds it to the stack;
 * replace() rewrites a notice where it stands. The area is not part of a layout of its parent, so
 * place() must follow every change of the stack and of the parent's size. Sign colours and
 * palettes come from the token set that m_dark selects, while spacing and corner radius come from
 * themeTokens().
 */
#include "ui/widgets/toasts.h"

#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/colorscheme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lumbra::ui {

namespace {

constexpr int TOAST_WIDTH = 360;
constexpr int MAX_SHOWN = 5;
constexpr int SIGN_SIZE = 16;
// A transparent border around each card that holds its shadow. The widget's width, the row's
// margins, the painted card and the distance to the parent's corner all allow for it.
constexpr int SHADOW = 8;

QString signName(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Success:
        return QStringLiteral("circle-check");
    case ToastKind::Info:
        return QStringLiteral("info");
    case ToastKind::Warning:
        return QStringLiteral("triangle-alert");
    case ToastKind::Error:
        return QStringLiteral("circle-x");
    case ToastKind::Loading:
        return QStringLiteral("loader-circle");
    case ToastKind::Plain:
        return {};
    }
    // The switch has no default, so a compiler can point out a kind that was added without a sign;
    // only a value outside the enumeration gets here.
    return QStringLiteral("info");
}

QColor signColor(ToastKind kind, const Tokens &t)
{
    switch (kind) {
    case ToastKind::Success:
        return t.success;
    case ToastKind::Info:
        return t.info;
    case ToastKind::Warning:
        return t.warning;
    case ToastKind::Error:
        return t.destructive;
    case ToastKind::Loading:
    case ToastKind::Plain:
        return t.text;
    }
    return t.text;
}

} // namespace

// One notice: sign or spinner, text, optional action and close button in a row. It never removes
// itself; the area listens to its timer and buttons and takes it away by id.
class Toast : public QWidget {
public:
    Toast(int id, QWidget *parent)
        : QWidget(parent), id(id), m_sign(new QLabel(this)), m_spinner(new Spinner(SIGN_SIZE, this)),
          m_text(new QLabel(this)), m_close(new IconButton(QStringLiteral("x"), this))
    {
        setObjectName(QStringLiteral("toast"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The card itself is 360 wide; with 8 for the shadow on either side the widget is 376.
        setFixedWidth(TOAST_WIDTH + 2 * SHADOW);
        const int unit = themeTokens().spacing;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(SHADOW + 4 * unit, SHADOW + 3 * unit, SHADOW + 2 * unit, SHADOW + 3 * unit);
        row->setSpacing(3 * unit);
        m_sign->setObjectName(QStringLiteral("toastSign"));
        m_sign->setFixedSize(SIGN_SIZE, SIGN_SIZE);
        m_spinner->setObjectName(QStringLiteral("toastSpinner"));
        m_text->setObjectName(QStringLiteral("toastText"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        setTextRole(m_text, TextRole::Body);
        m_close->setObjectName(QStringLiteral("toastClose"));
        m_close->setLabel(QStringLiteral("Close"));
        m_close->setFocusPolicy(Qt::NoFocus);
        m_close->setIconSize({ 14, 14 });
        row->addWidget(m_sign, 0, Qt::AlignVCenter);
        row->addWidget(m_spinner, 0, Qt::AlignVCenter);
        row->addWidget(m_text, 1, Qt::AlignVCenter);
        row->addWidget(m_close, 0, Qt::AlignTop);
        m_row = row;
    }

    QPushButton *addAction(const QString &text)
    {
        auto *button = makeButton(ButtonKind::Outlined, literalButtonText(text), this);
        button->setObjectName(QStringLiteral("toastAction"));
        button->setFocusPolicy(Qt::NoFocus);
        // The text wraps around it; the button itself never gives up width (German "Erneut versuchen").
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumWidth(button->sizeHint().width());
        // Inserted just before the close button, which so stays last in the row.
        m_row->insertWidget(m_row->indexOf(m_close), button, 0, Qt::AlignVCenter);
        return button;
    }

    // Also serves to recolour a notice, as the sign's pixmap has its colour drawn in. The
    // accessible name must stay the exact text, because setDark() reads it back and passes it in
    // again. Loading shows the spinner, Plain neither spinner nor sign, the others a sign.
    void set(ToastKind kind, const QString &text, const Tokens &tokens)
    {
        m_kind = kind;
        m_text->setText(text);
        setAccessibleName(text);
        m_spinner->setVisible(kind == ToastKind::Loading);
        const bool hasSign = kind != ToastKind::Loading && kind != ToastKind::Plain;
        m_sign->setVisible(hasSign);
        if (hasSign)
            m_sign->setPixmap(iconPixmap(signName(kind), signColor(kind, tokens), SIGN_SIZE, devicePixelRatioF()));
    }

    ToastKind kind() const { return m_kind; }
    IconButton *closeButton() const { return m_close; }

    const int id;
    QTimer timer;

    // Counts down to dismissal, paused while the pointer rests on the notice so it can be read.
    void startTimeout(int timeoutMs)
    {
        timer.stop();
        timer.setSingleShot(true);
        // Kept even when the pointer already rests on the notice and the timer is not started:
        // leaveEvent() then starts it with this time. With 0 or less, neither place starts it.
        m_remainingMs = timeoutMs;
        if (timeoutMs > 0 && !underMouse())
            timer.start(timeoutMs);
    }

    // Fades in over 180 ms; the effect is dropped at the end so a shown notice costs nothing.
    void fadeIn()
    {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.0);
        setGraphicsEffect(effect);
        auto *fade = new QVariantAnimation(this);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(180);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        // The effect is the context object, so the connection ends with it and the lambda cannot
        // reach a deleted effect.
        connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &v) { effect->setOpacity(v.toReal()); });
        connect(fade, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        // Only a running timer has time left to save; a stopped one reports -1, which would
        // overwrite the value that leaveEvent() needs. A 4000 ms notice entered after 1500 ms goes
        // on with about 2500 ms.
        if (timer.isActive()) {
            m_remainingMs = timer.remainingTime();
            timer.stop();
        }
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        if (m_remainingMs > 0 && !timer.isActive())
            timer.start(m_remainingMs);
        QWidget::leaveEvent(event);
    }

    void hideEvent(QHideEvent *event) override
    {
        // A hidden notice does not fade: the animation would only spend time.
        for (auto *fade : findChildren<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly))
            fade->stop();
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, shadow());
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(SHADOW, SHADOW, -SHADOW, -SHADOW);
        const qreal radius = themeTokens().radius;
        p.setBrush(palette().color(QPalette::Base));
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        // A one-pixel pen is centred on its path, so moving in by half a pixel puts the border on
        // whole pixels. The radius shrinks by the same half to keep the corners even.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }

private:
    // The soft shadow takes a dozen antialiased layers; drawn once per size, not on every frame of
    // the fade-in.
    const QPixmap &shadow()
    {
        const qreal dpr = devicePixelRatioF();
        // Drawn anew when the notice changes size, as when its text wraps onto another line, or
        // when it moves to a screen with another pixel ratio.
        if (m_shadow.isNull() || m_shadow.deviceIndependentSize().toSize() != size()
            || m_shadow.devicePixelRatio() != dpr) {
            m_shadow = QPixmap((QSizeF(size()) * dpr).toSize());
            m_shadow.setDevicePixelRatio(dpr);
            m_shadow.fill(Qt::transparent);
            QPainter p(&m_shadow);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            const QRectF card = QRectF(rect()).adjusted(SHADOW, SHADOW, -SHADOW, -SHADOW);
            const qreal radius = themeTokens().radius;
            for (int i = 1; i <= SHADOW; ++i) {
                QColor shade(0, 0, 0);
                // Eight layers share an opacity of 0.07. Each is a pixel larger all round than the
                // one before, so all eight overlap near the card and only the largest reaches the
                // outer edge, which gives the soft fall-off.
                shade.setAlphaF(0.07 / SHADOW);
                p.setBrush(shade);
                // Shifted down by 2, so that the shadow is heavier below the card than above it.
                p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
            }
        }
        return m_shadow;
    }

    QPixmap m_shadow;
    QHBoxLayout *m_row = nullptr;
    ToastKind m_kind = ToastKind::Info;
    // The full time-out, or what was left of it when the pointer entered; 0 or less for a notice
    // that stays until dismissed.
    int m_remainingMs = 0;
    QLabel *m_sign;
    Spinner *m_spinner;
    QLabel *m_text;
    IconButton *m_close;
};

ToastArea::ToastArea(QWidget *parent) : QWidget(parent), m_stack(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("toastArea"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // Ties the area's size to what its notices need, so that it covers no more of the parent than
    // they do.
    m_stack->setSizeConstraint(QLayout::SetFixedSize);
    if (parent)
        parent->installEventFilter(this);
    DesktopAppearance &appearance = DesktopAppearance::instance();
    // The signal tells only of later changes, so the present state is applied by hand.
    setDark(appearance.isDark());
    connect(&appearance, &DesktopAppearance::darkChanged, this, &ToastArea::setDark);
    hide();
}

// The palette reaches the area and the notices in it, but the signs are finished pixmaps, so set()
// runs again for each notice to draw them in the new colours.
void ToastArea::setDark(bool dark)
{
    m_dark = dark;
    setPaletteTree(this, paletteFor(dark ? darkTokens() : lightTokens()));
    const Tokens &tokens = dark ? darkTokens() : lightTokens();
    for (const auto &toast : std::as_const(m_toasts))
        if (toast)
            toast->set(toast->kind(), toast->accessibleName(), tokens);
}

int ToastArea::show(ToastKind kind, const QString &text, int timeoutMs)
{
    return show(kind, text, timeoutMs, {});
}

int ToastArea::show(ToastKind kind, const QString &text, int timeoutMs, ToastAction action)
{
    // Room is made before the new notice is added. New ones are appended, so the first in the list
    // is the oldest.
    while (m_toasts.size() >= MAX_SHOWN)
        dismiss(m_toasts.first()->id);
    auto *toast = new Toast(m_nextId++, this);
    // setDark() reaches only the notices present when it runs, so a new one takes over the area's
    // palette here.
    setPaletteTree(toast, palette());
    toast->set(kind, text, m_dark ? darkTokens() : lightTokens());
    // The id is captured, not the pointer: should the notice be gone by then, dismiss() finds no
    // match.
    connect(toast->closeButton(), &QToolButton::clicked, this, [this, id = toast->id] { dismiss(id); });
    connect(&toast->timer, &QTimer::timeout, this, [this, id = toast->id] { dismiss(id); });
    if (action.run)
        connect(toast->addAction(action.text), &QPushButton::clicked, this,
            [this, id = toast->id, run = std::move(action.run)] {
                // Dismissed first, so that a notice shown by run() does not count this one among
                // the five. dismiss() only schedules the deletion, which keeps the button and the
                // captured function alive until the click is handled.
                dismiss(id);
                run();
            });
    toast->startTimeout(timeoutMs);
    m_toasts.append(toast);
    m_stack->addWidget(toast);
    // dismiss() hides the area along with its last notice, so it may have to be brought back.
    QWidget::show();
    place();
    toast->fadeIn();
    // The notice takes no focus, so assistive software has to be told of it explicitly.
    QAccessibleEvent alert(toast, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    return toast->id;
}

// A notice still shown keeps its id and its place in the stack.
int ToastArea::replace(int id, ToastKind kind, const QString &text, int timeoutMs)
{
    for (const auto &toast : std::as_const(m_toasts)) {
        if (toast && toast->id == id) {
            toast->set(kind, text, m_dark ? darkTokens() : lightTokens());
            toast->startTimeout(timeoutMs);
            place();
            return id;
        }
    }
    return show(kind, text, timeoutMs);
}

void ToastArea::dismiss(int id)
{
    for (qsizetype i = 0; i < m_toasts.size(); ++i) {
        if (m_toasts[i] && m_toasts[i]->id == id) {
            Toast *toast = m_toasts.takeAt(i);
            m_stack->removeWidget(toast);
            // Hiding takes effect at once and stops a running fade; deletion waits for the event
            // loop, because this call may come from a signal of the notice's own button or timer.
            toast->hide();
            toast->deleteLater();
            break;
        }
    }
    // Clears entries whose notice was destroyed in some other way. An unknown id removes nothing
    // above and comes straight here.
    m_toasts.removeAll(nullptr);
    if (m_toasts.isEmpty())
        hide();
    else
        place();
}

QList<int> ToastArea::shownIds() const
{
    QList<int> ids;
    for (const auto &toast : m_toasts)
        if (toast)
            ids.append(toast->id);
    return ids;
}

// Only watches: the parent still receives its events.
bool ToastArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    // A new child is stacked above its older siblings and would cover the notices.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
        raise();
    return QWidget::eventFilter(watched, event);
}

void ToastArea::place()
{
    if (!parentWidget())
        return;
    // Applies pending layout changes first; otherwise adjustSize() and the position below could
    // work with the size from before a notice came, went or changed its text.
    m_stack->activate();
    adjustSize();
    // Measured to the card, not to its shadow: with a spacing of 4, for example, the widget stops
    // 8 short of the edge and the card 16.
    const int margin = 4 * themeTokens().spacing - SHADOW;
    const QSize area = parentWidget()->size();
    move(area.width() - width() - margin, area.height() - height() - margin);
    raise();
}

} // namespace lumbra::ui
