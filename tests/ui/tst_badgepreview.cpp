/*
 * Checks the badge preview widget and the render request behind it: the box shape, the QR code
 * switch, and what is on show before, during and after a render. The widget tests make a TempHome,
 * then an AppState, then a BadgePreview on that state, so the state is destroyed before the home
 * it lives in. Changes reach the preview through setSubject or through the shared AppState.
 * Results come back later, with the updated signal, so the tests wait on a spy before they read
 * the page or the failure text.
 */
#include "storage/appstate.h"
#include "storage/settingsstore.h"
#include "support/temphome.h"
#include "ui/preview/badgepreview.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QSignalSpy>
#include <QTest>

using namespace lumbra;
using lumbra::ui::BadgePreview;

namespace {

// The first name is the one thing that varies, so the text of a rendered page tells which subject
// it was made from.
ui::BadgeSubject subject(const QString &firstName)
{
    return ui::BadgeSubject {
        .participant = QJsonObject { { "id", 1 }, { "firstName", firstName }, { "lastName", "Doe" } },
        .event = QJsonObject { { "name", "Innovation Summit 2026" } },
        .mainColor = "#3b82f6",
    };
}

badge::BadgeSettings withPrinter(int width, std::optional<int> height, bool rotate)
{
    // Starting from the defaults keeps the rest of the settings equal between tests; a height of
    // nullopt stands for automatic length.
    badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
    settings.printer.labelWidth = width;
    settings.printer.labelHeight = height;
    settings.printer.rotate = rotate;
    return settings;
}

QString pageText(const BadgePreview &preview)
{
    // getAllText is not const in QPdfDocument, hence the cast. Without a document the text is
    // empty, so a check on it fails instead of crashing.
    return preview.document() ? const_cast<QPdfDocument *>(preview.document())->getAllText(0).text() : QString();
}

} // namespace

class TestBadgePreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boxHasThePageShape_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height"); // 0: automatic length
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<QSize>("box");
        // The width is fixed at 350 and the height follows the label: 350 × 100 / 62 = 564.5,
        // rounded to 565. Rotated, the sides swap: 350 × 62 / 100 = 217.
        QTest::newRow("62 x 100") << 62 << 100 << false << QSize(350, 565);
        QTest::newRow("62 x 100 rotated") << 62 << 100 << true << QSize(350, 217);
        QTest::newRow("62 mm tape, automatic length") << 62 << 0 << false << QSize(350, 559);
        QTest::newRow("width 0 still gets a box") << 0 << 0 << false << QSize(350, 560);
    }

    void boxHasThePageShape()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, rotate);
        QFETCH(QSize, box);
        const badge::BadgeSettings settings = withPrinter(width, height ? std::optional(height) : std::nullopt, rotate);
        QCOMPARE(ui::previewBoxSize(settings.printer, 350), box);
    }

    // A subject without a QR code (a custom badge) turns only the code off; with the switch off in the
    // settings no subject turns it on.
    void qrCodeOfTheSubject()
    {
        test::TempHome home;
        storage::AppState state;
        ui::BadgeSubject custom = subject(QStringLiteral("Jane"));
        // The code has to be on at first, or the check for "off" below would prove nothing.
        QVERIFY(ui::badgeRenderRequest(custom, state).config.showQrCode);
        custom.qrCode = false;
        const badge::BadgeRenderRequest request = ui::badgeRenderRequest(custom, state);
        QVERIFY(!request.config.showQrCode);
        // Comparing the whole config shows that the request differs from the settings in this one
        // switch.
        badge::BadgeConfig expected = state.badgeSettings().config;
        expected.showQrCode = false;
        QVERIFY(request.config == expected);
        badge::BadgeSettings off = state.badgeSettings();
        off.config.showQrCode = false;
        state.setBadgeSettings(off);
        QVERIFY(!ui::badgeRenderRequest(subject(QStringLiteral("Jane")), state).config.showQrCode);
        storage::waitForStoreWrites();
    }

    // Quick changes make one render, of the last state; the page stays while a later render runs.
    void rendersOnceAfterTheLastChange()
    {
        test::TempHome home;
        storage::AppState state;
        BadgePreview preview(state);
        preview.show();
        QSignalSpy updated(&preview, &BadgePreview::updated);
        QCOMPARE(preview.showing(), BadgePreview::Showing::Placeholder);
        for (const char *name : { "Anna", "Berta", "Clara", "Dora" }) {
            preview.setSubject(subject(name));
            // Turns the event loop between the changes, so a render started by each change would
            // get its chance to show up in the count.
            QTest::qWait(20);
        }
        QVERIFY(updated.wait(5000));
        // Leaves time for a surplus second render to report itself before the signals are counted.
        QTest::qWait(200);
        QCOMPARE(updated.size(), 1);
        QCOMPARE(preview.showing(), BadgePreview::Showing::Page);
        QVERIFY(pageText(preview).contains("Dora"));

        state.setBadgeSettings(withPrinter(62, 100, true));
        // No event loop runs since the settings changed, so the box must be resized within that
        // call, ahead of the new page.
        QCOMPARE(preview.size(), QSize(350, 217));
        QCOMPARE(preview.showing(), BadgePreview::Showing::Page); // the old page until the new one
        QVERIFY(updated.wait(5000));
        // In points: 100 × 72 / 25.4 = 283.5 and 62 × 72 / 25.4 = 175.7, as whole numbers 283 and
        // 176.
        QCOMPARE(preview.document()->pagePointSize(0).toSize(), QSize(283, 176)); // 100 x 62 mm, turned
    }

    void failureShowsItsMessageUntilARenderSucceeds()
    {
        test::TempHome home;
        storage::AppState state;
        // A label width of 0 is what makes the render fail here.
        state.setBadgeSettings(withPrinter(0, std::nullopt, false));
        BadgePreview preview(state);
        preview.setSubject(subject("Jane"));
        QSignalSpy updated(&preview, &BadgePreview::updated);
        // Has to be set before the render runs; the test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Badge preview render failed: .+"));
        QVERIFY(updated.wait(5000));
        QCOMPARE(preview.showing(), BadgePreview::Showing::Failure);
        QVERIFY(!preview.failureText().isEmpty());

        state.setBadgeSettings(withPrinter(62, 100, false));
        QVERIFY(updated.wait(5000));
        QCOMPARE(preview.showing(), BadgePreview::Showing::Page);
        QVERIFY(preview.failureText().isEmpty());
    }

    void languageChangeRendersAgain()
    {
        test::TempHome home;
        storage::AppState state;
        BadgePreview preview(state);
        preview.setSubject(subject("Jane"));
        QSignalSpy updated(&preview, &BadgePreview::updated);
        QVERIFY(updated.wait(5000));
        state.setLanguage("de");
        QVERIFY(updated.wait(5000));
        // One render for the subject and one for the language, with the subject itself unchanged.
        QCOMPARE(updated.size(), 2);
    }
};

QTEST_MAIN(TestBadgePreview)
#include "tst_badgepreview.moc"
