/*
 * Lets the user pick label printers from the list QZ Tray reports, and stores the choice on
 * finishing. Construction starts from the stored names and launches loadPrinters, which fetches
 * the list, rebuilds the buttons through showPrinters and puts the keyboard focus back.
 * m_selection is what counts: a press changes that list, and refresh then derives ticks, visible
 * rows and the finish button from it together with m_found and m_loading. The choice reaches the
 * settings in finish, while the skip link leaves without storing anything.
 */
#include "ui/wizard/printerstep.h"

#include "native/detach.h"
#include "printing/qzclient.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/plaintooltip.h"
#include "ui/widgets/spinner.h"
#include "ui/wizard/printerchoice.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

constexpr int printerButtonHeight = 44;
constexpr int signSize = 16;

// A printer as a full-width button: printer sign, its name (cut short), and a tick when chosen.
QPushButton *makePrinterButton(const QString &name, QWidget *parent)
{
    auto *button = makeButton(ButtonKind::Outlined, QString(), parent);
    button->setObjectName(QStringLiteral("wizardPrinter"));
    // The full name travels with the button because the visible label may be cut; refresh compares
    // this value with the selection.
    button->setProperty("printerName", name);
    button->setAccessibleName(name);
    button->setToolTip(plainToolTip(name));
    button->setCheckable(true);
    const Tokens &tokens = themeTokens();
    // Taller than an ordinary button, and framed in the primary colour when chosen.
    button->setStyleSheet(
        QStringLiteral("QPushButton { min-height: %1px; } QPushButton:checked { border: 2px solid %2; "
                       "background: %3; }")
            .arg(printerButtonHeight)
            .arg(tokens.primary.name(), tokens.card.name()));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    const QColor text = tokens.text;
    const qreal dpr = parent->devicePixelRatioF();
    auto *sign = new QLabel(button);
    sign->setPixmap(iconPixmap(QStringLiteral("printer"), text, signSize, dpr));
    auto *label = new QLabel(button);
    // Plain text keeps a printer name that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("wizardPrinterName"));
    auto *tick = new QLabel(button);
    tick->setObjectName(QStringLiteral("wizardPrinterTick"));
    tick->setPixmap(iconPixmap(QStringLiteral("check"), text, signSize, dpr));
    tick->setFixedSize(signSize, signSize);
    // Room left for the name: the column less 2 × 16 of margins, 2 × 16 for sign and tick, and 2 ×
    // 12 of gaps, so columnWidth - 88. The tick's share is taken off even while it is hidden, so
    // choosing a printer needs no new cut.
    const int nameWidth = StepPage::columnWidth - 2 * 16 - 2 * signSize - 2 * 12;
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, nameWidth));
    // To the mouse these labels are not there, so press and hover belong to the button over its
    // whole face.
    for (QLabel *part : { sign, label, tick })
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(sign);
    row->addWidget(label, 1);
    row->addWidget(tick);
    return button;
}

void showChosen(QPushButton *button, bool chosen)
{
    // setChecked would otherwise emit toggled, which runs press, changes the selection again and
    // calls refresh from within refresh.
    const QSignalBlocker blocker(button);
    button->setChecked(chosen);
    button->findChild<QLabel *>(QStringLiteral("wizardPrinterTick"))->setVisible(chosen);
}

} // namespace

PrinterStep::PrinterStep(ScreenContext context, QWidget *parent)
    : StepPage(QStringLiteral("printer"), parent), m_context(context),
      m_selection(context.state.badgeSettings().printer.printerNames)
{
    setObjectName(QStringLiteral("wizardStep3"));

    m_loadingRow = new QWidget(this);
    m_loadingRow->setObjectName(QStringLiteral("wizardLoadingPrinters"));
    auto *loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(0, 8, 0, 8);
    loading->setSpacing(8);
    m_spinner = new Spinner(16, m_loadingRow);
    m_loadingText = new QLabel(m_loadingRow);
    m_loadingText->setTextFormat(Qt::PlainText);
    setTextRole(m_loadingText, TextRole::Hint);
    loading->addStretch(1);
    loading->addWidget(m_spinner);
    loading->addWidget(m_loadingText);
    loading->addStretch(1);
    controls()->addWidget(m_loadingRow);

    auto *noPrinters = new Card(this);
    noPrinters->setObjectName(QStringLiteral("wizardNoPrinters"));
    m_noPrintersText = new QLabel(noPrinters);
    m_noPrintersText->setTextFormat(Qt::PlainText);
    m_noPrintersText->setObjectName(QStringLiteral("wizardNoPrintersText"));
    m_noPrintersText->setWordWrap(true);
    m_noPrintersText->setAlignment(Qt::AlignHCenter);
    setTextRole(m_noPrintersText, TextRole::Hint);
    m_retry = makeButton(ButtonKind::Outlined, QString(), noPrinters);
    m_retry->setObjectName(QStringLiteral("wizardRetryPrinters"));
    setButtonIcon(m_retry, QStringLiteral("refresh-cw"));
    noPrinters->body()->addWidget(m_noPrintersText);
    noPrinters->body()->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_noPrinters = noPrinters;
    controls()->addWidget(m_noPrinters);

    m_sameName = new Notice(NoticeKind::Blue, this);
    m_sameName->setObjectName(QStringLiteral("wizardSameNameWarning"));
    controls()->addWidget(m_sameName);

    m_printerList = new QVBoxLayout;
    m_printerList->setSpacing(8);
    controls()->addLayout(m_printerList);
    controls()->addSpacing(8);

    m_finish = makeButton(ButtonKind::Filled, QString(), this);
    m_finish->setObjectName(QStringLiteral("wizardFinish"));
    controls()->addWidget(m_finish);
    m_skip = makeButton(ButtonKind::Link, QString(), this);
    m_skip->setObjectName(QStringLiteral("wizardSkipPrinters"));
    controls()->addWidget(m_skip, 0, Qt::AlignHCenter);

    connect(m_retry, &QPushButton::clicked, this, [this] { detach(loadPrinters()); });
    connect(m_finish, &QPushButton::clicked, this, &PrinterStep::finish);
    connect(m_skip, &QPushButton::clicked, this, [this] { Q_EMIT finishRequested(WayOut::SkipPrinters); });

    // Bound once all widgets exist, because retranslate writes to them and ends in refresh.
    context.tr().bind(this, [this] { retranslate(); });
    // The coroutine runs at once up to its first wait, so the loading row is set up before the
    // constructor returns.
    detach(loadPrinters());
}

void PrinterStep::retranslate()
{
    const Translator tr = m_context.tr();
    setTexts(tr(QStringLiteral("onboarding.step3Subtitle")), tr(QStringLiteral("onboarding.step3Title")),
        tr(QStringLiteral("onboarding.step3Desc")));
    m_loadingText->setText(tr(QStringLiteral("onboarding.loadingPrinters")));
    m_noPrintersText->setText(tr(QStringLiteral("onboarding.noPrinters")));
    m_retry->setText(literalButtonText(tr(QStringLiteral("common.retry"))));
    m_sameName->setText(tr(QStringLiteral("onboarding.sameNameWarning")));
    m_skip->setText(literalButtonText(tr(QStringLiteral("onboarding.skipPrinters"))));
    refresh();
}

QCoro::Task<> PrinterStep::loadPrinters()
{
    // The step can be deleted while the list is awaited. The guarded pointer is null then, and
    // nothing of this object may be touched.
    const QPointer<PrinterStep> self(this);
    // Read before refresh, since hiding the card with the retry button takes the focus off it.
    // That hiding also keeps a second click from starting another load meanwhile.
    const bool retryHadFocus = m_retry->hasFocus();
    m_loading = true;
    refresh();
    const QStringList found = co_await printing::listQzPrinters();
    if (!self)
        co_return;
    m_found = found;
    m_selection = selectionAfterLoading(m_selection, m_found);
    m_loading = false;
    // New buttons come unchecked and with their tick not yet hidden, so refresh has to follow to
    // match them to the selection.
    showPrinters();
    refresh();
    // The focus returns after refresh, when its target is shown: the first printer, or the retry
    // button if the list is still empty.
    if (retryHadFocus)
        (m_found.isEmpty() ? m_retry : m_printerButtons.first())->setFocus(Qt::OtherFocusReason);
    Q_EMIT printersLoaded();
}

void PrinterStep::showPrinters()
{
    qDeleteAll(m_printerButtons);
    m_printerButtons.clear();
    // New widgets join the end of the focus chain, behind the skip link. Chaining them from the
    // notice moves them in front of the finish button: for printers A and B the order becomes
    // notice, A, B, finish. With no printers, finish follows the notice directly.
    QWidget *previous = m_sameName;
    for (const QString &name : std::as_const(m_found)) {
        QPushButton *button = makePrinterButton(name, this);
        // The name is captured by value, as the loop variable refers into m_found, which a later
        // load replaces.
        connect(button, &QPushButton::toggled, this, [this, name] { press(name); });
        m_printerList->addWidget(button);
        setTabOrder(previous, button);
        previous = button;
        m_printerButtons.append(button);
    }
    setTabOrder(previous, m_finish);
}

void PrinterStep::press(const QString &name)
{
    // The button has already flipped itself; refresh sets it again from the selection, so the two
    // agree. With A chosen, pressing B gives A, B, and pressing A then leaves B.
    m_selection = toggledSelection(m_selection, name);
    refresh();
}

void PrinterStep::refresh()
{
    const Translator tr = m_context.tr();
    m_loadingRow->setVisible(m_loading);
    m_noPrinters->setVisible(!m_loading && m_found.isEmpty());
    m_sameName->setVisible(!m_loading && !m_found.isEmpty());
    for (QPushButton *button : std::as_const(m_printerButtons))
        showChosen(button, m_selection.contains(button->property("printerName").toString()));

    // During the first load m_found is empty, so the button is enabled even with nothing chosen
    // and nobody has to wait for QZ Tray. A stored name without a button here still counts as a
    // selection.
    const FinishButtonState finish = finishButtonState(m_selection, m_found);
    m_finish->setText(literalButtonText(tr(finish.textKey)));
    m_finish->setEnabled(finish.enabled);
}

void PrinterStep::finish()
{
    // Starts from the settings as they are now, not as they were at construction, so changes made
    // in between survive. Storing comes before the signal, because the signal ends the wizard.
    const badge::BadgeSettings settings = withPrinterSelection(m_context.state.badgeSettings(), m_selection);
    m_context.state.setBadgeSettings(settings);
    Q_EMIT finishRequested(WayOut::Finish);
}

} // namespace lumbra::ui
