// The settings screen with real parts: the QZ Tray stand-in on localhost offering printers A and B,
// the demo platform for the theme, a temporary home with a real cache and real store files.
//
// Object names: settingsScreen, settingsBack, settingsScroll, settingsSections, previewColumn,
// labelSummary, badgePreview; label designer: labelTypeDieCut, labelTypeContinuous, labelSize,
// customWidth, customHeight, tapeWidth, lengthPreset40/60/100, badgeLength, rotateLabel; elements:
// element-<key>, compactNote-<key>; printer card: qzStatus, refreshPrinters, printerRows, printerRow
// (properties printerName and missing), noPrinters, orphanHint, noPrinterSelected, strategy,
// strategy-round-robin, strategy-duplicate, copies, blackAndWhite, downloadCertificate,
// certificateSavedTo, rerunWizard, helpDocumentation; local data: settingsClearCache, deleteAllData,
// deleteDataDialog, deleteFailure, deleteCancel, deleteConfirm.
#include "demo-platform/demoplatform.h"
#include "native/paths.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/settingsstore.h"
#include "support/async.h"
#include "support/files.h"
#include "support/qzstandin.h"
#include "support/standins.h"
#include "support/temphome.h"
#include "support/wheel.h"
#include "ui/preview/badgepreview.h"
#include "ui/settings/labeldesigner.h"
#include "ui/settings/localdatacard.h"
#include "ui/settings/printercard.h"
#include "ui/settings/settingsscreen.h"
#include "ui/style/theme.h"
#include "ui/widgets/card.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace lumbra;
using lumbra::ui::SettingsScreen;

namespace {

// Returns the literal as an object. QJsonDocument::fromJson gives a null document for malformed
// text, and object() is then empty, so a typing slip in a literal ends up as an empty record and
// not as an error here.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir; // keys and installation for the whole program: the QZ Tray client reads them once
    test::QzTestKeys m_keys;
    // Zero for the first listen. initTestCase reads the real port back and writes it to the
    // installation file; later restarts listen on that same number, because the client keeps
    // looking where the file told it to.
    quint16 m_qzPort = 0;
    // Null after a test has made QZ Tray quit; startQz() fills it again.
    std::unique_ptr<test::QzStandIn> m_qz;
    std::unique_ptr<demo::DemoPlatform> m_platform;
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<Installation> m_installation;
    // Made by open(), or by the test itself when it needs to see the screen before the first
    // refresh, or without showing it. It is built on *m_state and *m_installation and so must be
    // reset before them, as cleanup() does.
    std::unique_ptr<SettingsScreen> m_screen;

    // Looks below the screen by object name. A missing widget ends the whole program through
    // qFatal, not just the running test, which is why callers use the result without a null check.
    // With a more exact T, a widget of the right name but another class counts as missing.
    template<typename T = QWidget> T *find(const QString &name) const
    {
        T *widget = m_screen->findChild<T *>(name);
        if (!widget)
            qFatal("no %s", qPrintable(name));
        return widget;
    }

    void startQz()
    {
        if (m_qz)
            return;
        m_qz = std::make_unique<test::QzStandIn>();
        QVERIFY(m_qz->listen(m_qzPort));
        m_qz->setPrinters(nlohmann::ordered_json::array({ "A", "B" }));
    }

    // Lays the given fields over the default printer settings, not over the current ones, and puts
    // all the other badge settings back to their defaults as well. A test that also wants a
    // template or a date format has to set it after this call.
    void setPrinter(const QJsonObject &fields)
    {
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        QJsonObject printer = settings.printer.toJson();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            printer.insert(it.key(), it.value());
        // The fields pass through fromJson, so a test can hand in the same keys and values that a
        // stored file would have. With {"labelHeight": 40}, for example, the width stays at the
        // default 62.
        settings.printer = badge::PrinterSettings::fromJson(printer);
        m_state->setBadgeSettings(settings);
    }

    // Opens the screen and waits for the first printer refresh and the first preview render.
    void open()
    {
        // The preview sits beside the sections at 1280 × 960, the size set below;
        // smallWindowStacksThePreview relies on this as its starting point.
        m_screen = std::make_unique<SettingsScreen>(ui::ScreenContext { *m_state, *m_installation, nullptr });
        // Both spies are connected before the window is shown, so that a signal sent while the
        // window comes up is already counted.
        QSignalSpy refreshed(m_screen->printerCard(), &ui::PrinterCard::refreshed);
        QSignalSpy rendered(m_screen->preview(), &ui::BadgePreview::updated);
        m_screen->resize(1280, 960);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        QVERIFY(refreshed.wait(10000));
        // The first render may have ended while the refresh was still awaited. QSignalSpy::wait()
        // counts just the signals that arrive during the call, so the recorded ones are looked at
        // first; otherwise this would wait for a second render.
        QVERIFY(rendered.size() > 0 || rendered.wait(10000));
    }

    // Reads the file and not the AppState, so the tests prove that a change was stored. Writes may
    // still be under way after a click, hence the wait before reading. Without a badgeSettings
    // record the result is an empty object.
    QJsonObject storedSettings() const
    {
        storage::waitForStoreWrites();
        return test::readObject(m_home->dataDir() + QStringLiteral("/badge-settings.json"))
            .value(QStringLiteral("badgeSettings"))
            .toObject();
    }
    QJsonObject storedPrinter() const { return storedSettings().value(QStringLiteral("printer")).toObject(); }
    // A missing list and an empty one both come out as an empty QStringList, so comparing with
    // QStringList() does not tell the two apart.
    QStringList storedPrinterNames() const
    {
        return storedPrinter().value(QStringLiteral("printerNames")).toVariant().toStringList();
    }

    // Collected anew on every call, since ticking and refreshing can change which rows there are.
    // The order is that of the widget tree, which the tests compare with the expected order on
    // screen.
    QList<QCheckBox *> printerRows() const
    {
        return find(QStringLiteral("printerRows"))->findChildren<QCheckBox *>(QStringLiteral("printerRow"));
    }
    // Goes by the printerName property and not by the text, where ampersands are doubled. If a
    // name is listed twice the first row is returned; tickingKeepsTheTickingOrder takes the last
    // of printerRows() to reach the second one.
    QCheckBox *printerRow(const QString &name) const
    {
        for (QCheckBox *row : printerRows())
            if (row->property("printerName") == name)
                return row;
        qFatal("no printer row %s", qPrintable(name));
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (QCheckBox *row : printerRows())
            names << row->property("printerName").toString();
        return names;
    }

    // Clicks the refresh button and waits for the round to end. The spy exists before the click,
    // and the two checks right after it hold the screen to showing the refresh at once: the card
    // says it is refreshing and the button is hidden meanwhile.
    void refresh()
    {
        QSignalSpy refreshed(m_screen->printerCard(), &ui::PrinterCard::refreshed);
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("refreshPrinters")), Qt::LeftButton);
        QVERIFY(m_screen->printerCard()->isRefreshing());
        QVERIFY(!find(QStringLiteral("refreshPrinters"))->isVisible());
        QVERIFY(refreshed.wait(15000));
    }

    // A check box takes clicks on its box and its text, not on the empty rest of its row.
    static void click(QWidget *widget)
    {
        // The centre of a wide check box row can lie on its empty rest, where a click does
        // nothing. Eight pixels from the left edge, at half height, is on the box itself. Other
        // widgets are clicked in the middle.
        const QPoint at = qobject_cast<QCheckBox *>(widget) ? QPoint(8, widget->height() / 2) : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }

    // Types as a user does, one key at a time, so the field's handlers run for every intermediate
    // text and not just for the last one. Typing 75 into a field goes through "7" first.
    void type(const QString &name, const QString &text)
    {
        auto *field = find<QLineEdit>(name);
        field->setFocus();
        // hasFocus() holds only in the active window. Checking it here makes a focus problem show
        // up at this line and not as a wrong value later in the test.
        QVERIFY(field->hasFocus());
        // With everything selected, the first key replaces the old text. An empty text has no
        // first key, so Backspace removes the selection in its place.
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    // One designer step: "click:NAME", "choose:NAME:INDEX" or "type:NAME:TEXT".
    void act(const QString &step)
    {
        // The text of a "type" step may be empty or hold colons. "type:badgeLength:" splits into
        // three parts with an empty last one, which empties the field, and joining from the third
        // part on puts further colons back.
        const QStringList parts = step.split(u':');
        if (parts.at(0) == QLatin1String("click")) {
            QWidget *widget = find(parts.at(1));
            // A step on a hidden control fails here and prints the step, so a table row cannot
            // pass by driving a control that the user could not reach.
            QVERIFY2(widget->isVisible(), qPrintable(step));
            click(widget);
        } else if (parts.at(0) == QLatin1String("choose")) {
            auto *combo = find<QComboBox>(parts.at(1));
            QVERIFY2(combo->isVisible(), qPrintable(step));
            const int index = parts.at(2).toInt();
            // Setting the index from code does not emit activated, which Qt keeps for choices made
            // by the user. The signal is therefore sent by hand, after the index, so that handlers
            // already find the new entry current.
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
        } else {
            // Whatever is neither "click" nor "choose" is taken as "type".
            QVERIFY2(find(parts.at(1))->isVisible(), qPrintable(step));
            type(parts.at(1), parts.mid(2).join(u':'));
        }
    }

    // A second connection to the cache file under its own name, with which a test can lock or
    // alter the cache behind the program's back. Adding a connection under a name in use would
    // replace the old one, so an existing one is reused. It needs openCache() to have run, which
    // init() does.
    QSqlDatabase cacheConnection() const
    {
        QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("test"))
            ? QSqlDatabase::database(QStringLiteral("test"))
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test"));
        db.setDatabaseName(QDir(paths::appConfigDir()).filePath(QStringLiteral("lumbra.db")));
        if (!db.isOpen())
            db.open();
        return db;
    }

    // One event with the id 7, one participant stored under that same id, and a theme that has a
    // colour but no logo. The colour #123456 differs from the default blue, so previewTheme can
    // tell the cached theme from having none.
    void fillCache()
    {
        const QString appId = m_platform->data().appId;
        test::await(storage::saveEvents(appId, { parse(R"({"id": 7, "name": "Cached"})") }));
        test::await(storage::saveParticipants(appId, QJsonValue(7), { parse(R"({"id": 1, "firstName": "Ann"})") }));
        test::await(
            storage::saveTheme(appId, QJsonObject { { "general", QJsonObject { { "mainColor", "#123456" } } } }));
    }

    // A customised design, printers, language and onboarding done, all stored.
    void storeEverything()
    {
        setPrinter(QJsonObject { { "printerNames", QJsonArray { "A", "X" } }, { "labelWidth", 54 },
            { "labelHeight", 100 }, { "labelType", "die-cut" } });
        badge::BadgeSettings settings = m_state->badgeSettings();
        settings.templateId = QStringLiteral("modern");
        m_state->setBadgeSettings(settings);
        m_state->setLanguage(QStringLiteral("en"));
        test::await(m_state->completeOnboarding(false));
        fillCache();
        // The tests take snapshots of the files directly after this, so the language, sign-in and
        // onboarding files have to be complete by now.
        storage::waitForStoreWrites();
    }

    // The dialog belongs to the local data card, and tests look up its buttons with findChild on
    // it.
    ui::DeleteDataDialog *dialog() const { return m_screen->localDataCard()->dialog(); }

private Q_SLOTS:
    void initTestCase()
    {
        // certificateDownload later compares icon pixels with a colour from the theme tokens, so
        // the theme has to be applied to the application first.
        ui::applyTheme(*qApp);
        QVERIFY(m_dir.isValid());
        m_keys = test::makeQzTestKeys(m_dir.path());
        QVERIFY(!m_keys.certificatePath.isEmpty());
        // The first start, still with port 0; the number it really got is kept on the next line.
        startQz();
        m_qzPort = m_qz->port();
        m_platform = std::make_unique<demo::DemoPlatform>();
        QVERIFY(m_platform->listen());
        const QJsonObject installation {
            { "apiBaseUrl", m_platform->origin() },
            { "helpUrl", m_platform->origin() + "/help" },
            { "qzHostNames", QJsonArray { "localhost" } },
            { "qzPorts", QJsonArray { m_qzPort } },
            { "qzCertificate", m_keys.certificatePath },
            { "qzSigningKey", m_keys.keyPath },
        };
        const QString file = m_dir.filePath(QStringLiteral("installation.json"));
        test::writeFile(file, QJsonDocument(installation).toJson());
        qputenv("LUMBRA_INSTALLATION", file.toUtf8());
    }

    void init()
    {
        // Brings QZ Tray back if the test before ended without it.
        startQz();
        // Replies scripted by an earlier test, such as the 500 in previewTheme, must not reach
        // this one, as the platform is shared.
        m_platform->clearScripts();
        // The temporary home comes before the cache and the state, so that both open their files
        // in it and no test finds what another one stored.
        m_home = std::make_unique<test::TempHome>();
        test::await(storage::openCache());
        m_installation = std::make_unique<Installation>(Installation::load());
        m_state = std::make_unique<storage::AppState>();
        const QString user = m_platform->data().accounts.first().username;
        // Every test starts signed in, with tokens that the demo platform issued for its first
        // account. The theme fetch and the delete tests depend on this session.
        m_state->setAuth(records::AuthRecord { m_platform->issueAccessToken(user), m_platform->issueRefreshToken(user),
            m_platform->data().appId, m_platform->origin() });
    }

    void cleanup()
    {
        // The screen goes first, while the state it uses is still there.
        m_screen.reset();
        // Lets the event loop run for a moment, so that events left over from the screen are
        // handled before the objects behind it go away.
        QTest::qWait(20);
        // Pending writes are finished while the home still exists; the home itself is released
        // last.
        storage::waitForStoreWrites();
        // Qt wants no QSqlDatabase or QSqlQuery object left in use when a connection is removed.
        // The ones in the tests are locals and are gone by the time cleanup() runs.
        if (QSqlDatabase::contains(QStringLiteral("test"))) {
            QSqlDatabase::database(QStringLiteral("test")).close();
            QSqlDatabase::removeDatabase(QStringLiteral("test"));
        }
        m_state.reset();
        m_installation.reset();
        m_home.reset();
    }

    // Selected [B, X] with A and B offered: A, B, then X struck through; one printer reaches jobs, so
    // no strategy. Without QZ Tray nothing is listed and both selected names count.
    void printerRowsWithAndWithoutQzTray()
    {
        setPrinter(QJsonObject { { "printerNames", QJsonArray { "B", "X" } } });
        // Not open(), because the status text before the first refresh has to be read, and open()
        // returns after it.
        m_screen = std::make_unique<SettingsScreen>(ui::ScreenContext { *m_state, *m_installation, nullptr });
        QSignalSpy refreshed(m_screen->printerCard(), &ui::PrinterCard::refreshed);
        m_screen->resize(1280, 960);
        m_screen->show();
        // Until the first refresh ends: not connected, nothing listed.
        QCOMPARE(find<QLabel>("qzStatus")->text(), QStringLiteral("QZ Tray not detected — will use print dialog"));
        QVERIFY(refreshed.wait(10000));

        QCOMPARE(find<QLabel>("qzStatus")->text(), QStringLiteral("QZ Tray connected"));
        // Offered printers come first, in the order QZ Tray names them, then the selected ones it
        // does not offer. The stored order [B, X] plays no part in this.
        QCOMPARE(rowNames(), (QStringList { "A", "B", "X" }));
        QVERIFY(!printerRow("A")->isChecked());
        QVERIFY(printerRow("B")->isChecked());
        QCheckBox *x = printerRow("X");
        QVERIFY(x->isChecked());
        QVERIFY(x->property("missing").toBool());
        QVERIFY(x->font().strikeOut());
        QCOMPARE(x->text(), QStringLiteral("X"));
        // The note is a label of its own beside the check box, which is how the name can be struck
        // through while "not connected" stays readable. It is looked up in the row's parent
        // widget, and the row of B must have none.
        auto *why = x->parentWidget()->findChild<QLabel *>(QStringLiteral("printerRowNotConnected"));
        QVERIFY(why);
        QTRY_VERIFY(why->isVisible());
        QCOMPARE(why->text(), QStringLiteral("not connected"));
        QVERIFY(!why->font().strikeOut());
        QVERIFY(!printerRow("B")->parentWidget()->findChild<QLabel *>(QStringLiteral("printerRowNotConnected")));
        QVERIFY(!printerRow("B")->font().strikeOut());
        QVERIFY(find(QStringLiteral("orphanHint"))->isVisible());
        QCOMPARE(find<QLabel>("orphanHint")->text(),
            QStringLiteral("1 selected printer is no longer connected and will be skipped while printing. Uncheck to "
                           "remove from the list."));
        QVERIFY(!find(QStringLiteral("noPrinters"))->isVisible());
        QVERIFY(!find(QStringLiteral("noPrinterSelected"))->isVisible());
        // Two printers are selected, but just B is connected. With one printer left to receive
        // jobs there is nothing to share out, so the choice of strategy is hidden.
        QVERIFY(!find(QStringLiteral("strategy"))->isVisible());

        m_qz.reset(); // QZ Tray quits
        refresh();
        QCOMPARE(find<QLabel>("qzStatus")->text(), QStringLiteral("QZ Tray not detected — will use print dialog"));
        QVERIFY(find(QStringLiteral("noPrinters"))->isVisible());
        QCOMPARE(find<QLabel>("noPrinters")->text(),
            QStringLiteral("No printers detected — use the refresh button after connecting one."));
        QVERIFY(!find(QStringLiteral("printerRows"))->isVisible());
        QVERIFY(!find(QStringLiteral("orphanHint"))->isVisible());
        // With no list from QZ Tray the screen cannot say that X is missing. B and X both count,
        // two printers are enough for a strategy, and round robin is the one shown when none was
        // chosen.
        QVERIFY(find(QStringLiteral("strategy"))->isVisible());
        QVERIFY(find<ui::Card>(QStringLiteral("strategy-round-robin"))->isSelected());
        // Losing QZ Tray changes what is shown and not what is selected: the stored names are the
        // same as before.
        QCOMPARE(storedPrinterNames(), (QStringList { "B", "X" }));

        startQz();
        refresh();
        QCOMPARE(rowNames(), (QStringList { "A", "B", "X" }));
    }

    // Printer names come from QZ Tray: each row and its tooltip show the name as it is, markup and
    // ampersands included.
    void printerNamesShownAsText()
    {
        const QString picture = QStringLiteral("<img src=\"/dev/zero\">");
        const QString marked = QStringLiteral("Front & <b>Back</b>");
        // The first name is an image tag and the second one has both an ampersand and a bold tag,
        // so they would look different if the row or its tooltip treated them as markup or as a
        // keyboard shortcut.
        m_qz->setPrinters(nlohmann::ordered_json::array({ picture.toStdString(), marked.toStdString() }));
        setPrinter(QJsonObject { { "printerNames", QJsonArray { picture } } });
        open();
        m_qz->setPrinters(nlohmann::ordered_json::array({ "A", "B" }));
        QCOMPARE(rowNames(), (QStringList { picture, marked }));
        for (const QString &name : { picture, marked }) {
            QCheckBox *row = printerRow(name);
            // In a check box text a single & marks the shortcut letter and && shows one ampersand.
            // "Front && <b>Back</b>" is therefore right for the second name, and halving the pairs
            // must give the name back.
            QCOMPARE(row->text().replace(QStringLiteral("&&"), QStringLiteral("&")), name);
            // The tooltip has to be rich text with the name escaped in it. Turning the HTML back
            // into plain text gives what the user reads; an unescaped <b> would be swallowed there
            // and leave "Front & Back".
            QVERIFY(Qt::mightBeRichText(row->toolTip()));
            QTextDocument tip;
            tip.setHtml(row->toolTip());
            QCOMPARE(tip.toPlainText(), name);
        }
        QVERIFY(printerRow(picture)->isChecked());
        QVERIFY(!printerRow(marked)->isChecked());
    }

    // The order of printerNames is the ticking order; unticking removes every occurrence, missing
    // names included. Each change is in the file at once.
    void tickingKeepsTheTickingOrder()
    {
        setPrinter(QJsonObject { { "printerNames", QJsonArray { "X", "B", "X" } } });
        open();
        // X is stored twice and not offered, so it gets two rows behind A and B. Removing either
        // one, below, takes both out of the file.
        QCOMPARE(rowNames(), (QStringList { "A", "B", "X", "X" }));

        click(printerRow("A"));
        // A newly ticked printer goes to the end, although its row is the first one.
        QCOMPARE(storedPrinterNames(), (QStringList { "X", "B", "X", "A" }));
        click(printerRows().last()); // a missing X
        QCOMPARE(storedPrinterNames(), (QStringList { "B", "A" }));
        QCOMPARE(rowNames(), (QStringList { "A", "B" }));
        QVERIFY(!find(QStringLiteral("orphanHint"))->isVisible());
        QVERIFY(find(QStringLiteral("strategy"))->isVisible());
        click(printerRow("B"));
        QCOMPARE(storedPrinterNames(), (QStringList { "A" }));
        QVERIFY(!find(QStringLiteral("strategy"))->isVisible());
        // B was stored before A at first. Ticked again it comes after A, which shows that the
        // order follows the ticking and not the rows.
        click(printerRow("B"));
        QCOMPARE(storedPrinterNames(), (QStringList { "A", "B" }));
        click(printerRow("A"));
        click(printerRow("B"));
        QCOMPARE(storedPrinterNames(), QStringList());
        QVERIFY(find(QStringLiteral("noPrinterSelected"))->isVisible());
        QCOMPARE(find<QLabel>("noPrinterSelected")->text(),
            QStringLiteral("No printer selected — printing will open the system PDF viewer."));
    }

    // A screen reader's toggle action stores what it sets, as a click does: printer rows, element
    // switches, black and white, the cache preference.
    void accessibleToggleIsStored()
    {
        open();
        // The toggle action calls QAbstractButton::toggle(), which emits toggled but not clicked.
        // A box whose handler hangs on clicked alone would change on screen and store nothing, and
        // this test would catch it.
        const auto toggle = [](QWidget *box) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box);
            QVERIFY(face && face->actionInterface());
            QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        };
        toggle(printerRow("B"));
        QCOMPARE(storedPrinterNames(), (QStringList { "B" }));
        // The company name is on by default, so one toggle must store false; the boxes after it
        // start off and must store true.
        toggle(find("element-showCompanyName"));
        QCOMPARE(storedSettings().value("config").toObject().value("showCompanyName"), QJsonValue(false));
        toggle(find("blackAndWhite"));
        QCOMPARE(storedPrinter().value(QStringLiteral("blackAndWhite")), QJsonValue(true));
        toggle(find("rotateLabel"));
        QCOMPARE(storedPrinter().value(QStringLiteral("rotate")), QJsonValue(true));
        toggle(find("settingsClearCache"));
        QVERIFY(m_state->clearCacheOnLogout());
    }

    // Space on a printer row ticks it and the focus stays on that row, so the next row is one Tab
    // away; unticking a missing printer removes its row and the focus moves to the row in its place.
    void tickingByKeyboardKeepsTheFocus()
    {
        setPrinter(QJsonObject { { "printerNames", QJsonArray { "X" } } });
        open();
        // Focus is told only in the active window; on a loaded machine activation comes late.
        m_screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        QCheckBox *a = printerRow("A");
        a->setFocus(Qt::TabFocusReason);
        QTest::keyClick(a, Qt::Key_Space);
        QCOMPARE(storedPrinterNames(), (QStringList { "X", "A" }));
        // Compares with the pointer taken before the key press, so the row must still be the same
        // widget. If ticking rebuilt the rows, the focus would be lost with the old one.
        QCOMPARE(QApplication::focusWidget(), a);
        QVERIFY(a->isChecked());
        printerRow("B")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(printerRow("B"), Qt::Key_Space);
        QCOMPARE(storedPrinterNames(), (QStringList { "X", "A", "B" }));
        QCOMPARE(QApplication::focusWidget(), printerRow("B"));

        QCheckBox *x = printerRow("X");
        x->setFocus(Qt::TabFocusReason);
        QTest::keyClick(x, Qt::Key_Space);
        QCOMPARE(storedPrinterNames(), (QStringList { "A", "B" }));
        QCOMPARE(rowNames(), (QStringList { "A", "B" }));
        // X was the third and last row. After its removal no row is left in third place, so the
        // focus goes to the new last one, B.
        QCOMPARE(QApplication::focusWidget(), printerRow("B"));
    }

    // Strategy, copies and black and white as stored; absent values show their defaults and are not
    // written by showing them.
    void strategyCopiesAndColour()
    {
        // Written straight to the file because this record must lack the strategy, copies and
        // blackAndWhite fields, which is the case under test; it is then loaded as a stored file
        // would be.
        test::writeFile(m_home->dataDir() + QStringLiteral("/badge-settings.json"),
            R"({"badgeSettings": {"templateId": "classic", "config": {}, "dateFormat": "dd.MM.yyyy",
                "printer": {"printerNames": ["A", "B"], "labelWidth": 62, "labelHeight": null}}})");
        test::await(m_state->loadBadgeSettingsFromDisk());
        open();
        QVERIFY(find(QStringLiteral("strategy"))->isVisible());
        QVERIFY(find<ui::Card>(QStringLiteral("strategy-round-robin"))->isSelected());
        QVERIFY(!find<ui::Card>(QStringLiteral("strategy-duplicate"))->isSelected());
        QCOMPARE(find<QComboBox>("copies")->currentText(), QStringLiteral("1"));
        QVERIFY(!find<QCheckBox>("blackAndWhite")->isChecked());
        // Reads the file after the screen was shown: choosing a default for display must not have
        // added the field.
        QVERIFY(!storedPrinter().contains(QStringLiteral("printerStrategy")));

        act(QStringLiteral("click:strategy-duplicate"));
        QCOMPARE(storedPrinter().value(QStringLiteral("printerStrategy")), QJsonValue("duplicate"));
        QVERIFY(find<ui::Card>(QStringLiteral("strategy-duplicate"))->isSelected());
        QVERIFY(!find<ui::Card>(QStringLiteral("strategy-round-robin"))->isSelected());
        // The entries start at one copy, so index 2 stands for three copies.
        act(QStringLiteral("choose:copies:2"));
        QCOMPARE(storedPrinter().value(QStringLiteral("copies")), QJsonValue(3));
        act(QStringLiteral("click:blackAndWhite"));
        QCOMPARE(storedPrinter().value(QStringLiteral("blackAndWhite")), QJsonValue(true));
        // Changing strategy, copies and colour leaves the selected printers alone.
        QCOMPARE(storedPrinterNames(), (QStringList { "A", "B" }));
    }

    // Each row gives the printer fields to start from, the steps in the language of act(), the
    // fields expected in the file and the summary text. "stored" names just the fields that matter
    // to the row; others are not compared.
    void designerChanges_data()
    {
        QTest::addColumn<QString>("start"); // printer fields over the defaults
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("stored"); // printer fields expected in the file
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("rotateShown");

        // An automatic length is stored as null. The 99 mm in the summary is worked out for
        // display and must not find its way into the file.
        QTest::newRow("defaults") << "{}" << QStringList() << R"({"labelWidth": 62, "labelHeight": null})"
                                  << "62 mm tape, cut at 99 mm · portrait layout" << true;
        // 62 mm is also a tape width, so both numbers survive the change of type. At 29 mm long
        // the layout is compact, which has no rotate switch, and rotate is stored as false.
        QTest::newRow("die-cut 62 × 29 to continuous")
            << R"({"labelWidth": 62, "labelHeight": 29, "labelType": "die-cut"})"
            << QStringList { "click:labelTypeContinuous" }
            << R"({"labelType": "continuous", "labelWidth": 62, "labelHeight": 29, "rotate": false})"
            << "62 mm tape, cut at 29 mm · compact layout" << false;
        // A die-cut label needs a real height, so the automatic length gives way to 100 and the
        // width of 62 is kept.
        QTest::newRow("continuous 62 automatic to die-cut")
            << "{}" << QStringList { "click:labelTypeDieCut" }
            << R"({"labelType": "die-cut", "labelWidth": 62, "labelHeight": 100})"
            << "62 × 100 mm die-cut label · portrait layout" << true;
        QTest::newRow("continuous 29 cut at 90 to die-cut")
            << R"({"labelWidth": 29, "labelHeight": 90, "labelType": "continuous"})"
            << QStringList { "click:labelTypeDieCut" }
            << R"({"labelType": "die-cut", "labelWidth": 29, "labelHeight": 90})"
            << "29 × 90 mm die-cut label · portrait layout" << true;
        // 54 mm is not a tape width. The change of type moves the width to 62, while the height of
        // 100 stays as the cut length.
        QTest::newRow("die-cut 54 × 100 to continuous")
            << R"({"labelWidth": 54, "labelHeight": 100})" << QStringList { "click:labelTypeContinuous" }
            << R"({"labelType": "continuous", "labelWidth": 62, "labelHeight": 100})"
            << "62 mm tape, cut at 100 mm · portrait layout" << true;
        // At 62 × 40 the layout is compact: the switch disappears and a stored true is turned to
        // false, so no rotation stays behind that the user can no longer see or undo.
        QTest::newRow("40 mm length turns rotate off")
            << R"({"rotate": true})" << QStringList { "click:lengthPreset40" }
            << R"({"labelWidth": 62, "labelHeight": 40, "rotate": false})"
            << "62 mm tape, cut at 40 mm · compact layout" << false;
        // With the row before, this brackets the change of layout on 62 mm tape: 40 mm long is
        // compact, 60 mm long is portrait.
        QTest::newRow("60 mm length stays portrait")
            << "{}" << QStringList { "click:lengthPreset60" } << R"({"labelHeight": 60})"
            << "62 mm tape, cut at 60 mm · portrait layout" << true;
        // Entry 1 of the tape widths is 29 mm. The length is typed as "7" and then "75", and the
        // last value is the one in the file.
        QTest::newRow("tape width 29, length typed")
            << "{}" << QStringList { "choose:tapeWidth:1", "type:badgeLength:75" }
            << R"({"labelWidth": 29, "labelHeight": 75})"
            << "29 mm tape, cut at 75 mm · portrait layout" << true;
        // Emptying the length of a continuous label means automatic again, so null is stored and
        // the summary returns to 99 mm.
        QTest::newRow("length emptied is automatic")
            << R"({"labelHeight": 60, "labelType": "continuous"})" << QStringList { "type:badgeLength:" }
            << R"({"labelHeight": null})"
            << "62 mm tape, cut at 99 mm · portrait layout" << true;
        QTest::newRow("listed die-cut size")
            << R"({"labelWidth": 62, "labelHeight": 100})" << QStringList { "choose:labelSize:7" }
            << R"({"labelWidth": 102, "labelHeight": 51})"
            << "102 × 51 mm die-cut label · compact layout" << false;
        // Entry 8 follows the listed sizes and is "Custom…". It must be chosen first, because 62 ×
        // 100 is a listed size and act() refuses to type into hidden fields.
        QTest::newRow("custom size typed")
            << R"({"labelWidth": 62, "labelHeight": 100})"
            << QStringList { "choose:labelSize:8", "type:customWidth:70", "type:customHeight:80" }
            << R"({"labelWidth": 70, "labelHeight": 80})"
            << "70 × 80 mm die-cut label · portrait layout" << true;
        // 70 × 80 is not a listed size, so the custom fields are open from the start and no
        // "choose" step is needed. The emptied height is stored as null and the summary shows 112
        // mm in its place.
        QTest::newRow("custom height emptied")
            << R"({"labelWidth": 70, "labelHeight": 80})" << QStringList { "type:customHeight:" }
            << R"({"labelType": "die-cut", "labelWidth": 70, "labelHeight": null})"
            << "70 × 112 mm die-cut label · portrait layout" << true;
        // All three inputs give 0, so a minus sign or letters never turn into a negative or an
        // older width. The height is not touched.
        QTest::newRow("custom width 0, negative, not a number")
            << R"({"labelWidth": 70, "labelHeight": 80})"
            << QStringList { "type:customWidth:0", "type:customWidth:-5", "type:customWidth:mm" }
            << R"({"labelWidth": 0, "labelHeight": 80})"
            << "0 × 80 mm die-cut label · portrait layout" << true;
        // The whole number at the start of the text counts: "12000.7mm" gives 12000, without the
        // fraction and the unit, and nothing caps it.
        QTest::newRow("custom width leading number, no upper limit")
            << R"({"labelWidth": 70, "labelHeight": 80})" << QStringList { "type:customWidth:12000.7mm" }
            << R"({"labelWidth": 12000, "labelHeight": 80})"
            << "12000 × 80 mm die-cut label · compact layout" << false;
        QTest::newRow("rotate") << R"({"labelWidth": 62, "labelHeight": 100})" << QStringList { "click:rotateLabel" }
                                << R"({"rotate": true})"
                                << "62 × 100 mm die-cut label · portrait layout" << true;
    }

    // Every designer control stores its change at once; the summary follows the stored record.
    void designerChanges()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        QFETCH(QString, stored);
        QFETCH(QString, summary);
        QFETCH(bool, rotateShown);
        setPrinter(QJsonDocument::fromJson(start.toUtf8()).object());
        open();
        for (const QString &step : steps)
            act(step);
        // Read once, after the last step; storedSettings() waits for the writes, so the values are
        // the final ones.
        const QJsonObject printer = storedPrinter();
        const QJsonObject expected = QJsonDocument::fromJson(stored.toUtf8()).object();
        // Goes through the expected keys, not the stored ones. A key that is absent from the file
        // reads as undefined, which is not equal to null, so a row expecting null also proves that
        // the key is there.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(printer.value(it.key()), it.value());
        QCOMPARE(find<QLabel>("labelSummary")->text(), summary);
        QCOMPARE(find(QStringLiteral("rotateLabel"))->isVisible(), rotateShown);
    }

    // "Custom…" opens the size fields and changes nothing; a custom size opens in custom mode.
    void customSizeMode()
    {
        setPrinter(QJsonObject { { "labelWidth", 62 }, { "labelHeight", 100 } });
        open();
        QVERIFY(!find(QStringLiteral("customWidth"))->isVisible());
        // The record as it is before "Custom…" is chosen; the whole of it must be the same
        // afterwards, not just the size.
        const QJsonObject before = storedSettings();
        act(QStringLiteral("choose:labelSize:8"));
        QVERIFY(find(QStringLiteral("customWidth"))->isVisible());
        QCOMPARE(find<QLineEdit>("customWidth")->text(), QStringLiteral("62"));
        QCOMPARE(find<QLineEdit>("customHeight")->text(), QStringLiteral("100"));
        QCOMPARE(storedSettings(), before);
        // Going back to a listed size closes the custom fields again.
        act(QStringLiteral("choose:labelSize:0"));
        QVERIFY(!find(QStringLiteral("customWidth"))->isVisible());

        // The old screen is dropped before the settings change, so that the new one has to work
        // out custom mode from the stored size alone and not from an earlier choice.
        m_screen.reset();
        setPrinter(QJsonObject { { "labelWidth", 70 }, { "labelHeight", 80 } });
        open();
        QVERIFY(find(QStringLiteral("customWidth"))->isVisible());
        QCOMPARE(find<QComboBox>("labelSize")->currentText(), QStringLiteral("Custom…"));

        // Emptied fields stay empty: the minimum is said under them, not as a look-alike value.
        type(QStringLiteral("customHeight"), QString());
        QCOMPARE(find<QLineEdit>("customHeight")->text(), QString());
        for (const char *name : { "customWidth", "customHeight" })
            QCOMPARE(find<QLineEdit>(name)->placeholderText(), QString());
        QVERIFY(find(QStringLiteral("customSizeHint"))->isVisible());
        QCOMPARE(find<QLabel>("customSizeHint")->text(), QStringLiteral("Whole millimetres, at least 1."));
    }

    // A stored width that is no tape width, and a date format that is none of the four, are shown as
    // one more entry, so that the drop-down shows what prints; choosing a listed one drops it.
    void unlistedStoredValuesAreShown()
    {
        setPrinter(QJsonObject { { "labelType", "continuous" }, { "labelWidth", 54 }, { "labelHeight", 100 } });
        // Taken from the state after setPrinter(), so that changing the date format keeps the 54
        // mm tape.
        badge::BadgeSettings settings = m_state->badgeSettings();
        settings.dateFormat = QStringLiteral("yyyy.MM");
        m_state->setBadgeSettings(settings);
        open();
        auto *tape = find<QComboBox>("tapeWidth");
        QCOMPARE(tape->currentText(), QStringLiteral("54 mm"));
        // The stored width is added to the fixed list as one more entry. It stands last, which the
        // "count - 1" steps below depend on.
        QCOMPARE(tape->count(), badge::TAPE_WIDTHS.size() + 1);
        auto *format = find<QComboBox>("dateFormat");
        // An unknown format prints the day, month and year plainly: the date as it prints, and the format.
        QCOMPARE(format->currentText(), QStringLiteral("15.6.2026 (yyyy.MM)"));
        QCOMPARE(format->count(), badge::DATE_FORMATS.size() + 1);
        const QJsonObject before = storedSettings();
        // Choosing the extra entries again must give back what is stored: 54 and "yyyy.MM", not a
        // value from the fixed list.
        act(QString("choose:tapeWidth:%1").arg(tape->count() - 1));
        act(QString("choose:dateFormat:%1").arg(format->count() - 1));
        QCOMPARE(storedSettings(), before);

        act(QStringLiteral("choose:tapeWidth:1"));
        QCOMPARE(storedPrinter().value(QStringLiteral("labelWidth")), QJsonValue(29));
        QCOMPARE(tape->currentText(), QStringLiteral("29 mm"));
        // Once 29 mm is chosen nothing needs the 54 mm entry any more and the list is back to its
        // fixed length. The date format below behaves the same.
        QCOMPARE(tape->count(), badge::TAPE_WIDTHS.size());
        act(QStringLiteral("choose:dateFormat:2"));
        QCOMPARE(storedSettings().value(QStringLiteral("dateFormat")), QJsonValue("yyyy-MM-dd"));
        QCOMPARE(format->count(), badge::DATE_FORMATS.size());

        // An empty format prints as the first one, and shows it.
        settings = m_state->badgeSettings();
        settings.dateFormat.clear();
        // Set on the state while the screen is open, so this also shows that the drop-down follows
        // changes made elsewhere.
        m_state->setBadgeSettings(settings);
        QCOMPARE(format->currentText(), badge::DATE_FORMATS.first().label);
        QCOMPARE(format->count(), badge::DATE_FORMATS.size());
    }

    // A width typed digit by digit stores each value and renders once, after the last keystroke; what
    // the user types is never rewritten under the cursor.
    void customWidthTypedDigitByDigit()
    {
        setPrinter(QJsonObject { { "labelWidth", 70 }, { "labelHeight", 100 } });
        open();
        // Connected after open(), so the first render is not among those counted.
        QSignalSpy rendered(m_screen->preview(), &ui::BadgePreview::updated);
        QList<int> widths;
        // Records the width at every change the state reports. A keystroke that leaves the
        // settings as they were adds no entry.
        connect(m_state.get(), &storage::AppState::badgeSettingsChanged, this,
            [&] { widths << m_state->badgeSettings().printer.labelWidth; });
        type(QStringLiteral("customWidth"), QString());
        for (const char *key : { "-", "5", "0" })
            QTest::keyClicks(find<QLineEdit>("customWidth"), QString::fromLatin1(key));
        QCOMPARE(find<QLineEdit>("customWidth")->text(), QStringLiteral("-50"));
        // Emptying the field took the width from 70 to 0. "-", "-5" and "-50" all read as 0 too,
        // so nothing changed again and one entry is left.
        QCOMPARE(widths, (QList<int> { 0 }));
        type(QStringLiteral("customWidth"), QString());
        for (const char *key : { "5", "4", "0" })
            QTest::keyClicks(find<QLineEdit>("customWidth"), QString::fromLatin1(key));
        // Emptying the field a second time keeps 0 and adds nothing; 5, 54 and 540 are then stored
        // one by one.
        QCOMPARE(widths, (QList<int> { 0, 5, 54, 540 }));
        QCOMPARE(find<QLineEdit>("customWidth")->text(), QStringLiteral("540"));
        QCOMPARE(storedPrinter().value(QStringLiteral("labelWidth")), QJsonValue(540));
        QVERIFY(rendered.wait(5000));
        // After the first render, waits three times the preview's delay, so that a second one,
        // started by an earlier keystroke, would have had time to arrive and be counted.
        QTest::qWait(ui::BadgePreview::DEBOUNCE_MS * 3);
        QCOMPARE(rendered.size(), 1);
        QCOMPARE(m_screen->preview()->showing(), ui::BadgePreview::Showing::Page);
    }

    // Compact labels grey the picture and date rows, show them unticked and locked, and keep what is
    // stored for them; a portrait label shows them as stored again.
    void compactLabelGreysPictureAndDateRows()
    {
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        // One of the two locked rows is stored on and the other off. With both alike, the end of
        // the test could not tell restored values from fixed ones.
        settings.config.showEventDate = false;
        m_state->setBadgeSettings(settings);
        open();
        const QStringList locked { "showProfilePicture", "showEventDate" };
        QVERIFY(find<QCheckBox>("element-showProfilePicture")->isChecked());
        act(QStringLiteral("click:lengthPreset40"));
        // Goes through the whole switch table, so that a row greyed by mistake fails as well as
        // one that should be grey and is not.
        for (const badge::ElementSwitch &element : badge::ELEMENT_SWITCHES) {
            const QString key = QString::fromLatin1(element.key);
            auto *box = find<QCheckBox>(QStringLiteral("element-") + key);
            auto *note = find<QLabel>(QStringLiteral("compactNote-") + key);
            QCOMPARE(box->isEnabled(), !locked.contains(key));
            QCOMPARE(note->isVisible(), locked.contains(key));
            if (locked.contains(key)) {
                QVERIFY(!box->isChecked());
                QCOMPARE(note->text(), QStringLiteral("Not shown on compact badges"));
            }
        }
        // The box is locked and unticked now. A click on it must not flip the stored value, and
        // its unticked look must not have been stored either: the picture is still true in the
        // file.
        click(find("element-showProfilePicture"));
        QJsonObject config = storedSettings().value(QStringLiteral("config")).toObject();
        QCOMPARE(config.value(QStringLiteral("showProfilePicture")), QJsonValue(true));
        QCOMPARE(config.value(QStringLiteral("showEventDate")), QJsonValue(false));

        // Other rows still flip their switch.
        click(find("element-showEmail"));
        config = storedSettings().value(QStringLiteral("config")).toObject();
        QCOMPARE(config.value(QStringLiteral("showEmail")), QJsonValue(true));

        // Back to a portrait label: the rows are unlocked, the picture is ticked again and the
        // date is not, just as they were stored.
        act(QStringLiteral("click:lengthPreset100"));
        QVERIFY(find<QCheckBox>("element-showProfilePicture")->isEnabled());
        QVERIFY(find<QCheckBox>("element-showProfilePicture")->isChecked());
        QVERIFY(!find<QCheckBox>("element-showEventDate")->isChecked());
        QVERIFY(!find(QStringLiteral("compactNote-showEventDate"))->isVisible());
    }

    // The label type decides whether the size or the tape width drop-down is on the page, so it
    // takes both rows to cover the two.
    void wheelOverControlsScrollsThePage_data()
    {
        QTest::addColumn<QString>("labelType");
        QTest::newRow("die-cut") << "die-cut";
        QTest::newRow("continuous") << "continuous";
    }

    // Scrolling the page with the pointer over a drop-down scrolls the page and changes nothing
    // stored; a drop-down with the keyboard focus still turns with the wheel.
    void wheelOverControlsScrollsThePage()
    {
        QFETCH(QString, labelType);
        setPrinter(QJsonObject { { "labelType", labelType }, { "labelWidth", 62 }, { "labelHeight", 100 } });
        m_state->setLanguage(QStringLiteral("en"));
        open();
        // The snapshots below are taken from the files, which have to be written by then.
        storage::waitForStoreWrites();
        const QJsonObject settingsBefore = storedSettings();
        const QJsonObject languageBefore = test::readObject(m_home->dataDir() + "/language.json");
        auto *scroll = find<QScrollArea>("settingsScroll");
        QScrollBar *bar = scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QStringList wheeled;
        // Takes every drop-down on the screen and skips those hidden for this label type. The
        // names are collected and compared below, so a drop-down that is added later must be added
        // to the expected list.
        for (QComboBox *combo : m_screen->findChildren<QComboBox *>()) {
            if (!combo->isVisibleTo(m_screen.get()))
                continue;
            // StrongFocus takes the focus by Tab and by click but not by wheel. With WheelFocus
            // the first turn would already focus the drop-down.
            QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
            scroll->ensureWidgetVisible(combo);
            // Moves the focus away from the drop-downs, as a focused one is allowed to turn.
            scroll->setFocus();
            const int index = combo->currentIndex();
            const int at = bar->value();
            // A page that is at its end cannot scroll further down, so there the wheel goes up. In
            // either direction the bar has to move, which shows that the page took the event.
            const bool down = at < bar->maximum();
            test::wheel(combo, down ? -1 : 1);
            QVERIFY2(down ? bar->value() > at : bar->value() < at, qPrintable(combo->objectName()));
            QCOMPARE(combo->currentIndex(), index);
            QVERIFY(!combo->hasFocus());
            wheeled << combo->objectName();
        }
        wheeled.sort();
        const QString size = labelType == QLatin1String("die-cut") ? "labelSize" : "tapeWidth";
        QStringList expected { "copies", "dateFormat", size, "settingsLanguage" };
        expected.sort();
        QCOMPARE(wheeled, expected);
        QCOMPARE(storedSettings(), settingsBefore);
        QCOMPARE(test::readObject(m_home->dataDir() + "/language.json"), languageBefore);
        QCOMPARE(m_state->language(), QStringLiteral("en"));

        auto *copies = find<QComboBox>("copies");
        scroll->ensureWidgetVisible(copies);
        copies->setFocus();
        // With the focus on it, one step down moves the drop-down from one copy to two, and the
        // change is stored.
        test::wheel(copies, -1);
        QCOMPARE(storedPrinter().value(QStringLiteral("copies")), QJsonValue(2));
    }

    // Template cards by the resolved id, and the date format.
    void templateAndDateFormat()
    {
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        // A stored id that is not itself a card's id; it resolves to "modern", and that card must
        // be the selected one.
        settings.templateId = QStringLiteral("compact-modern");
        m_state->setBadgeSettings(settings);
        open();
        QVERIFY(find<ui::Card>(QStringLiteral("template-modern"))->isSelected());
        QVERIFY(!find<ui::Card>(QStringLiteral("template-classic"))->isSelected());
        act(QStringLiteral("click:template-classic"));
        QCOMPARE(storedSettings().value(QStringLiteral("templateId")), QJsonValue("classic"));
        QVERIFY(find<ui::Card>(QStringLiteral("template-classic"))->isSelected());
        act(QStringLiteral("choose:dateFormat:3"));
        QCOMPARE(storedSettings().value(QStringLiteral("dateFormat")), QJsonValue("dd MMM yyyy"));
        QCOMPARE(find<QComboBox>("dateFormat")->currentText(), QStringLiteral("15 Jun 2026 (International)"));
    }

    // 62 × 100 is shown 350 × 565, rotated 350 × 217, inside the 380 px column that stays in view
    // while the sections scroll.
    void previewBoxAndColumn()
    {
        setPrinter(QJsonObject { { "labelWidth", 62 }, { "labelHeight", 100 } });
        open();
        ui::BadgePreview *preview = m_screen->preview();
        // The preview is 350 px wide: 350 × 100 / 62 is 564.5, rounded to 565. Rotated, the long
        // side fills the width and 350 × 62 / 100 gives 217. The box takes its new size right at
        // the click, before the new page is rendered.
        QCOMPARE(preview->size(), QSize(350, 565));
        act(QStringLiteral("click:rotateLabel"));
        QCOMPARE(preview->size(), QSize(350, 217));
        QSignalSpy rendered(preview, &ui::BadgePreview::updated);
        QVERIFY(rendered.wait(5000));
        // The page itself is in points, 72 to 25.4 mm: 100 mm are 283.5 and 62 mm are 175.7, which
        // toSize() rounds to 283 × 176. The width coming first proves that the document is rotated
        // and not just its box.
        QCOMPARE(preview->document()->pagePointSize(0).toSize(), QSize(283, 176));

        QWidget *column = find(QStringLiteral("previewColumn"));
        QCOMPARE(column->width(), SettingsScreen::PREVIEW_COLUMN_WIDTH);
        QVERIFY(m_screen->rect().contains(column->geometry()));
        // The position within the screen before scrolling; it must be the same with the sections
        // scrolled to the end. The check on the bar's maximum makes sure that there is something
        // to scroll.
        const QPoint before = preview->mapTo(m_screen.get(), QPoint(0, 0));
        QScrollBar *bar = find<QScrollArea>(QStringLiteral("settingsScroll"))->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCOMPARE(preview->mapTo(m_screen.get(), QPoint(0, 0)), before);
    }

    // A small window stacks the preview under the sections, whose column keeps the room it needs,
    // German included; a wide one puts it back beside them.
    void smallWindowStacksThePreview()
    {
        m_state->setLanguage(QStringLiteral("de"));
        open();
        QVERIFY(!m_screen->isPreviewStacked());
        m_screen->resize(800, 600);
        QTRY_VERIFY(m_screen->isPreviewStacked());
        // The window really became this small: no minimum size of its content pushed it wider.
        QCOMPARE(m_screen->size(), QSize(800, 600));
        auto *scroll = find<QScrollArea>("settingsScroll");
        QWidget *sections = find(QStringLiteral("settingsSections"));
        QTRY_VERIFY(find(QStringLiteral("previewColumn"))->isVisible());
        // Stacked, the preview column is a descendant of the sections and so scrolls with them;
        // beside them it is not, which the last part of the test checks.
        QVERIFY(sections->isAncestorOf(find(QStringLiteral("previewColumn"))));
        // The viewport must be at least as wide as the sections need, or their right edge would be
        // cut off. The message prints both widths.
        QTRY_VERIFY2(scroll->viewport()->width() >= sections->minimumSizeHint().width(),
            qPrintable(
                QStringLiteral("%1 < %2").arg(scroll->viewport()->width()).arg(sections->minimumSizeHint().width())));
        // The scroll area's geometry is relative to its parent, so it is moved by the parent's
        // position before it is compared with the screen's rectangle.
        QVERIFY(m_screen->rect().contains(scroll->geometry().translated(scroll->parentWidget()->pos())));
        m_screen->resize(1280, 960);
        QTRY_VERIFY(!m_screen->isPreviewStacked());
        QVERIFY(!sections->isAncestorOf(find(QStringLiteral("previewColumn"))));
        QTRY_VERIFY(find(QStringLiteral("previewColumn"))->isVisible());
    }

    // The preview takes the platform theme's colour and logo; the cached theme when the fetch fails;
    // the default blue without either.
    void previewTheme()
    {
        open();
        QTRY_VERIFY(m_screen->theme().has_value());
        const QJsonObject general = m_platform->data().theme.value(QStringLiteral("general")).toObject();
        QCOMPARE(m_screen->preview()->subject().mainColor, general.value(QStringLiteral("mainColor")).toString());
        QVERIFY(m_screen->preview()->subject().logo.has_value());
        // The theme just fetched is not written to the cache by this screen. The next part
        // therefore has to fill the cache itself.
        QVERIFY(!test::await(storage::loadCachedTheme(m_platform->data().appId)).has_value());
        m_screen.reset();

        m_platform->script("GET", "/platforms/themes/active", demo::ScriptedReply(500, "{}"));
        fillCache();
        // Built without being shown: loading the theme does not depend on the window.
        m_screen = std::make_unique<SettingsScreen>(ui::ScreenContext { *m_state, *m_installation, nullptr });
        QSignalSpy loaded(m_screen.get(), &SettingsScreen::themeLoaded);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(m_screen->preview()->subject().mainColor, QStringLiteral("#123456"));
        QVERIFY(!m_screen->preview()->subject().logo.has_value());

        test::await(storage::clearCache());
        // Signing out and in again makes the same screen load its theme once more, now with an
        // empty cache.
        m_state->setAuth(std::nullopt);
        m_state->setAuth(records::AuthRecord { "token", "", m_platform->data().appId, m_platform->origin() });
        QVERIFY(loaded.wait(10000));
        QCOMPARE(m_screen->preview()->subject().mainColor, QStringLiteral("#3b82f6"));
    }

    // Failure: a console error and the reason under the button, which stays as it was. Success, with
    // the Downloads folder made where there was none: "Certificate Downloaded" and where it went.
    void certificateDownload()
    {
        open();
        auto *button = find<QPushButton>("downloadCertificate");
        QCOMPARE(button->text(), QStringLiteral("Download Certificate"));
        // A plain file takes the name of the Downloads folder, so the folder cannot be made and
        // saving must fail.
        QFile blocker(m_home->home() + QStringLiteral("/Downloads"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Announces the expected console error, which also makes it a requirement: the test fails
        // if the message does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to save certificate: ")));
        QTest::mouseClick(button, Qt::LeftButton);
        auto *error = find<QLabel>("certificateError");
        QTRY_VERIFY(error->isVisible());
        QVERIFY(error->text().startsWith(QStringLiteral("Failed to save certificate: ")));
        QCOMPARE(button->text(), QStringLiteral("Download Certificate"));
        QVERIFY(!find(QStringLiteral("certificateSavedTo"))->isVisible());

        // With the file out of the way the same button is used again, so this also shows that a
        // failed attempt can be repeated and that its error line goes away.
        QVERIFY(blocker.remove());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(button->text(), QStringLiteral("Certificate Downloaded"));
        QVERIFY(!error->isVisible());
        const QImage tick = button->icon().pixmap(16).toImage();
        bool green = false;
        for (int y = 0; y < tick.height(); ++y)
            for (int x = 0; x < tick.width(); ++x)
                green = green
                    || (tick.pixelColor(x, y).alpha() > 200 && tick.pixelColor(x, y) == ui::themeTokens().success);
        QVERIFY(green);
        const QString path = m_home->home() + QStringLiteral("/Downloads/lumbra-certificate.crt");
        auto *savedTo = find<QLabel>("certificateSavedTo");
        QVERIFY(savedTo->isVisible());
        QCOMPARE(savedTo->toolTip(), path);
        QVERIFY(savedTo->text().startsWith(QStringLiteral("Saved to: ")));
        // The text has to fit the label, so a long path may be shortened there; the tooltip
        // checked above holds the whole of it.
        QVERIFY(savedTo->fontMetrics().horizontalAdvance(savedTo->text()) <= savedTo->width());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // What is saved is, byte for byte, the certificate that the installation file names.
        QCOMPARE(file.readAll(), m_keys.certificatePem);
    }

    void wizardAndHelp()
    {
        // Has to exist before the click, so that xdg-open is recorded here and no browser is
        // started.
        test::StandIns standIns;
        // The wizard must be done first, or the last check would pass without the button doing
        // anything.
        test::await(m_state->completeOnboarding(false));
        open();
        QTest::mouseClick(find("helpDocumentation"), Qt::LeftButton);
        // The program is started as a separate process, so its call is awaited. It must get the
        // help address from the installation file as its one argument.
        QTRY_COMPARE(standIns.invocations(QStringLiteral("xdg-open")).size(), 1);
        QCOMPARE(
            standIns.invocations(QStringLiteral("xdg-open")).first(), QStringList { m_platform->origin() + "/help" });
        QTest::mouseClick(find("rerunWizard"), Qt::LeftButton);
        QVERIFY(!m_state->onboardingCompleted());
    }

    // Deleting empties the cache and signs out and restarts the wizard; the design, the printers and
    // the language stay as they were stored.
    void deleteAllLocalData()
    {
        storeEverything();
        const QByteArray settingsBefore = QJsonDocument(storedSettings()).toJson();
        const QJsonObject languageBefore = test::readObject(m_home->dataDir() + "/language.json");
        QVERIFY(test::readObject(m_home->dataDir() + "/auth.json").contains("auth"));
        open();
        // Set on the state while the screen is open: the box has to follow, and the click then
        // turns the preference off through the screen.
        m_state->setClearCacheOnLogout(true);
        QVERIFY(find<QCheckBox>("settingsClearCache")->isChecked());
        click(find("settingsClearCache"));
        QVERIFY(!m_state->clearCacheOnLogout());

        QTest::mouseClick(find("deleteAllData"), Qt::LeftButton);
        QVERIFY(dialog()->isVisible());
        QVERIFY(!dialog()->findChild<QLabel *>("deleteFailure")->isVisible());
        QSignalSpy accepted(dialog(), &QDialog::accepted);
        QTest::mouseClick(dialog()->findChild<QPushButton *>("deleteConfirm"), Qt::LeftButton);
        // The delete may be over by the time the click returns, or still running; both are
        // accepted. The spy was connected before the click for the first case.
        QVERIFY(accepted.size() == 1 || accepted.wait(10000));
        QVERIFY(!dialog()->isVisible());

        QVERIFY(!m_state->auth());
        QVERIFY(!m_state->onboardingCompleted());
        storage::waitForStoreWrites();
        QVERIFY(!test::readObject(m_home->dataDir() + "/auth.json").contains("auth"));
        QCOMPARE(
            test::readObject(m_home->dataDir() + "/onboarding.json").value("onboarding").toObject().value("completed"),
            QJsonValue(false));
        const QString appId = m_platform->data().appId;
        QVERIFY(test::await(storage::loadCachedEvents(appId)).isEmpty());
        // The participant was stored under event 7, so it is asked for by that id.
        QVERIFY(test::await(storage::loadCachedParticipants(QJsonValue(7))).isEmpty());
        QVERIFY(!test::await(storage::loadCachedTheme(appId)).has_value());
        QCOMPARE(QJsonDocument(storedSettings()).toJson(), settingsBefore);
        // X stays in the list although it is not connected, because deleting local data does not
        // tidy the printers.
        QCOMPARE(storedPrinterNames(), (QStringList { "A", "X" }));
        QCOMPARE(test::readObject(m_home->dataDir() + "/language.json"), languageBefore);
    }

    // While the cache is held by another connection the delete waits: nothing closes the dialog
    // and both buttons are off. Once the cache is free it finishes.
    void deleteRefusesToCloseWhileDeleting()
    {
        storeEverything();
        open();
        QSqlDatabase db = cacheConnection();
        QSqlQuery hold(db);
        // In SQLite an exclusive transaction keeps other connections from writing, so the
        // program's delete cannot get on until the ROLLBACK below. Nothing is changed within it.
        QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        QTest::mouseClick(find("deleteAllData"), Qt::LeftButton);
        auto *confirm = dialog()->findChild<QPushButton *>("deleteConfirm");
        auto *cancel = dialog()->findChild<QPushButton *>("deleteCancel");
        QSignalSpy finished(dialog(), &QDialog::finished);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(dialog()->isDeleting());
        QCOMPARE(confirm->text(), QStringLiteral("Deleting..."));
        QVERIFY(!confirm->isEnabled());
        QVERIFY(!cancel->isEnabled());
        // Gives the delete time to end wrongly; after 200 ms it must still be waiting.
        QTest::qWait(200);
        QVERIFY(dialog()->isDeleting());
        // Tries the ways out one after the other: the Escape key, reject(), close(), a click
        // beside the dialog and the disabled cancel button. Neither may hide the dialog or emit
        // finished.
        QTest::keyClick(dialog(), Qt::Key_Escape);
        dialog()->reject();
        QVERIFY(!dialog()->close());
        QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(2, 2)); // on the dimmed window
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(dialog()->isVisible());
        QCOMPARE(finished.size(), 0);
        // The user is still signed in, so signing out comes after the cache is emptied and not
        // before.
        QVERIFY(m_state->auth().has_value());

        // Frees the cache. The delete that was waiting goes on by itself, without a second click.
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(finished.wait(10000));
        QCOMPARE(dialog()->result(), int(QDialog::Accepted));
        QVERIFY(!m_state->auth());
        QVERIFY(test::await(storage::loadCachedEvents(m_platform->data().appId)).isEmpty());
    }

    // A delete that fails halfway shows why in the dialog, which stays open and usable; the session
    // and the wizard state are kept. Opening it again starts without the old failure.
    void deleteFailureShowsTheLine()
    {
        storeEverything();
        open();
        QSqlDatabase db = cacheConnection();
        QSqlQuery query(db);
        // The program expects a table called events. With the table renamed, its delete runs into
        // an SQL error partway.
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE events RENAME TO events_away")));

        QTest::mouseClick(find("deleteAllData"), Qt::LeftButton);
        auto *confirm = dialog()->findChild<QPushButton *>("deleteConfirm");
        auto *failure = dialog()->findChild<QLabel *>("deleteFailure");
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(!dialog()->isDeleting());
        QVERIFY(dialog()->isVisible());
        QVERIFY(failure->isVisible());
        // The line ends with SQLite's own message, so the user sees the actual reason.
        QCOMPARE(failure->text(), QStringLiteral("Could not delete local data: no such table: events"));
        QVERIFY(confirm->isEnabled());
        QCOMPARE(confirm->text(), QStringLiteral("Delete Data"));
        QVERIFY(!dialog()->isCloseRefused());
        // Signing out and restarting the wizard happen after the cache has been emptied, so a
        // failure there leaves both untouched.
        QVERIFY(m_state->auth().has_value());
        QVERIFY(m_state->onboardingCompleted());

        QTest::mouseClick(dialog()->findChild<QPushButton *>("deleteCancel"), Qt::LeftButton);
        QVERIFY(!dialog()->isVisible());
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE events_away RENAME TO events")));
        QTest::mouseClick(find("deleteAllData"), Qt::LeftButton);
        // Uses the label found at the first opening, so the dialog is kept and shown again;
        // opening it has to clear the old message.
        QVERIFY(!failure->isVisible());
    }

    // Printer records as a hand-edited file might hold them. They go into the file as they are,
    // without the merge over the defaults that setPrinter() does.
    void oddStoredSettings_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::newRow("zeros") << R"({"labelWidth": 0, "labelHeight": 0, "copies": 0, "labelType": "die-cut"})";
        QTest::newRow("nulls") << R"({"printerNames": null, "printerStrategy": null, "labelWidth": null,
            "labelHeight": null, "labelType": null, "copies": null, "blackAndWhite": null, "rotate": null})";
        QTest::newRow("negatives") << R"({"labelWidth": -62, "labelHeight": -100, "copies": -3, "rotate": true})";
        // 1e300 and 1e12 do not fit into an int and 2147483647 is the largest 32-bit one, so
        // converting, adding and scaling are all tried at their limits.
        QTest::newRow("huge") << R"({"labelWidth": 1e300, "labelHeight": 2147483647, "copies": 1e12,
            "labelType": "continuous", "rotate": true})";
        QTest::newRow("huge width, automatic length") << R"({"labelWidth": 2000000000, "labelHeight": null})";
        // Each field has a type other than the expected one, though some look usable, such as "62"
        // and 1.
        QTest::newRow("wrong types") << R"({"printerNames": "A", "printerStrategy": 4, "labelWidth": "62",
            "labelHeight": "100", "labelType": ["die-cut"], "copies": "two", "blackAndWhite": "yes", "rotate": 1})";
        QTest::newRow("odd names") << R"({"printerNames": ["A", 7, null, "", {"name": "B"}, "A"],
            "printerStrategy": "sideways", "labelType": "folded"})";
    }

    // A hand-edited file opens without a crash, shows what can be shown (a failed render in the
    // preview box), and a change rewrites it with the fields this program does not know.
    void oddStoredSettings()
    {
        QFETCH(QString, printer);
        QJsonObject printerObject = QJsonDocument::fromJson(printer.toUtf8()).object();
        // A typing slip in a row would parse to an empty object, and the test would then pass
        // without trying the odd values.
        QVERIFY(!printerObject.isEmpty());
        printerObject.insert("vendorTray", "upper");
        // The outer record is odd as well: a number as template, null as config, an array as date
        // format. futureField here and vendorTray in the printer are the unknown fields that have
        // to survive.
        const QJsonObject record { { "templateId", 5 }, { "config", QJsonValue::Null }, { "dateFormat", QJsonArray {} },
            { "printer", printerObject }, { "futureField", QJsonObject { { "x", 1 } } } };
        test::writeFile(m_home->dataDir() + QStringLiteral("/badge-settings.json"),
            QJsonDocument(QJsonObject { { "badgeSettings", record } }).toJson());
        test::await(m_state->loadBadgeSettingsFromDisk());
        open();
        // open() has waited for a render to end, so the box must now show its outcome, a page or a
        // failure, and no longer the placeholder.
        QVERIFY(m_screen->preview()->showing() != ui::BadgePreview::Showing::Placeholder);
        // Painting the whole screen into a picture runs every visible widget's drawing code with
        // these values.
        QVERIFY(!m_screen->grab().isNull());
        QVERIFY(!find<QLabel>("labelSummary")->text().isEmpty());

        // One change made by the user, which rewrites the file. Unknown fields must come through
        // at both levels, and the change itself must be in it.
        act(QStringLiteral("click:blackAndWhite"));
        const QJsonObject stored = storedSettings();
        QCOMPARE(stored.value("futureField"), QJsonValue(QJsonObject { { "x", 1 } }));
        QCOMPARE(stored.value("printer").toObject().value("vendorTray"), QJsonValue("upper"));
        QCOMPARE(stored.value("printer").toObject().value("blackAndWhite"), QJsonValue(true));
    }
};

// Makes the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
