// The participants screen by keyboard and screen reader, against the demo platform and the QZ Tray
// stand-in: what each row says, its print action, the keys, the named buttons, the preview's
// placeholder, a search without matches, the scan button's sign, room for notices, the header in a
// small window and the cache fallback without a theme. Object names: participantsList,
// participantsSearch, participantsNoMatches, previewPanel, badgePreview, panelPrint,
// scanToPrintButton, participantsHeaderActions, moreActionsButton, moreActionsMenu.
#include "demo-platform/demoplatform.h"
#include "native/paths.h"
#include "participantsfixture.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "support/async.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/printtexts.h"
#include "ui/preview/badgepreview.h"
#include "ui/style/theme.h"
#include "ui/widgets/accessiblelistview.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/overflowrow.h"
#include "ui/widgets/toasts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace lumbra;
using lumbra::ui::ParticipantsScreen;

namespace {

void rawExec(const QString &sql)
{
    // The connection has a name of its own, so opening and removing it leaves the default
    // connection and others alone.
    const QString name = QStringLiteral("breaker");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(paths::appConfigDir()).filePath(QStringLiteral("lumbra.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(sql), qPrintable(sql));
        db.close();
    }
    // Qt wants the connection's database and query objects gone before it is removed. The inner
    // block ends their lives; without it they would still refer to the connection at this point.
    QSqlDatabase::removeDatabase(name);
}

// A missing interface becomes a readable text, so a comparison fails with a message instead of
// crashing on null.
QString spoken(QAccessibleInterface *face, QAccessible::Text text)
{
    return face ? face->text(text) : QStringLiteral("<no interface>");
}

} // namespace

// The station is started once and shared by the tests; each test makes its own screen. init() puts
// language, online state, scan-to-print, scripts and notices back, but not the jobs and prints of
// earlier tests. Tests that print therefore count from the number of jobs they find, or look for
// rows without a mark.
class TestParticipantsAccess : public QObject, test::ParticipantsFixture {
    Q_OBJECT

    std::unique_ptr<ParticipantsScreen> openScreen(QSize size = QSize(1280, 960))
    {
        // The shared window is resized as well, so a size set by an earlier test does not carry
        // over. It is activated because several tests send keys and check the focus. The caller
        // owns the screen, which goes at the end of its scope.
        m_window->resize(size);
        auto screen = makeScreen(demoEvent(), size);
        screen->show();
        m_window->activateWindow();
        test::waitForList(*screen);
        return screen;
    }

    static ui::AccessibleListView *list(const ParticipantsScreen &screen)
    {
        return screen.findChild<ui::AccessibleListView *>("participantsList");
    }

    // The count is a total, not a number of new jobs: callers read the size before they print and
    // pass that plus what they expect. After 10 seconds without enough jobs the result is false.
    bool waitForJobs(qsizetype count) const
    {
        return QTest::qWaitFor([&] { return m_qz->acceptedJobs().size() >= count; }, 10000);
    }

    // The first row whose entry satisfies `pick`, or -1.
    template<typename Pick> static int rowWhere(const ParticipantsScreen &screen, Pick pick)
    {
        for (int row = 0; row < screen.model().rowCount(); ++row)
            if (pick(screen.model().entryAt(row)))
                return row;
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startStation(40));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // No screen reader is attached in a test, so accessibility has to be switched on by hand.
        QAccessible::setActive(true);
    }

    void cleanupTestCase() { stopStation(); }

    // Runs before each test instead of cleaning up at the end of one, so a test that fails halfway
    // does not hand its language, scripts or notices to the next.
    void init()
    {
        m_platform->clearScripts();
        m_state->setLanguage(QStringLiteral("en"));
        m_state->setIsOnline(true);
        m_state->setScanToPrint(false);
        for (const int id : m_toasts->shownIds())
            m_toasts->dismiss(id);
    }

    // Every row is a list item named by the badge's name and described by its second line, its
    // ticket chip and its prints; a print shows up in the description.
    void everyRowSpeaksItsNameAndDescription()
    {
        const auto screen = openScreen();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list(*screen));
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::List);
        const int rows = screen->model().rowCount();
        QVERIFY(rows > 10);
        // The children follow the model, not the part in view: rows scrolled out of sight count
        // too.
        QCOMPARE(face->childCount(), rows);
        // The two flags keep the loop from passing without meeting its cases: at the end the data
        // must have held a ticket of someone else and an entry with both position and company.
        bool sawTicketOfSomeoneElse = false;
        bool sawPositionAndCompany = false;
        for (int row = 0; row < rows; ++row) {
            const ui::BadgeEntry &entry = screen->model().entryAt(row);
            QAccessibleInterface *item = face->child(row);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::ListItem);
            // Checks the way back as well: the interface handed out for a row must be recognised
            // as that same row.
            QCOMPARE(face->indexOfChild(item), row);
            QCOMPARE(spoken(item, QAccessible::Name), entry.displayName);
            // Builds the expected description from the record. Position "Speaker", company "Demo"
            // and ticket 2 of 3 give "Speaker • Demo, Ticket 2/3". No part for prints is added, so
            // the loop counts on no row having been printed yet; Qt Test runs tests in the order
            // of declaration, and this one comes first.
            QStringList parts;
            if (entry.personalization) {
                parts.append(QStringLiteral("Ticket of ") + ui::isolated(records::fullName(entry.participant)));
                sawTicketOfSomeoneElse = true;
            } else {
                const QString position = records::participantPosition(entry.participant);
                const QString company = records::companyName(entry.participant);
                if (!position.isEmpty() && !company.isEmpty()) {
                    parts.append(position + QStringLiteral(" • ") + company);
                    sawPositionAndCompany = true;
                } else if (!position.isEmpty() || !company.isEmpty()) {
                    // One of the two is empty here, so joining them gives the other one without a
                    // bullet.
                    parts.append(position + company);
                }
            }
            // A single ticket gets no number; the description then has one part, or is empty when
            // position and company are missing too.
            if (entry.ticketCount > 1)
                parts.append(QStringLiteral("Ticket %1/%2").arg(entry.ticketIndex).arg(entry.ticketCount));
            QCOMPARE(spoken(item, QAccessible::Description), parts.join(QStringLiteral(", ")));
        }
        QVERIFY(sawTicketOfSomeoneElse);
        QVERIFY(sawPositionAndCompany);

        // A badge of several tickets, printed: "…, Ticket i/n, printed 09:31".
        const int row = rowWhere(*screen,
            [&](const ui::BadgeEntry &entry) { return entry.ticketCount > 1 && !screen->model().markOf(entry); });
        QVERIFY(row >= 0);
        // Kept as the beginning of the text expected after the print, so the print may add its
        // part and change nothing else.
        const QString before = spoken(face->child(row), QAccessible::Description);
        const qsizetype jobs = m_qz->acceptedJobs().size();
        face->child(row)->actionInterface()->doAction(QStringLiteral("Print badge"));
        QVERIFY(waitForJobs(jobs + 1));
        QTRY_VERIFY(screen->model().markAt(row) && screen->model().markAt(row)->printed());
        // Taken from the mark, not from the clock, which may have moved on to the next minute
        // since the print.
        const qint64 printedAt = screen->model().markAt(row)->lastSuccess()->timeMs;
        QCOMPARE(spoken(face->child(row), QAccessible::Description),
            before + QStringLiteral(", printed ") + ui::printTimeText(printedAt, QDateTime::currentDateTime()));
    }

    // A screen reader prints a row through its action without choosing it, as a mouse does with
    // the row's button; the default action opens it.
    void rowActionsPrintAndOpen()
    {
        const auto screen = openScreen();
        auto *view = list(*screen);
        // Row 3 is used by number throughout: the action goes to the third child, and the key
        // chosen at the end is compared with the model's entry 3.
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(view)->child(3);
        QAccessibleActionInterface *actions = item->actionInterface();
        QVERIFY(actions);
        // The lists are compared item by item, so the order counts too: press and focus come
        // before the row's own print action.
        QCOMPARE(actions->actionNames(),
            QStringList({ QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction(),
                "Print badge" }));
        QCOMPARE(actions->localizedActionName("Print badge"), QStringLiteral("Print badge"));
        m_state->setLanguage(QStringLiteral("de"));
        // Only the localized name follows the language. The name passed to doAction() stays "Print
        // badge", so code that triggers the action does not depend on the language.
        QCOMPARE(actions->localizedActionName("Print badge"), QStringLiteral("Badge drucken"));
        m_state->setLanguage(QStringLiteral("en"));

        // Read before the action, to show afterwards that printing has left the current row where
        // it was.
        const int current = view->currentIndex().row();
        const qsizetype jobs = m_qz->acceptedJobs().size();
        actions->doAction(QStringLiteral("Print badge"));
        QVERIFY(waitForJobs(jobs + 1));
        // Checked once the job has arrived: by then a print that also chose the row would have set
        // the key and opened the panel.
        QVERIFY(!screen->selectedKey());
        QCOMPARE(view->currentIndex().row(), current);
        QVERIFY(!screen->findChild<QWidget *>("previewPanel")->isVisible());

        // The same row through its default action, for contrast: this one sets the chosen key and
        // shows the panel.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(screen->selectedKey());
        QVERIFY(ui::sameId(*screen->selectedKey(), screen->model().entryAt(3).key));
        QVERIFY(screen->findChild<QWidget *>("previewPanel")->isVisible());
    }

    // Down moves the current row, Return opens it, the panel follows Up and Down, Ctrl+P prints
    // the chosen entry, Escape closes the panel and leaves the focus on the list; with the panel
    // closed Ctrl+P prints the current row.
    void keysMoveOpenPrintAndClose()
    {
        const auto screen = openScreen();
        auto *view = list(*screen);
        auto *panel = screen->findChild<QWidget *>("previewPanel");
        // Four rows in a row not printed before, so that no print asks first.
        const auto unprinted = [&](int from) {
            // The caller makes sure that from + 4 is below the row count, so the four lookups stay
            // inside the model.
            for (int row = from; row < from + 4; ++row)
                if (screen->model().markAt(row))
                    return false;
            return true;
        };
        // Looks for the first run of four rows without a mark. With marks on rows 0 and 3, the
        // starts 0 to 3 each meet a marked row, and the search stops at 4 with rows 4 to 7.
        int start = 0;
        while (start + 4 < screen->model().rowCount() && !unprinted(start))
            ++start;
        // Ends the test here if the search ran out of rows, since the steps below use rows up to
        // start + 3.
        QVERIFY(start + 4 < screen->model().rowCount());
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        view->setCurrentIndex(view->model()->index(start, 0));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), start + 1);
        // As long as the panel is closed, moving the current row chooses nothing.
        QVERIFY(!panel->isVisible());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view);
        // The accessible focus has to move with the current row, or a screen reader would go on
        // announcing the previous one.
        QCOMPARE(face->focusChild(), face->child(start + 1));
        QVERIFY(face->child(start + 1)->state().focused);

        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(panel->isVisible());
        QVERIFY(ui::sameId(*screen->selectedKey(), screen->model().entryAt(start + 1).key));
        // With the panel open the chosen entry follows the current row, so no further Return is
        // needed.
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(ui::sameId(*screen->selectedKey(), screen->model().entryAt(start + 2).key));
        QTest::keyClick(view, Qt::Key_Up);
        // A copy, not a reference, since it is still used to look up the mark after the print has
        // changed the model's data.
        const ui::BadgeEntry chosen = screen->model().entryAt(start + 1);
        QVERIFY(ui::sameId(*screen->selectedKey(), chosen.key));

        const qsizetype jobs = m_qz->acceptedJobs().size();
        QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(waitForJobs(jobs + 1));
        QTRY_VERIFY(screen->model().markOf(chosen) && screen->model().markOf(chosen)->printed());

        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QVERIFY(!screen->selectedKey());
        // The focus must still be on the list, because the Down keys that follow are meant to move
        // its current row.
        QVERIFY(view->hasFocus());

        // Two steps from start + 1 lead to start + 3, the last of the four rows found above. Row
        // start + 1 has just been printed and is left alone, as printing it again could bring up a
        // question.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        const ui::BadgeEntry next = screen->model().entryAt(view->currentIndex().row());
        QCOMPARE(view->currentIndex().row(), start + 3);
        QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
        // The starting value is still the one from before the first print, so the second job makes
        // it two more.
        QVERIFY(waitForJobs(jobs + 2));
        QTRY_VERIFY(screen->model().markOf(next) && screen->model().markOf(next)->printed());
        // Printing the current row must not open the panel.
        QVERIFY(!panel->isVisible());
        QCOMPARE(screen->findChild<QPushButton *>("panelPrint")->toolTip(), QStringLiteral("Print (Ctrl+P)"));
    }

    // Every button a screen reader finds on the screen has a name, the search field's signs too.
    void everyButtonHasAName()
    {
        const auto screen = openScreen();
        // A letter puts the search in use, the state in which its clear button matters.
        QTest::keyClicks(screen->findChild<QLineEdit *>("participantsSearch"), "a");
        // Searches all levels and takes hidden buttons too, so a button needs a name even while it
        // is not shown.
        QList<QAbstractButton *> buttons = screen->findChildren<QAbstractButton *>();
        // A lower limit, so the loop cannot pass by finding next to nothing to check.
        QVERIFY(buttons.size() >= 8);
        int inSearch = 0;
        for (QAbstractButton *button : buttons) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            QVERIFY(face);
            QVERIFY2(!face->text(QAccessible::Name).trimmed().isEmpty(),
                qPrintable(button->metaObject()->className() + QStringLiteral(" ") + button->objectName()));
            // Signs inside the field are its direct children, which tells them from the other
            // buttons of the screen.
            if (button->parentWidget()->objectName() == QStringLiteral("participantsSearch"))
                ++inSearch;
        }
        QVERIFY(inSearch >= 2); // the search sign and the clear button
        QStringList names;
        for (QAbstractButton *button : buttons)
            if (button->parentWidget()->objectName() == QStringLiteral("participantsSearch"))
                names.append(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));
        QVERIFY2(names.contains(QStringLiteral("Clear search")), qPrintable(names.join(", ")));
    }

    // Each newly chosen entry starts from the pulsing placeholder until its own badge is drawn,
    // the first one too; the same entry again shows its page at once.
    void previewStartsFromThePlaceholder()
    {
        const auto screen = openScreen();
        auto *view = list(*screen);
        auto *preview = screen->findChild<ui::BadgePreview *>("badgePreview");
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view);
        // Waits for the starting page to be drawn, so that its late arrival is not taken for the
        // first entry's badge.
        QTRY_COMPARE(preview->showing(), ui::BadgePreview::Showing::Page); // the empty badge before any choice
        face->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Checked without waiting: the placeholder has to be in place when the action returns,
        // before the event loop can deliver a drawn badge.
        QCOMPARE(preview->showing(), ui::BadgePreview::Showing::Placeholder);
        // Early enough at this point, as the check above has just shown that the page is still to
        // come.
        QSignalSpy updated(preview, &ui::BadgePreview::updated);
        QVERIFY(updated.wait(10000));
        QCOMPARE(preview->showing(), ui::BadgePreview::Showing::Page);

        QTest::keyClick(view, Qt::Key_Escape);
        face->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The first entry's page must not linger while the second one is drawn, so the placeholder
        // is expected here as well.
        QCOMPARE(preview->showing(), ui::BadgePreview::Showing::Placeholder);
        QVERIFY(updated.wait(10000));
        QCOMPARE(preview->showing(), ui::BadgePreview::Showing::Page);

        QTest::keyClick(view, Qt::Key_Escape);
        face->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Row 1 was the last one drawn, and closing the panel in between must not throw its page
        // away. There is no wait, so going through the placeholder again would fail the test.
        QCOMPARE(preview->showing(), ui::BadgePreview::Showing::Page);
    }

    // A search that finds nothing says so over the list, and the line goes with the search.
    void searchWithoutMatchesSaysSo()
    {
        const auto screen = openScreen();
        auto *search = screen->findChild<QLineEdit *>("participantsSearch");
        auto *sign = screen->findChild<QLabel *>("participantsNoMatches");
        QVERIFY(sign);
        QVERIFY(!sign->isVisible());
        QTest::keyClicks(search, "xyzzy");
        // Read right after the last key, without a wait: the list is filtered as the text changes.
        QCOMPARE(screen->model().rowCount(), 0);
        QVERIFY(sign->isVisible());
        QCOMPARE(sign->text(), QStringLiteral("No participants match '%1'").arg(ui::isolated("xyzzy")));
        m_state->setLanguage(QStringLiteral("de"));
        // The line is translated while it is showing, with no new search to cause it.
        QCOMPARE(sign->text(), QStringLiteral("Keine Teilnehmer passen zu „%1“").arg(ui::isolated("xyzzy")));
        m_state->setLanguage(QStringLiteral("en"));
        search->clear();
        QVERIFY(screen->model().rowCount() > 0);
        QVERIFY(!sign->isVisible());
        // Whitespace alone is no search.
        QTest::keyClicks(search, "   ");
        QVERIFY(!sign->isVisible());
    }

    // The scan button's sign pulses while scan-to-print is on and listening.
    void scanButtonSignPulsesWhileOn()
    {
        const auto screen = openScreen();
        auto *button = screen->findChild<QPushButton *>("scanToPrintButton");
        QVERIFY(!ui::isButtonPulsing(button));
        m_state->setScanToPrint(true);
        QVERIFY(ui::isButtonPulsing(button));
        // The pulse is also judged by what is seen: the icon drawn at the same size must come to
        // differ from this first picture.
        const QImage first = button->icon().pixmap(16).toImage();
        QTRY_VERIFY(button->icon().pixmap(16).toImage() != first);
        // Being offline stops the pulse although scan-to-print is still switched on.
        m_state->setIsOnline(false);
        QVERIFY(!ui::isButtonPulsing(button));
        // Online comes back before the switch goes off, so the last check depends on the switch
        // alone.
        m_state->setIsOnline(true);
        m_state->setScanToPrint(false);
        QVERIFY(!ui::isButtonPulsing(button));
    }

    // Notices over the list's bottom edge: the list makes room, so the last row's print button can
    // be scrolled clear of them; the room goes with the notices.
    void noticesNeverCoverTheLastPrintButton()
    {
        const auto screen = openScreen(QSize(1280, 600));
        auto *view = list(*screen);
        // Scrolled to the end before the notices come and not moved again, so a list standing at
        // its end has to stay there when the room is added below the last row.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        for (int i = 0; i < 3; ++i)
            m_toasts->show(ui::ToastKind::Info, QStringLiteral("Notice %1").arg(i), 0);
        QTRY_VERIFY(view->bottomRoom() > 0);
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        const QRect button = ui::ParticipantRowDelegate::printButtonRect(view->visualRect(last));
        // The button's place is known in the viewport and the notices' place in their own widget,
        // so both are turned into screen coordinates before they are compared.
        const QRect global(view->viewport()->mapToGlobal(button.topLeft()), button.size());
        const QRect notices(m_toasts->mapToGlobal(QPoint(0, 0)), m_toasts->size());
        QVERIFY2(!global.intersects(notices),
            qPrintable(QStringLiteral("%1 %2 %3 %4 under %5 %6 %7 %8")
                           .arg(global.x())
                           .arg(global.y())
                           .arg(global.width())
                           .arg(global.height())
                           .arg(notices.x())
                           .arg(notices.y())
                           .arg(notices.width())
                           .arg(notices.height())));
        // bottom() is the last pixel inside the rectangle, so it must be less than the height: in
        // a viewport 500 high, a row ending at 499 just fits.
        QVERIFY2(view->visualRect(last).bottom() < view->viewport()->height(),
            qPrintable(QStringLiteral("row %1..%2, viewport %3, room %4")
                           .arg(view->visualRect(last).top())
                           .arg(view->visualRect(last).bottom())
                           .arg(view->viewport()->height())
                           .arg(view->bottomRoom())));
        for (const int id : m_toasts->shownIds())
            m_toasts->dismiss(id);
        // The room is given back once the notices are gone, so no gap stays below the last row.
        QTRY_COMPARE(view->bottomRoom(), 0);
    }

    // At 800 × 600, in both languages, the header's buttons are either in the window or in the
    // "More actions" menu, which runs them.
    void smallWindowHeaderKeepsEveryAction_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }

    void smallWindowHeaderKeepsEveryAction()
    {
        QFETCH(QString, language);
        m_state->setLanguage(language);
        // Set before the screen opens, together with the offline state below, so the header is
        // crowded from its first layout.
        m_state->setScanToPrint(true);
        m_state->setIsOnline(false); // the offline sign takes room too
        const auto screen = openScreen(QSize(800, 600));
        auto *row = screen->findChild<ui::OverflowRow *>("participantsHeaderActions");
        QVERIFY(row);
        // Waits for the header to move buttons out of the row; checked earlier, the loop below
        // could see an unfinished layout.
        QTRY_VERIFY(!row->overflowed().isEmpty());
        const QRect window = screen->rect();
        for (const char *name : { "historyButton", "participantsSettingsButton", "manualBadgeButton",
                 "scanToPrintButton", "moreActionsButton" }) {
            auto *button = screen->findChild<QAbstractButton *>(name);
            QVERIFY2(button, name);
            // A hidden button is accepted only if it is listed as overflowed; one that is neither
            // in the window nor in the menu fails the test.
            if (!button->isVisible()) {
                QVERIFY2(row->overflowed().contains(button), name);
                continue;
            }
            // A button's own position is relative to its parent, so it is mapped to the screen
            // before it is compared with the screen's area.
            const QRect at(button->mapTo(screen.get(), QPoint(0, 0)), button->size());
            QVERIFY2(window.contains(at), name);
        }
        auto *settings = screen->findChild<QPushButton *>("participantsSettingsButton");
        // The rest of the test runs this button's action from the menu, so it has to be one of
        // those moved there.
        QVERIFY(row->overflowed().contains(settings));
        QSignalSpy settingsRequested(screen.get(), &ParticipantsScreen::settingsRequested);
        auto *more = row->moreButton();
        QTest::mouseClick(more, Qt::LeftButton);
        auto *menu = row->findChild<QMenu *>("moreActionsMenu");
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        QAction *settingsAction = nullptr;
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
            // Found by the button's own text, which works in either language without a table of
            // translations.
            if (action->text() == settings->text())
                settingsAction = action;
        }
        // One menu entry for each button moved out, none missing and none twice.
        QCOMPARE(texts.size(), row->overflowed().size());
        QVERIFY2(settingsAction, qPrintable(texts.join(", ")));
        menu->hide();
        settingsAction->trigger();
        // Triggering the menu entry has to reach the screen's signal as the button would, and
        // exactly once.
        QCOMPARE(settingsRequested.size(), 1);

        // A wide window has room for everything again in English; the longer German texts leave the
        // first buttons (History, Print all) in the menu even then.
        m_state->setIsOnline(true);
        m_state->setScanToPrint(false);
        screen->resize(1280, 960);
        if (QTest::currentDataTag() == QLatin1String("en")) {
            QTRY_VERIFY(row->overflowed().isEmpty());
            QVERIFY(settings->isVisible());
            QVERIFY(!more->isVisible());
        } else {
            QTRY_VERIFY(row->overflowed().size() <= 2);
            QVERIFY(more->isVisible());
        }
    }

    // Offline with a cached list whose theme cannot be read: the cached list is shown, with the
    // offline notice.
    void cachedListWithoutAReadableTheme()
    {
        QStringList cachedNames;
        {
            // The inner block destroys this screen, so the names shown later cannot be left over
            // from it and have to come from the cache.
            const auto screen = openScreen(); // fills the cache
            for (const ui::BadgeEntry &entry : screen->model().entries())
                cachedNames.append(entry.displayName);
        }
        QVERIFY(!cachedNames.isEmpty());
        // These replies stay in force until clearScripts() runs in init(). Both the event's data
        // and the theme fail, so neither can be refreshed from the platform.
        m_platform->script("GET", "/events/*", demo::ScriptedReply(503, "{}"));
        m_platform->script("GET", "/platforms/themes/active", demo::ScriptedReply(503, "{}"));
        // Renaming makes reads of the table fail while its contents are kept, so the theme can be
        // restored afterwards.
        rawExec(QStringLiteral("ALTER TABLE platform_theme RENAME TO platform_theme_away"));
        // A failing check returns from the function early; the guard renames the table back in
        // that case too, since the database is shared with whatever runs next.
        const auto restore
            = qScopeGuard([] { rawExec(QStringLiteral("ALTER TABLE platform_theme_away RENAME TO platform_theme")); });
        const auto screen = openScreen();
        QStringList shown;
        for (const ui::BadgeEntry &entry : screen->model().entries())
            shown.append(entry.displayName);
        // Compares the names in their order, so a cached list that came back sorted differently
        // would fail as well.
        QCOMPARE(shown, cachedNames);
        // The online flag is not switched off in this test; the notice follows from the requests
        // that failed.
        QCOMPARE(screen->notice(), QStringLiteral("Offline - showing cached data"));
        QVERIFY(screen->model().rowCount() > 0);
    }
};

// Written out in place of QTEST_MAIN: the theme is applied before the tests, the test object is
// wrapped in Guarded, and pending work is drained afterwards, while the application object still
// exists. The result is stored first, so draining does not change what is returned.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    lumbra::ui::applyTheme(app);
    lumbra::test::Guarded<TestParticipantsAccess> test;
    const int status = QTest::qExec(&test, argc, argv);
    lumbra::test::drainPendingWork();
    return status;
}
#include "tst_participantsaccess.moc"
