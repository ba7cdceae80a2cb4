/*
 * Shows the connection to QZ Tray, the printers to choose from and the print options, and stores
 * changes in the app state. The state owns the settings: a control changes them through
 * writePrinter, and badgeSettingsChanged leads to showSettings, which redraws the card from what
 * is stored. The card itself remembers the outcome of the last refresh and of the certificate
 * download. Asking QZ Tray and saving the certificate are coroutines started with detach; they
 * hold the card by QPointer and check it after waiting, as it may be gone by then.
 */
#include "ui/settings/printercard.h"

#include "native/detach.h"
#include "native/nativeservices.h"
#include "printing/qzclient.h"
#include "storage/appstate.h"
#include "ui/settings/choicecard.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/plaintooltip.h"
#include "ui/widgets/rule.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/wheelguard.h"
#include "ui/wizard/certificatefile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

// Plain text keeps markup in a translation or an error message from being rendered. Labels meant
// to stay on one line switch the wrapping off again.
QLabel *textLabel(QWidget *parent, TextRole role)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

} // namespace

PrinterCard::PrinterCard(ScreenContext context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("printerCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // As high as the refresh button, so that the spinner in its place does not move the card.
    auto *statusRow = new QWidget(this);
    auto *status = new QHBoxLayout(statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    m_statusSign = new QLabel(this);
    m_statusSign->setFixedSize(16, 16);
    m_status = textLabel(this, TextRole::Body);
    m_status->setObjectName(QStringLiteral("qzStatus"));
    m_refresh = new IconButton(QStringLiteral("refresh-cw"), this);
    m_refresh->setObjectName(QStringLiteral("refreshPrinters"));
    m_refreshSpinner = new Spinner(16, this);
    m_refreshSpinner->hide();
    status->addWidget(m_statusSign);
    status->addWidget(m_status, 1);
    status->addWidget(m_refreshSpinner);
    status->addWidget(m_refresh);
    statusRow->setMinimumHeight(m_refresh->sizeHint().height());
    layout->addWidget(statusRow);
    connect(m_refresh, &QToolButton::clicked, this, &PrinterCard::refresh);

    layout->addWidget(makeRule(this));
    m_printersLabel = textLabel(this, TextRole::SectionLabel);
    m_printersHint = textLabel(this, TextRole::Hint);
    layout->addWidget(m_printersLabel);
    layout->addWidget(m_printersHint);
    m_sameName = new Notice(NoticeKind::Blue, this);
    m_sameName->setObjectName(QStringLiteral("sameNameWarning"));
    layout->addWidget(m_sameName);
    m_noPrinters = textLabel(this, TextRole::Hint);
    m_noPrinters->setObjectName(QStringLiteral("noPrinters"));
    QFont italic = m_noPrinters->font();
    italic.setItalic(true);
    m_noPrinters->setFont(italic);
    layout->addWidget(m_noPrinters);
    m_rows = new QFrame(this);
    m_rows->setObjectName(QStringLiteral("printerRows"));
    // The #printerRows selector keeps the border on the frame itself; a bare border rule would
    // also apply to the widgets inside it.
    m_rows->setStyleSheet(QStringLiteral("#printerRows { border: 1px solid %1; border-radius: %2px; }")
                              .arg(themeTokens().border.name())
                              .arg(themeTokens().radius - 2));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(12, 8, 12, 8);
    m_rowsLayout->setSpacing(6);
    layout->addWidget(m_rows);
    m_orphans = textLabel(this, TextRole::Hint);
    m_orphans->setObjectName(QStringLiteral("orphanHint"));
    layout->addWidget(m_orphans);
    m_noneSelected = textLabel(this, TextRole::Hint);
    m_noneSelected->setObjectName(QStringLiteral("noPrinterSelected"));
    layout->addWidget(m_noneSelected);

    m_strategy = new QWidget(this);
    m_strategy->setObjectName(QStringLiteral("strategy"));
    auto *strategy = new QVBoxLayout(m_strategy);
    strategy->setContentsMargins(0, 4, 0, 0);
    strategy->setSpacing(8);
    m_strategyLabel = textLabel(m_strategy, TextRole::SectionLabel);
    m_strategyHint = textLabel(m_strategy, TextRole::Hint);
    strategy->addWidget(m_strategyLabel);
    strategy->addWidget(m_strategyHint);
    auto *choices = new QHBoxLayout;
    choices->setSpacing(12);
    m_roundRobin = new ChoiceCard(m_strategy);
    m_roundRobin->setObjectName(QStringLiteral("strategy-round-robin"));
    m_duplicate = new ChoiceCard(m_strategy);
    m_duplicate->setObjectName(QStringLiteral("strategy-duplicate"));
    choices->addWidget(m_roundRobin, 1);
    choices->addWidget(m_duplicate, 1);
    strategy->addLayout(choices);
    // The two cards share one handler that differs in the value it stores. That value is copied
    // into the handler, which outlives the loop; the inner lambda may capture by reference because
    // writePrinter runs it before returning.
    for (auto [card, value] : { std::pair { m_roundRobin, "round-robin" }, std::pair { m_duplicate, "duplicate" } }) {
        const QString strategyValue = QString::fromLatin1(value);
        connect(card, &Card::clicked, this, [this, strategyValue] {
            writePrinter([&](badge::PrinterSettings &printer) { printer.printerStrategy = strategyValue; });
        });
    }
    layout->addWidget(m_strategy);

    auto *copies = new QHBoxLayout;
    m_copies = new QComboBox(this);
    m_copies->setObjectName(QStringLiteral("copies"));
    guardWheel(m_copies);
    for (int n = 1; n <= 5; ++n)
        m_copies->addItem(QString::number(n), n);
    m_copiesLabel = textLabel(this, TextRole::SectionLabel);
    m_copiesLabel->setBuddy(m_copies);
    copies->addWidget(m_copiesLabel, 1);
    copies->addWidget(m_copies);
    layout->addLayout(copies);
    // activated comes from a choice by the user, not from setCurrentIndex, so showing the stored
    // number does not write it back.
    connect(m_copies, &QComboBox::activated, this, [this](int index) {
        const int count = m_copies->itemData(index).toInt();
        writePrinter([count](badge::PrinterSettings &printer) { printer.copies = count; });
    });
    m_blackAndWhite = new QCheckBox(this);
    m_blackAndWhite->setObjectName(QStringLiteral("blackAndWhite"));
    layout->addWidget(m_blackAndWhite);
    // toggled also fires when setChecked changes the box in code, which is why showSettings blocks
    // its signals while it sets the stored value.
    connect(m_blackAndWhite, &QCheckBox::toggled, this,
        [this](bool on) { writePrinter([on](badge::PrinterSettings &printer) { printer.blackAndWhite = on; }); });

    layout->addWidget(makeRule(this));
    m_certificate = makeButton(ButtonKind::Outlined, {}, this);
    m_certificate->setObjectName(QStringLiteral("downloadCertificate"));
    setButtonIcon(m_certificate, QStringLiteral("download"));
    connect(m_certificate, &QPushButton::clicked, this, [this] { detach(saveCertificateFrom(this)); });
    layout->addWidget(m_certificate);
    m_savedTo = textLabel(this, TextRole::Hint);
    m_savedTo->setObjectName(QStringLiteral("certificateSavedTo"));
    m_savedTo->setWordWrap(false);
    m_savedTo->hide();
    layout->addWidget(m_savedTo);
    m_certificateError = textLabel(this, TextRole::Hint);
    m_certificateError->setObjectName(QStringLiteral("certificateError"));
    m_certificateError->setTextFormat(Qt::PlainText);
    QPalette red = m_certificateError->palette();
    red.setColor(QPalette::WindowText, themeTokens().destructive);
    m_certificateError->setPalette(red);
    m_certificateError->hide();
    layout->addWidget(m_certificateError);
    m_wizard = makeButton(ButtonKind::Outlined, {}, this);
    m_wizard->setObjectName(QStringLiteral("rerunWizard"));
    setButtonIcon(m_wizard, QStringLiteral("undo-2"));
    connect(m_wizard, &QPushButton::clicked, this, [this] { detach(m_context.state.resetOnboarding()); });
    layout->addWidget(m_wizard);
    m_help = makeButton(ButtonKind::Outlined, {}, this);
    m_help->setObjectName(QStringLiteral("helpDocumentation"));
    setButtonIcon(m_help, QStringLiteral("book-open"));
    connect(m_help, &QPushButton::clicked, this, [this] {
        // The installation goes in as a parameter, not a capture: parameters are copied into the
        // coroutine's frame, while captures live in the temporary lambda, which is gone before
        // open_url finishes. A failure ends in the log and the card shows nothing.
        detach([](Installation installation) -> QCoro::Task<> {
            try {
                co_await native::open_url(installation.helpUrl());
            } catch (const std::exception &error) {
                qWarning().noquote() << "Failed to open help:" << QString::fromUtf8(error.what());
            }
        }(m_context.installation));
    });
    layout->addWidget(m_help);

    connect(&m_context.state, &storage::AppState::badgeSettingsChanged, this, &PrinterCard::showSettings);
    m_context.tr().bind(this, [this] { retranslate(); });
    // A QCoro task runs at once up to its first wait, so this already redraws the card and starts
    // the spinner. It has to stay behind the creation of the widgets, because showSettings touches
    // them all over the card.
    refresh();
}

void PrinterCard::retranslate()
{
    const Translator tr = m_context.tr();
    m_refresh->setLabel(tr(QStringLiteral("common.retry")));
    m_printersLabel->setText(tr(QStringLiteral("settings.printers")));
    m_printersHint->setText(tr(QStringLiteral("settings.printersHint")));
    m_sameName->setText(tr(QStringLiteral("settings.sameNameWarning")));
    m_noPrinters->setText(tr(QStringLiteral("settings.noPrinters")));
    m_noneSelected->setText(tr(QStringLiteral("settings.noPrinterSelected")));
    m_strategyLabel->setText(tr(QStringLiteral("settings.strategy")));
    m_strategyHint->setText(tr(QStringLiteral("settings.strategyHint")));
    m_roundRobin->setTexts(tr(QStringLiteral("settings.roundRobin")), tr(QStringLiteral("settings.roundRobinDesc")));
    m_duplicate->setTexts(tr(QStringLiteral("settings.duplicate")), tr(QStringLiteral("settings.duplicateDesc")));
    m_copiesLabel->setText(tr(QStringLiteral("settings.copies")));
    m_blackAndWhite->setText(literalButtonText(tr(QStringLiteral("settings.blackAndWhite"))));
    m_wizard->setText(literalButtonText(tr(QStringLiteral("settings.rerunWizard"))));
    m_help->setText(literalButtonText(tr(QStringLiteral("settings.documentation"))));
    showSettings();
}

// Redraws the card from the stored settings and the last refresh. It runs on a language change, on
// a settings change, at both ends of a refresh and after a certificate save, so it must not cause
// writes itself.
void PrinterCard::showSettings()
{
    const Translator tr = m_context.tr();
    const badge::PrinterSettings &printer = m_context.state.badgeSettings().printer;
    m_selection.selected = printer.printerNames;
    const Tokens &tokens = themeTokens();
    m_statusSign->setPixmap(
        iconPixmap(m_selection.connected ? QStringLiteral("network") : QStringLiteral("network-off"),
            m_selection.connected ? tokens.success : tokens.mutedText, 16, devicePixelRatioF()));
    m_status->setText(
        tr(m_selection.connected ? QStringLiteral("settings.qzConnected") : QStringLiteral("settings.qzNotDetected")));
    m_refresh->setVisible(!m_refreshing);
    m_refreshSpinner->setVisible(m_refreshing);
    showRows();

    // With QZ Tray connected, A found and A, B, C selected, the missing names are B and C, which
    // gives the plural text with count 2. Without a connection the list is empty and the hint is
    // hidden.
    const QStringList missing = missingPrinters(m_selection);
    m_orphans->setVisible(!missing.isEmpty());
    m_orphans->setText(missing.size() == 1
            ? tr(QStringLiteral("settings.orphanSingle"))
            : tr(QStringLiteral("settings.orphanMultiple"), { { QStringLiteral("count"), missing.size() } }));
    m_noneSelected->setVisible(m_selection.selected.isEmpty());
    m_strategy->setVisible(strategyShown(m_selection));
    // An empty strategy counts as round-robin, and so does an unknown one, because both cards are
    // compared with "duplicate". Exactly one of them is therefore chosen.
    const QString strategy
        = printer.printerStrategy.isEmpty() ? QStringLiteral("round-robin") : printer.printerStrategy;
    m_roundRobin->setChosen(strategy != QLatin1String("duplicate"));
    m_duplicate->setChosen(strategy == QLatin1String("duplicate"));
    const QSignalBlocker copiesBlocker(m_copies);
    // findData gives -1 for a number outside the list, and the max turns that into the first
    // entry: 3 copies select index 2, a stored 9 selects index 0. The stored number is not changed
    // by this.
    m_copies->setCurrentIndex(std::max(0, m_copies->findData(printer.copies)));
    // Without the blocker, setChecked would fire toggled and write the settings from within their
    // own redraw.
    const QSignalBlocker colourBlocker(m_blackAndWhite);
    m_blackAndWhite->setChecked(printer.blackAndWhite);

    m_certificate->setText(literalButtonText(
        tr(m_certificateSaved ? QStringLiteral("settings.certDownloaded") : QStringLiteral("settings.downloadCert"))));
    if (m_certificateSaved) {
        // The tick is green, not the button's text colour.
        setButtonIcon(m_certificate, QString());
        m_certificate->setIcon(QIcon(iconPixmap(QStringLiteral("check"), tokens.success, 16, devicePixelRatioF())));
    } else {
        setButtonIcon(m_certificate, QStringLiteral("download"));
    }
    m_savedTo->setVisible(m_certificateSaved);
    const QString savedTo = tr(QStringLiteral("settings.savedTo"), { { QStringLiteral("path"), m_savedPath } });
    // The text is cut in the middle so that the start of the path and the file name stay readable;
    // the tooltip has the whole path. The limit is the card's width at this call, but at least 200
    // pixels.
    m_savedTo->setText(m_savedTo->fontMetrics().elidedText(savedTo, Qt::ElideMiddle, std::max(200, width())));
    m_savedTo->setToolTip(m_savedPath);
}

// Brings the list in line with printerRows, either by setting the ticks of the existing boxes or
// by rebuilding the rows. The properties printerName and missing on each box are what later calls
// compare, as the visible text may be shortened.
void PrinterCard::showRows()
{
    const QList<PrinterRow> rows = printerRows(m_selection);
    m_noPrinters->setVisible(rows.isEmpty());
    m_rows->setVisible(!rows.isEmpty());
    QList<QCheckBox *> boxes = m_rows->findChildren<QCheckBox *>(QStringLiteral("printerRow"));
    // Ticks are left out of the comparison, since a changed tick alone does not call for new rows.
    // A new order does, because box i is compared with row i.
    const auto sameRows = [&] {
        if (boxes.size() != rows.size())
            return false;
        for (int i = 0; i < rows.size(); ++i)
            if (boxes.at(i)->property("printerName") != rows.at(i).name
                || boxes.at(i)->property("missing") != rows.at(i).missing)
                return false;
        return true;
    };
    // Ticking changes only the boxes: the rows stay, and with them the keyboard focus on the row.
    if (sameRows()) {
        for (int i = 0; i < rows.size(); ++i) {
            // setChecked would otherwise fire toggled and store the selection again while it is
            // being shown.
            const QSignalBlocker blocker(boxes.at(i));
            boxes.at(i)->setChecked(rows.at(i).ticked);
        }
        return;
    }

    // The focused row's name, or its place when its row goes (an unticked missing printer).
    QString focusedName;
    // Stays -1 when no row has the focus, so that a rebuild does not pull the focus away from
    // another widget.
    qsizetype focusedAt = -1;
    for (qsizetype i = 0; i < boxes.size(); ++i)
        if (boxes.at(i)->hasFocus()) {
            focusedName = boxes.at(i)->property("printerName").toString();
            focusedAt = i;
        }
    // A row may be rebuilt from its own toggle: it leaves the list at once but is deleted only once
    // that signal is over.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // Clearing the parent takes the old boxes out of m_rows before they are deleted, so
            // the next findChildren call does not find them.
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    boxes.clear();
    const Translator tr = m_context.tr();
    for (const PrinterRow &row : rows) {
        auto *line = new QWidget(m_rows);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(8);
        auto *box = new QCheckBox(line);
        box->setObjectName(QStringLiteral("printerRow"));
        box->setProperty("printerName", row.name);
        box->setProperty("missing", row.missing);
        // Names wider than 420 pixels are shortened on screen; the tooltip and the accessible name
        // are made from the full name.
        box->setText(literalButtonText(box->fontMetrics().elidedText(row.name, Qt::ElideRight, 420)));
        box->setToolTip(plainToolTip(row.name));
        box->setAccessibleName(row.name);
        // Set before toggled is connected, so building a row stores nothing.
        box->setChecked(row.ticked);
        lineLayout->addWidget(box);
        if (row.missing) {
            // Only the name is struck through; "not connected" says why.
            QFont struck = box->font();
            struck.setStrikeOut(true);
            box->setFont(struck);
            QPalette greyed = box->palette();
            greyed.setColor(QPalette::WindowText, themeTokens().mutedText);
            box->setPalette(greyed);
            auto *why = textLabel(line, TextRole::Hint);
            why->setObjectName(QStringLiteral("printerRowNotConnected"));
            why->setWordWrap(false);
            why->setText(tr(QStringLiteral("settings.notConnected")));
            lineLayout->addWidget(why);
        }
        lineLayout->addStretch(1);
        const QString name = row.name;
        // Toggled, not clicked: a screen reader's toggle action changes the box without a click.
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            const QStringList selected = m_context.state.badgeSettings().printer.printerNames;
            setPrinterNames(on ? tickPrinter(selected, name) : untickPrinter(selected, name));
        });
        m_rowsLayout->addWidget(line);
        boxes.append(box);
    }
    if (focusedAt < 0 || boxes.isEmpty())
        return;
    // The row now at the old place takes the focus unless the focused name is still listed. With
    // rows A and B, unticking a missing B leaves focusedAt at 1 and one box, so min(1, 0) picks A.
    QCheckBox *focus = boxes.at(std::min(focusedAt, boxes.size() - 1));
    for (QCheckBox *box : std::as_const(boxes))
        if (box->property("printerName") == focusedName)
            focus = box;
    focus->setFocus(Qt::OtherFocusReason);
}

void PrinterCard::setPrinterNames(QStringList names)
{
    writePrinter([&names](badge::PrinterSettings &printer) { printer.printerNames = names; });
}

// Copies the whole badge settings, changes the printer part and stores it all, so the other parts
// pass through unchanged. The change runs before this returns, which lets callers capture their
// locals by reference.
void PrinterCard::writePrinter(const std::function<void(badge::PrinterSettings &)> &change)
{
    badge::BadgeSettings settings = m_context.state.badgeSettings();
    change(settings.printer);
    m_context.state.setBadgeSettings(settings);
}

// refreshInto sets the flag before its first wait, so a second click during a refresh is dropped
// here instead of starting another query.
void PrinterCard::refresh()
{
    if (m_refreshing)
        return;
    detach(refreshInto(this));
}

// The part before the first co_await runs inside refresh, while the card surely exists. After that
// it may be gone, so the results are gathered in locals and handed over once the pointer has been
// checked.
QCoro::Task<> PrinterCard::refreshInto(QPointer<PrinterCard> card)
{
    card->m_refreshing = true;
    card->showSettings();
    QStringList found;
    bool connected = false;
    try {
        co_await printing::ensureQzConnection();
        found = co_await printing::listQzPrinters();
        connected = printing::isQzConnected();
    } catch (const std::exception &) {
        // A failure in either step looks like no connection: no names are found and the status
        // says that QZ Tray was not detected. The stored selection is untouched, so with two
        // selected printers the strategy choice still shows.
        found.clear();
        connected = false;
    }
    if (!card)
        co_return;
    card->m_selection.found = found;
    card->m_selection.connected = connected;
    // Cleared before showSettings, which brings the refresh button back on this flag. The signal
    // goes out last, when selection() and the widgets agree.
    card->m_refreshing = false;
    card->showSettings();
    Q_EMIT card->refreshed();
}

// Reads the certificate text, hands it to the native save call and shows the path that comes back.
// If the card goes away meanwhile, the save still runs to its end and just the display is skipped.
QCoro::Task<> PrinterCard::saveCertificateFrom(QPointer<PrinterCard> card)
{
    const Installation installation = card->m_context.installation;
    try {
        const QString content = co_await readCertificateText(installation);
        const QString path = co_await native::save_certificate(content);
        if (!card)
            co_return;
        card->m_certificateSaved = true;
        card->m_savedPath = path;
        card->m_certificateError->hide();
        card->showSettings();
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        qCritical().noquote() << "Failed to save certificate:" << message;
        if (card) {
            card->m_certificateError->setText(message);
            card->m_certificateError->setVisible(!message.isEmpty());
        }
    }
}

} // namespace lumbra::ui
