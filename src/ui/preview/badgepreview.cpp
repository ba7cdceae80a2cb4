/*
 * Turns a badge subject into a page image by rendering its PDF, and paints that image, a pulsing
 * placeholder or an error text. Changes go through schedule, which outdates a running render and
 * restarts the timer; when the timer fires, render awaits the PDF and passes it to showPdf, or the
 * error to showFailure. Which of the three is painted is not stored: showing derives it from
 * m_failure and m_page, so code that changes these must also call update and start or stop the
 * pulse.
 */
#include "ui/preview/badgepreview.h"

#include "native/detach.h"
#include "native/error.h"
#include "storage/appstate.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QBuffer>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPointer>

#include <cmath>

namespace lumbra::ui {

namespace {

constexpr int RADIUS = 6;

} // namespace

QSize previewBoxSize(const badge::PrinterSettings &printer, int width)
{
    const double labelWidth = printer.labelWidth;
    const double labelHeight = badge::effectiveLabelHeight(printer);
    // A size no page can have still gets a box of a label's usual shape, to show why it failed.
    double ratio = badge::AUTO_LENGTH_FACTOR;
    // With a width of 350, a label 60 wide and 40 high gives 350 * 40 / 60, rounded to 233;
    // rotated it gives 350 * 60 / 40 = 525.
    if (labelWidth > 0 && labelHeight > 0)
        ratio = printer.rotate ? labelWidth / labelHeight : labelHeight / labelWidth;
    return QSize(width, int(std::lround(width * ratio)));
}

BadgePreview::BadgePreview(storage::AppState &state, int width, QWidget *parent)
    : QWidget(parent), m_state(state), m_width(width)
{
    setObjectName(QStringLiteral("badgePreview"));
    setAccessibleName(QStringLiteral("Badge preview"));
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(DEBOUNCE_MS);
    // The request is built when the timer fires, not when a change arrives, so a burst of changes
    // ends in one render with the latest values.
    connect(&m_debounce, &QTimer::timeout, this,
        [this] { detach(render(m_renders.next(), badgeRenderRequest(m_subject, m_state))); });
    for (auto signal : { &storage::AppState::badgeSettingsChanged, &storage::AppState::authChanged,
             &storage::AppState::languageChanged })
        connect(&m_state, signal, this, &BadgePreview::schedule);
    // The box follows new printer settings at once, without waiting for the debounce.
    connect(&m_state, &storage::AppState::badgeSettingsChanged, this, &BadgePreview::fitBox);

    // Start and end are equal, so the endless loop restarts without a jump; the peak comes
    // halfway, after 800 ms.
    m_pulse.setStartValue(0.45);
    m_pulse.setKeyValueAt(0.5, 1.0);
    m_pulse.setEndValue(0.45);
    m_pulse.setDuration(1600);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    setGraphicsEffect(shadow);

    fitBox();
    schedule();
}

BadgePreview::~BadgePreview() = default;

void BadgePreview::setSubject(BadgeSubject subject)
{
    // Another person's badge: until theirs is drawn, the placeholder, never the one before. The
    // same person with fresher details (or a new colour) keeps the page until the new one is ready.
    const QLatin1String id("id");
    // Two subjects without an id compare as the same person, and then only the personalization
    // tells them apart.
    const bool otherBadge = subject.participant.value(id) != m_subject.participant.value(id)
        || subject.personalization != m_subject.personalization;
    m_subject = std::move(subject);
    if (otherBadge && showing() != Showing::Placeholder) {
        m_document.reset();
        m_page = QImage();
        m_failure.clear();
        // A hidden preview does not animate; showEvent starts the pulse if the placeholder is
        // still due by then.
        if (isVisible())
            m_pulse.start();
        update();
    }
    schedule();
}

BadgePreview::Showing BadgePreview::showing() const
{
    // Failure is tested first, because m_page may still hold the page from before the failed
    // render.
    if (!m_failure.isEmpty())
        return Showing::Failure;
    return m_page.isNull() ? Showing::Placeholder : Showing::Page;
}

QSize BadgePreview::sizeHint() const
{
    return previewBoxSize(m_state.badgeSettings().printer, m_width);
}

void BadgePreview::schedule()
{
    // Any change makes a render in flight stale; the next one starts once the changes pause.
    m_renders.invalidate();
    // Starting a running timer again restarts its countdown, so the render waits for a pause of
    // DEBOUNCE_MS.
    m_debounce.start();
}

void BadgePreview::fitBox()
{
    // Until the next render arrives the page shown is stretched into the new shape.
    setFixedSize(sizeHint());
}

QCoro::Task<> BadgePreview::render(LatestOnly::Ticket ticket, badge::BadgeRenderRequest request)
{
    // The widget can be deleted while the PDF is awaited, and the coroutine then resumes without
    // it.
    QPointer<BadgePreview> self(this);
    QByteArray pdf;
    QString failure;
    try {
        pdf = co_await badge::renderBadgePdf(std::move(request));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The order matters: m_renders is a member, so it may only be read once self is known to be
    // alive. An outdated result is dropped without updated(), as a later render is due.
    if (!self || !m_renders.isLatest(ticket))
        co_return;
    // Null means that nothing was thrown.
    if (failure.isNull()) {
        showPdf(pdf);
    } else {
        qWarning().noquote() << "Badge preview render failed:" << failure;
        showFailure(failure);
    }
    Q_EMIT updated();
}

void BadgePreview::showPdf(const QByteArray &pdf)
{
    auto document = std::make_unique<QPdfDocument>();
    // As a child of the document, the buffer it reads from lives as long as the document does.
    auto *buffer = new QBuffer(document.get());
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    // On this path m_document and m_page keep their old values, and the new document is deleted on
    // return.
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1) {
        showFailure(QStringLiteral("The PDF could not be read"));
        return;
    }
    // The previous document is released here, once the new one could be read.
    m_document = std::move(document);
    const qreal ratio = devicePixelRatioF();
    const QSize box = sizeHint();
    // The page is drawn in device pixels to stay sharp: a box of 350 by 233 at a ratio of 2 gives
    // 700 by 466.
    const QSize pixels(int(std::lround(box.width() * ratio)), int(std::lround(box.height() * ratio)));
    const QImage rendered = m_document->render(0, pixels);
    // The PDF view draws on transparency; a label is white.
    QImage page(pixels, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    painter.end();
    // Set only after painting: with the ratio already on the image, the painter would work in
    // logical units and enlarge the drawing.
    page.setDevicePixelRatio(ratio);
    m_page = page;
    m_failure.clear();
    m_pulse.stop();
    update();
}

void BadgePreview::showFailure(const QString &message)
{
    m_failure = message;
    m_pulse.stop();
    update();
}

void BadgePreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (showing() == Showing::Placeholder)
        m_pulse.start();
}

void BadgePreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pulse.stop();
}

void BadgePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the failure outline of width 1 falls on whole pixels and is not cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, RADIUS, RADIUS);
    const Tokens &tokens = themeTokens();
    switch (showing()) {
    case Showing::Page:
        painter.setClipPath(outline);
        // Drawing into the whole rectangle scales the image, which brings it back to the box's
        // size and stretches an old page after fitBox.
        painter.drawImage(rect(), m_page);
        break;
    case Showing::Placeholder: {
        QColor fill = tokens.border;
        // Without a running pulse the placeholder gets a fixed opacity instead of the animation's
        // last value.
        fill.setAlphaF(m_pulse.state() == QAbstractAnimation::Running ? m_pulse.currentValue().toDouble() : 0.8);
        painter.fillPath(outline, fill);
        break;
    }
    case Showing::Failure: {
        painter.fillPath(outline, tokens.error);
        painter.setPen(QPen(tokens.destructive, 1));
        painter.drawPath(outline);
        painter.setPen(tokens.errorText);
        painter.setFont(ui::font(TextRole::Body));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
            QStringLiteral("Preview failed: ") + m_failure);
        break;
    }
    }
}

} // namespace lumbra::ui
