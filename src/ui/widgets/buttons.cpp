/*
 * Builds push buttons tagged with their kind and draws their signs, with a separate class for
 * buttons that are only a sign. A push button's sign, busy state and pulse are held by a child
 * object that also filters the button's events. A change of state or style throws away the drawn
 * frames and draws the sign anew, while animation ticks redraw it only as far as needed. Busy
 * takes precedence over the pulse, which shows again once the button is no longer busy.
 */
#include "ui/widgets/buttons.h"

#include "ui/style/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

namespace lumbra::ui {

namespace {

constexpr int ICON_SIZE = 16;
// Opacity is rounded to sixteenths. A pulse between 0.35 and 1.0 therefore uses steps 6 to 16, at
// most eleven frames to keep.
constexpr int PULSE_STEPS = 16;

// buttonKind compares the "kind" property with these same names to get the kind back.
QString kindName(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::Filled:
        return QStringLiteral("filled");
    case ButtonKind::Outlined:
        return QStringLiteral("outlined");
    case ButtonKind::Destructive:
        return QStringLiteral("destructive");
    case ButtonKind::Link:
        return QStringLiteral("link");
    case ButtonKind::Ghost:
        return QStringLiteral("ghost");
    }
    return QStringLiteral("outlined");
}

QIcon iconInTextColour(const QWidget *w, const QString &name)
{
    const QPalette &p = w->palette();
    return icon(
        name, p.color(QPalette::Active, QPalette::ButtonText), p.color(QPalette::Disabled, QPalette::ButtonText));
}

// Keeps a push button's sign in the button's text colour: the style sheet gives each kind and state
// its colour only when the button is polished, so the sign is drawn again whenever that may change.
// While busy it draws the turning sign instead, and turns only while the button is visible.
class ButtonDecoration : public QObject {
public:
    // The button is the parent and deletes this object with itself, so m_button needs no guard.
    explicit ButtonDecoration(QPushButton *button) : QObject(button), m_button(button)
    {
        setObjectName(QStringLiteral("buttonDecoration"));
        button->installEventFilter(this);
    }

    static ButtonDecoration *of(QPushButton *button)
    {
        if (auto *existing = button->findChild<ButtonDecoration *>(QString(), Qt::FindDirectChildrenOnly))
            return existing;
        return new ButtonDecoration(button);
    }

    void setIconName(const QString &name)
    {
        m_iconName = name;
        render();
    }

    void setBusy(bool busy)
    {
        // A repeated call must stop here: a second setBusy(true) would record the button as
        // disabled before, and it would stay disabled afterwards.
        if (busy == isBusy())
            return;
        if (busy) {
            m_enabledBefore = m_button->isEnabled();
            m_animation = makeSpinAnimation(this);
            connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { render(); });
            // On a hidden button the animation waits for the Show event in eventFilter.
            if (m_button->isVisible())
                m_animation->start();
            m_button->setEnabled(false);
        } else {
            // Deleted before the button is enabled, because the enabling itself triggers a render,
            // which has to find the animation gone to draw the icon. The enabled state from before
            // comes back, so a button that was already disabled stays so.
            delete m_animation;
            m_button->setEnabled(m_enabledBefore);
        }
        m_button->setProperty("busy", busy);
        render();
    }

    // The animations double as the state flags: a QPointer turns null when its animation is
    // deleted.
    bool isBusy() const { return !m_animation.isNull(); }
    bool isPulsing() const { return !m_pulse.isNull(); }

    void setPulsing(bool pulsing)
    {
        if (pulsing == !m_pulse.isNull())
            return;
        if (pulsing) {
            // As slow as the notices' signs that say something is listening.
            m_pulse = new QVariantAnimation(this);
            m_pulse->setStartValue(1.0);
            // Fades from full to 0.35 and back within each 1.6 second loop, so the loop's end
            // meets its start without a jump.
            m_pulse->setKeyValueAt(0.5, 0.35);
            m_pulse->setEndValue(1.0);
            m_pulse->setDuration(1600);
            m_pulse->setLoopCount(-1);
            // A tick goes to showSign, not render, which would discard the stored frames each
            // time.
            connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { showSign(); });
            if (m_button->isVisible())
                m_pulse->start();
        } else {
            delete m_pulse;
        }
        render();
    }

    // Returns false throughout: the button still has to handle these events itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button)
            return false;
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
            render();
            break;
        // Stopped animations start over from their first value, so a pulse is at full opacity
        // whenever the button appears.
        case QEvent::Show:
            if (m_animation)
                m_animation->start();
            if (m_pulse)
                m_pulse->start();
            break;
        case QEvent::Hide:
            if (m_animation)
                m_animation->stop();
            if (m_pulse)
                m_pulse->stop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Colours or the sign may have changed: every frame is drawn again.
    void render()
    {
        // Stored frames carry the old colours and gap. No pulse value rounds to step -1, so the
        // next showSign cannot mistake its step for the one on display.
        m_pulseFrames.clear();
        m_shownPulseStep = -1;
        showSign();
    }

    void showSign()
    {
        // Qt leaves only 4 px between a button's sign and its text; the kit wants 8.
        const int gap = m_button->text().isEmpty() ? 0 : 4;
        // The gap is transparent space at the right of the sign: with text the icon is 20 by 16,
        // and its 4 px add to Qt's 4.
        m_button->setIconSize({ ICON_SIZE + gap, ICON_SIZE });
        if (!m_animation && m_iconName.isEmpty()) {
            m_button->setIcon(QIcon());
            return;
        }
        if (m_pulse && !m_animation) {
            // A pulse runs for hours: its frames are drawn once each and the sign changes only when
            // the step does, not on every tick of the animation.
            const int step = qRound(m_pulse->currentValue().toReal() * PULSE_STEPS);
            // A value of 0.70 gives 11.2 and one of 0.69 gives 11.04: both are step 11, so the
            // second tick ends here. The frame is drawn at 11/16, or 0.6875.
            if (step == m_shownPulseStep)
                return;
            m_shownPulseStep = step;
            auto frame = m_pulseFrames.constFind(step);
            if (frame == m_pulseFrames.constEnd())
                frame = m_pulseFrames.insert(step, drawSign(gap, qreal(step) / PULSE_STEPS));
            m_button->setIcon(*frame);
            return;
        }
        m_button->setIcon(drawSign(gap, 1.0));
    }

    // Draws one pixmap for each pixel ratio and mode, so that Qt can pick one without scaling or
    // greying the sign itself.
    QIcon drawSign(int gap, qreal opacity) const
    {
        const QPalette &p = m_button->palette();
        QIcon sign;
        // A ratio such as 1.5 is added to the usual two, for otherwise the sign would be scaled on
        // that screen.
        QList<qreal> ratios { 1.0, 2.0 };
        if (!ratios.contains(m_button->devicePixelRatioF()))
            ratios.append(m_button->devicePixelRatioF());
        for (qreal dpr : ratios) {
            for (auto mode : { QIcon::Normal, QIcon::Disabled }) {
                // A busy button is disabled, so both modes take the disabled text colour while the
                // arc turns.
                const QColor ink
                    = p.color(mode == QIcon::Disabled || m_animation ? QPalette::Disabled : QPalette::Active,
                        QPalette::ButtonText);
                // The pixmap is sized in device pixels: 20 by 16 at ratio 1.5 makes 30 by 24. Once
                // its ratio is set, painting goes on in logical units.
                QPixmap frame(QSize(ICON_SIZE + gap, ICON_SIZE) * dpr);
                frame.setDevicePixelRatio(dpr);
                frame.fill(Qt::transparent);
                QPainter painter(&frame);
                if (m_animation)
                    paintSpinnerArc(
                        painter, QRectF(0, 0, ICON_SIZE, ICON_SIZE), m_animation->currentValue().toReal(), ink);
                else {
                    // The pulse fades only the normal mode; a disabled button's sign keeps its
                    // full strength.
                    if (mode == QIcon::Normal)
                        painter.setOpacity(opacity);
                    painter.drawPixmap(0, 0, iconPixmap(m_iconName, ink, ICON_SIZE, dpr));
                }
                painter.end();
                sign.addPixmap(frame, mode);
            }
        }
        return sign;
    }

    QPushButton *m_button;
    QString m_iconName;
    QPointer<QVariantAnimation> m_animation;
    QPointer<QVariantAnimation> m_pulse;
    QHash<int, QIcon> m_pulseFrames;
    int m_shownPulseStep = -1;
    // Means something only while busy; setBusy writes it on the way in and reads it on the way
    // out.
    bool m_enabledBefore = true;
};

} // namespace

// "Save & close" becomes "Save && close". Apply it once only, as a second pass would double the
// signs again and show two.
QString literalButtonText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The text goes in as it is, so '&' marks a shortcut unless the caller used literalButtonText. The
// kind is set before the button is first shown, because style rules that depend on a property are
// not re-evaluated when it changes later.
QPushButton *makeButton(ButtonKind kind, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("kind", kindName(kind));
    button->setProperty("focusRadius", kind == ButtonKind::Link ? 4 : themeTokens().radius - 2);
    button->setFont(font(TextRole::Button));
    button->setCursor(Qt::PointingHandCursor);
    // In a dialog push buttons are auto-default, and Return in a field could press one of them.
    button->setAutoDefault(false);
    return button;
}

ButtonKind buttonKind(const QPushButton *button)
{
    const QString name = button->property("kind").toString();
    // Outlined is left out because it is the fallback, also for a button that has no "kind"
    // property.
    for (auto kind : { ButtonKind::Filled, ButtonKind::Destructive, ButtonKind::Link, ButtonKind::Ghost })
        if (name == kindName(kind))
            return kind;
    return ButtonKind::Outlined;
}

void setButtonIcon(QPushButton *button, const QString &iconName)
{
    ButtonDecoration::of(button)->setIconName(iconName);
}

void setButtonBusy(QPushButton *button, bool busy)
{
    ButtonDecoration::of(button)->setBusy(busy);
}

void setButtonPulse(QPushButton *button, bool pulsing)
{
    ButtonDecoration::of(button)->setPulsing(pulsing);
}

bool isButtonPulsing(const QPushButton *button)
{
    const auto *decoration = button->findChild<ButtonDecoration *>(QString(), Qt::FindDirectChildrenOnly);
    return decoration && decoration->isPulsing();
}

bool isButtonBusy(const QPushButton *button)
{
    const auto *decoration = button->findChild<ButtonDecoration *>(QString(), Qt::FindDirectChildrenOnly);
    return decoration && decoration->isBusy();
}

IconButton::IconButton(const QString &iconName, QWidget *parent) : QToolButton(parent), m_iconName(iconName)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // A tool button takes focus only by Tab unless told otherwise; this adds the click.
    setFocusPolicy(Qt::StrongFocus);
    setIconSize({ ICON_SIZE, ICON_SIZE });
    setProperty("focusRadius", themeTokens().radius - 2);
    renderIcon();
}

void IconButton::setLabel(const QString &name)
{
    setAccessibleName(name);
    setToolTip(name);
}

void IconButton::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    renderIcon();
}

void IconButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The icon holds the colours it was drawn with. It is given the active and the disabled one
    // together, so a change of enabled state needs no redraw.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        renderIcon();
}

void IconButton::renderIcon()
{
    setIcon(iconInTextColour(this, m_iconName));
}

} // namespace lumbra::ui
