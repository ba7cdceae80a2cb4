#pragma once

#include "native/latestonly.h"
#include "ui/preview/badgesubject.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class QPdfDocument;

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// The box size in which a label is shown: `width` wide, its page's shape (turned when rotated).
QSize previewBoxSize(const badge::PrinterSettings &printer, int width);

// The badge as the real PDF, rendered again 80 ms after the last change of any of its inputs: the
// subject, the badge settings, the session and the language. Renders overtaken by a later change
// are discarded; the page shown stays until a newer one is ready, except that another person's
// badge starts from the pulsing placeholder.
class BadgePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int DEFAULT_WIDTH = 350;
    static constexpr int DEBOUNCE_MS = 80;

    enum class Showing { Placeholder, Page, Failure };

    explicit BadgePreview(storage::AppState &state, int width = DEFAULT_WIDTH, QWidget *parent = nullptr);
    ~BadgePreview() override;

    void setSubject(BadgeSubject subject);
    const BadgeSubject &subject() const { return m_subject; }

    Showing showing() const;
    QString failureText() const { return m_failure; }
    // The document shown, or null before the first success.
    const QPdfDocument *document() const { return m_document.get(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A render ended and what it gave (a page or a failure) is shown.
    void updated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void schedule();
    void fitBox();
    QCoro::Task<> render(LatestOnly::Ticket ticket, badge::BadgeRenderRequest request);
    void showPdf(const QByteArray &pdf);
    void showFailure(const QString &message);

    storage::AppState &m_state;
    int m_width;
    BadgeSubject m_subject;
    QTimer m_debounce;
    LatestOnly m_renders;
    std::unique_ptr<QPdfDocument> m_document;
    QImage m_page;
    QString m_failure;
    QVariantAnimation m_pulse;
};

} // namespace lumbra::ui
