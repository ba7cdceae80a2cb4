/*
 * Tests the language selector together with the AppState it shows and changes. Each test gets a
 * fresh temporary home and a state on top of it, and the language travels both ways: a click or
 * wheel turn in the selector sets it in the state, and a change in the state updates selector,
 * bound texts and Qt's own texts. Signals arrive at once and are compared directly, while the
 * write to language.json lands later and is polled for. The state must therefore outlive the
 * widgets, and the home must outlive the last write.
 */
#include "storage/appstate.h"
#include "support/temphome.h"
#include "support/wheel.h"
#include "ui/i18n.h"
#include "ui/widgets/languageselector.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using lumbra::storage::AppState;
using lumbra::ui::LanguageSelector;

namespace {

// Reads the file itself, so a test sees what was really written and not what the state holds in
// memory. A file that is absent or not yet valid JSON gives an empty text instead of a failure,
// which lets QTRY_COMPARE call this until the write has landed.
QString storedLanguage(const QString &dataDir)
{
    QFile file(dataDir + QStringLiteral("/language.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("language")).toString();
}

// Picks an entry as a user would, with a click in the open popup, so the selector's window must
// already be exposed. An unknown label gives row -1 and fails the QVERIFY. That leaves only this
// helper; the calling test is marked as failed but runs on.
void choose(LanguageSelector &selector, const QString &label)
{
    selector.showPopup();
    QAbstractItemView *view = selector.view();
    const QModelIndex index = view->model()->index(selector.findText(label), 0);
    QVERIFY(index.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace

class TestLanguageSelector : public QObject {
    Q_OBJECT

    std::unique_ptr<lumbra::test::TempHome> m_home;
    // Built after the home and destroyed before it, because its language file lies in the home's
    // data directory.
    std::unique_ptr<AppState> m_state;
    // Records every language change of a test from init on. Cleanup uses it to tell whether there
    // is a store write to wait for.
    std::unique_ptr<QSignalSpy> m_changes;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<lumbra::test::TempHome>();
        m_state = std::make_unique<AppState>();
        m_changes = std::make_unique<QSignalSpy>(m_state.get(), &AppState::languageChanged);
    }

    void cleanup()
    {
        // The store writes run on their own: let the last one land before the temporary home goes away.
        if (!m_changes->isEmpty())
            QTRY_COMPARE(storedLanguage(m_home->dataDir()), m_state->language());
        // The spy goes before the state it listens to, and the state before the directory it
        // writes to.
        m_changes.reset();
        m_state.reset();
        m_home.reset();
    }

    void offersTheLanguagesAndShowsTheCurrentOne()
    {
        // The item data holds the codes that the state stores, the item text the name in the
        // language itself. English is current because the new home has no stored choice.
        LanguageSelector selector(*m_state);
        QCOMPARE(selector.count(), 2);
        QCOMPARE(selector.itemText(0), QStringLiteral("English"));
        QCOMPARE(selector.itemData(0).toString(), QStringLiteral("en"));
        QCOMPARE(selector.itemText(1), QStringLiteral("Deutsch"));
        QCOMPARE(selector.itemData(1).toString(), QStringLiteral("de"));
        QCOMPARE(selector.currentText(), QStringLiteral("English"));
    }

    void choosingDeutschSetsTheLanguage()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *selector = new LanguageSelector(*m_state, false, &window);
        layout->addWidget(selector);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Exactly one signal is expected per choice. The selector also listens to the state, so
        // setting the language again in response would show up here as a second one.
        QSignalSpy changes(m_state.get(), &AppState::languageChanged);
        choose(*selector, QStringLiteral("Deutsch"));
        QTRY_COMPARE(m_state->language(), QStringLiteral("de"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(selector->currentText(), QStringLiteral("Deutsch"));
        QTRY_COMPARE(storedLanguage(m_home->dataDir()), QStringLiteral("de"));

        // Going back proves that English is written out as well, and not just left to be the
        // default when nothing is stored.
        choose(*selector, QStringLiteral("English"));
        QTRY_COMPARE(m_state->language(), QStringLiteral("en"));
        QTRY_COMPARE(storedLanguage(m_home->dataDir()), QStringLiteral("en"));
    }

    // On the login and events screens as in the settings: the wheel over the selector scrolls what
    // is under it and changes the language only while the selector has the keyboard focus.
    void wheelTurnsItOnlyWithFocus()
    {
        QScrollArea page;
        page.resize(300, 200);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *selector = new LanguageSelector(*m_state, true, content);
        layout->addWidget(selector);
        // Makes the content much taller than the 200 pixel page, so that there is something to
        // scroll.
        layout->addSpacing(2000);
        page.setWidget(content);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Takes the focus away from the selector, which might otherwise have received it when the
        // page was shown.
        page.setFocus();

        lumbra::test::wheel(selector, -1);
        QVERIFY(page.verticalScrollBar()->value() > 0);
        QCOMPARE(m_state->language(), QStringLiteral("en"));
        QVERIFY(m_changes->isEmpty());
        // The wheel must not bring the focus along either, or the next turn would change the
        // language.
        QVERIFY(!selector->hasFocus());

        // Back to the top, so that the final check can tell whether the focused selector kept the
        // wheel turn to itself. One step down then moves from English to Deutsch.
        page.verticalScrollBar()->setValue(0);
        selector->setFocus();
        lumbra::test::wheel(selector, -1);
        QCOMPARE(m_state->language(), QStringLiteral("de"));
        QCOMPARE(page.verticalScrollBar()->value(), 0);
    }

    void followsLanguageSetElsewhere()
    {
        LanguageSelector selector(*m_state, true);
        QSignalSpy stores(m_state.get(), &AppState::languageChanged);
        m_state->setLanguage(QStringLiteral("de"));
        QCOMPARE(selector.currentText(), QStringLiteral("Deutsch"));
        QCOMPARE(selector.accessibleName(), QStringLiteral("Sprache"));
        m_state->setLanguage(QStringLiteral("en"));
        QCOMPARE(selector.currentText(), QStringLiteral("English"));
        QCOMPARE(selector.accessibleName(), QStringLiteral("Language"));
        // Following the state must not set it again.
        QCOMPARE(stores.size(), 2);

        // A stored code without a dictionary: no option is shown and texts are English.
        m_state->setLanguage(QStringLiteral("fr"));
        // The selector must show nothing and leave the state alone. Falling back to its first
        // entry could overwrite the stored "fr" with "en".
        QCOMPARE(selector.currentIndex(), -1);
        QCOMPARE(m_state->language(), QStringLiteral("fr"));
        QCOMPARE(lumbra::ui::Translator(*m_state)(QStringLiteral("events.loadMore")), QStringLiteral("Load more"));
    }

    // Qt's own texts (a field's context menu) are German while German is chosen, English again after.
    void qtTextsFollowTheLanguage()
    {
        // Ends with this test, before cleanup destroys the state.
        QObject context;
        lumbra::ui::followLanguageWithQtTexts(*m_state, &context);
        // Looks the text up again on each call, as a kept string would not change with the
        // language. Without a matching translation Qt returns the source text, so "&Undo" also
        // means that no German translation is in effect, as for "fr" below.
        const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
        QCOMPARE(undo(), QStringLiteral("&Undo"));
        m_state->setLanguage(QStringLiteral("de"));
        QCOMPARE(undo(), QStringLiteral("&Rückgängig"));
        m_state->setLanguage(QStringLiteral("en"));
        QCOMPARE(undo(), QStringLiteral("&Undo"));
        // A second switch to German shows that the translation can be put back after it was taken
        // out.
        m_state->setLanguage(QStringLiteral("de"));
        QCOMPARE(undo(), QStringLiteral("&Rückgängig"));
        m_state->setLanguage(QStringLiteral("fr"));
        QCOMPARE(undo(), QStringLiteral("&Undo"));
    }

    void boundTranslatorRetranslatesAtOnce()
    {
        QLabel label;
        const lumbra::ui::Translator t(*m_state);
        // The function runs once when bound, which fills the label before any change, and again on
        // each change of language. It holds label and translator by reference, so both have to
        // live as long as changes can arrive.
        t.bind(&label, [&] { label.setText(t(QStringLiteral("events.count"), { { "count", 25 }, { "total", 30 } })); });
        QCOMPARE(label.text(), QStringLiteral("25 of 30 events"));
        m_state->setLanguage(QStringLiteral("de"));
        QCOMPARE(label.text(), QStringLiteral("25 von 30 Events"));
        QCOMPARE(t.language(), QStringLiteral("de"));
    }

    void compactFitsItsContentFullFillsTheWidth()
    {
        QWidget window;
        window.resize(640, 200);
        auto *layout = new QVBoxLayout(&window);
        auto *header = new QHBoxLayout;
        auto *compact = new LanguageSelector(*m_state, true, &window);
        // The title's stretch factor takes up the spare width of the row, which leaves the compact
        // selector at its size hint.
        header->addWidget(new QLabel(QStringLiteral("My Events"), &window), 1);
        header->addWidget(compact);
        layout->addLayout(header);
        auto *full = new LanguageSelector(*m_state, false, &window);
        layout->addWidget(full);
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(compact->width(), compact->sizeHint().width());
        QVERIFY(compact->width() < 200);
        QVERIFY(compact->font().pointSizeF() < full->font().pointSizeF());
        const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
        // The full selector sits directly in the vertical layout and so gets the window's width
        // less the left and right margins.
        QCOMPARE(full->width(), window.width() - margins);

        m_state->setLanguage(QStringLiteral("de"));
        // Saving an image does not create directories, so the path is made first.
        // LUMBRA_BINARY_DIR must be defined as a string literal, since it is joined to the text
        // next to it at compile time. The picture shows the German state set just before.
        QDir().mkpath(QStringLiteral(LUMBRA_BINARY_DIR "/screenshots"));
        QVERIFY(window.grab().save(QStringLiteral(LUMBRA_BINARY_DIR "/screenshots/languageselector.png")));
    }
};

// Widgets need a full QApplication, unlike tests that work on values alone.
QTEST_MAIN(TestLanguageSelector)
#include "tst_languageselector.moc"
