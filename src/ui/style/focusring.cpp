/*
 * Watches the events of the whole application and keeps one overlay widget around the focused
 * widget. Key and mouse presses set a flag, a focus event then decides with that flag whether the
 * overlay appears, and later moves, resizes, shows and hides of the target keep it in step. The
 * overlay becomes a sibling of its target, so it can be destroyed together with their parent;
 * guarded pointers notice that, and the next focus change creates a new one.
 */
#include "ui/style/focusring.h"

#include "ui/style/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace lumbra::ui {

namespace {

// Controls: a 2 px ring 2 px off the edge. Text fields: a soft 3 px halo against their edge.
constexpr int RING_OUTSET = 4;
constexpr int HALO_OUTSET = 3;

// A drop-down box counts as a text field only while it is editable; otherwise it gets the ring,
// and only for keyboard focus.
bool isTextField(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(w);
    return combo && combo->isEditable();
}

class RingOverlay : public QWidget {
public:
    RingOverlay()
    {
        // The overlay lies above its neighbours, so clicks must pass through it and only its
        // stroke may be painted.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
    }

    int radius = 6;
    bool halo = false;
    QPointer<QWidget> target;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        // Read at paint time, so a repaint is enough to follow a change of the property; an unset
        // property counts as valid.
        const bool invalid = target && target->property("invalid").toBool();
        QColor ink = invalid ? themeTokens().destructive : palette().color(QPalette::Highlight);
        if (halo) {
            ink.setAlphaF(0.18);
            p.setPen(QPen(ink, HALO_OUTSET));
            // A pen is centred on its path: 1.5 px inside the overlay, a 3 px pen covers exactly
            // the 3 px between the overlay's edge and the field's.
            const qreal inset = HALO_OUTSET / 2.0;
            p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius + inset, radius + inset);
        } else {
            // Here the path runs 3 px off the control, so the ink covers 2 to 4 px. A control
            // radius of 6 gives a path radius of 6 + 4 - 1 = 9.
            p.setPen(QPen(ink, 2));
            p.drawRoundedRect(
                QRectF(rect()).adjusted(1, 1, -1, -1), radius + RING_OUTSET - 1, radius + RING_OUTSET - 1);
        }
    }
};

class FocusRing : public QObject {
public:
    explicit FocusRing(QObject *parent) : QObject(parent) { }

    QWidget *target() const { return m_overlay && m_overlay->isVisible() ? m_target.data() : nullptr; }
    void refresh()
    {
        if (m_overlay)
            m_overlay->update();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application, so a Tab press sets the flag before the focus moves.
        // It returns false throughout, so it swallows no event.
        switch (event->type()) {
        case QEvent::KeyPress:
            m_keyboard = true;
            break;
        case QEvent::MouseButtonPress:
            m_keyboard = false;
            break;
        case QEvent::FocusIn:
            // Skips focus events delivered to a widget that is not the application's focus widget,
            // such as an inner part of a control.
            if (auto *w = qobject_cast<QWidget *>(watched); w && w == QApplication::focusWidget())
                focusIn(w, static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == m_target)
                hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            if (watched == m_target)
                place();
            break;
        case QEvent::Hide:
            // Keeps m_target, so a later Show can bring the ring back if the focus has not left.
            if (watched == m_target && m_overlay)
                m_overlay->hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focusIn(QWidget *w, Qt::FocusReason reason)
    {
        // Focus set by code or by window activation says nothing about the input device, so the
        // last key or mouse press decides.
        const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason
            || ((reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason) && m_keyboard);
        if (!w->parentWidget() || w->isWindow() || !(keyboard || isTextField(w))) {
            hide();
            return;
        }
        m_target = w;
        if (!m_overlay)
            m_overlay = new RingOverlay;
        // As a sibling, the overlay shares the target's coordinates. setParent() also hides it,
        // and place() shows it again.
        m_overlay->setParent(w->parentWidget());
        // Tests isValid() because a radius of 0 is a legitimate setting, for square corners.
        m_overlay->radius = w->property("focusRadius").isValid() ? w->property("focusRadius").toInt() : 6;
        m_overlay->halo = isTextField(w);
        m_overlay->target = w;
        place();
    }

    void place()
    {
        if (!m_overlay || !m_target)
            return;
        if (!m_target->isVisible()) {
            m_overlay->hide();
            return;
        }
        const int out = m_overlay->halo ? HALO_OUTSET : RING_OUTSET;
        // A 100 x 36 button at (20, 10) gets an overlay of 108 x 44 at (16, 6). The overlay's own
        // move and show events do not come back here, since it is not m_target.
        m_overlay->setGeometry(m_target->geometry().adjusted(-out, -out, out, out));
        m_overlay->raise();
        m_overlay->show();
    }

    void hide()
    {
        m_target = nullptr;
        if (m_overlay)
            m_overlay->hide();
    }

    QPointer<QWidget> m_target;
    QPointer<RingOverlay> m_overlay;
    bool m_keyboard = false;
};

// Owned by the application object and null again once that is destroyed, so the functions below
// then do nothing or return null.
QPointer<FocusRing> g_ring;

} // namespace

void installFocusRing(QApplication &app)
{
    if (g_ring)
        return;
    g_ring = new FocusRing(&app);
    app.installEventFilter(g_ring);
}

QWidget *focusRingTarget()
{
    return g_ring ? g_ring->target() : nullptr;
}

void refreshFocusRing()
{
    if (g_ring)
        g_ring->refresh();
}

} // namespace lumbra::ui
