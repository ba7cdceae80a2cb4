#include "ui/widgets/dialogframe.h"

#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

constexpr int SHADOW = 24;

class DialogPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintCard(p, rect(), palette());
    }
};

} // namespace

DialogFrame::DialogFrame(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_panel(new DialogPanel(this)),
      m_title(new QLabel(m_panel)), m_close(new IconButton(QStringLiteral("x"), m_panel)), m_body(new QVBoxLayout),
      m_buttons(new QHBoxLayout)
{
    setModal(true);
    // Opaque on purpose: the dimmed window is drawn here, not left to a compositor (a window system
    // without one shows a translucent window's see-through parts black).
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_window = parent ? parent->window() : nullptr;
    if (m_window)
        m_window->installEventFilter(this);

    const int unit = themeTokens().spacing;
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(SHADOW, SHADOW, SHADOW, SHADOW);
    outer->addWidget(m_panel, 0, 0, Qt::AlignCenter);

    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->setFixedWidth(480);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(6 * unit, 5 * unit, 5 * unit, 6 * unit);
    column->setSpacing(4 * unit);
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto *header = m_header = new QHBoxLayout;
    header->setSpacing(2 * unit);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    setTextRole(m_title, TextRole::Heading);
    m_close->setObjectName(QStringLiteral("dialogClose"));
    // The close sign's name is English in every interface language.
    m_close->setLabel(QStringLiteral("Close"));
    m_close->setFocusPolicy(Qt::TabFocus);
    connect(m_close, &QToolButton::clicked, this, &DialogFrame::reject);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_body->setSpacing(4 * unit);
    column->addLayout(m_body);
    m_buttons->setSpacing(2 * unit);
    m_buttons->addStretch(1);
    column->addSpacing(unit);
    column->addLayout(m_buttons);
}

void DialogFrame::setTitle(const QString &title)
{
    m_title->setText(title);
    setWindowTitle(title);
    setAccessibleName(title);
}

void DialogFrame::setCloseRefused(bool refused)
{
    m_closeRefused = refused;
    m_close->setEnabled(!refused);
}

void DialogFrame::setPanelWidth(int width)
{
    m_panel->setFixedWidth(width);
}

void DialogFrame::reject()
{
    if (!m_closeRefused)
        QDialog::reject();
}

void DialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_coversWindow) {
        // The window as it looked when the dialog opened, dimmed.
        p.drawPixmap(rect(), m_windowCopy);
        QColor scrim = themeTokens().text;
        scrim.setAlphaF(0.4);
        p.fillRect(rect(), scrim);
    } else {
        p.fillRect(rect(), palette().window());
    }
    // A soft shadow under the card: rings of falling strength.
    const QRectF card = m_panel->geometry();
    const qreal radius = themeTokens().radius;
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 12; ++i) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(0.12 / 12);
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), radius + i, radius + i);
    }
}

void DialogFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_panel->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void DialogFrame::closeEvent(QCloseEvent *event)
{
    if (m_closeRefused) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogFrame::showEvent(QShowEvent *event)
{
    // The × comes last when tabbing, after the content and the actions: a widget joins the end of the
    // focus chain when it gets its parent.
    m_close->setParent(nullptr);
    m_close->setParent(m_panel);
    m_header->addWidget(m_close, 0, Qt::AlignTop);
    m_close->show();
    coverWindow();
    QDialog::showEvent(event);
}

bool DialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        coverWindow();
    return QDialog::eventFilter(watched, event);
}

void DialogFrame::coverWindow()
{
    m_coversWindow = m_window && m_window->isVisible();
    if (m_coversWindow) {
        // Layouts waiting on a text just changed (a count, say) are settled first, or the copy
        // shows the text cut at its old width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_windowCopy = m_window->grab();
        layout()->setContentsMargins(SHADOW, SHADOW, SHADOW, SHADOW);
        setGeometry(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
        update();
        return;
    }
    // Alone on the screen: the card is the whole window, without a shadow around it.
    m_windowCopy = QPixmap();
    layout()->setContentsMargins(0, 0, 0, 0);
    adjustSize();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace lumbra::ui
