/*
 * Checks the shared look and behaviour of the interface's fonts, colours, icons, buttons, cards,
 * dialogs and toasts on real widgets. The theme is applied once before the first test, and the
 * tests then compare fonts, palettes and drawn pixels with the light or dark tokens; small helpers
 * reduce a drawn icon to one colour for that. User input is simulated with mouse, key and enter or
 * leave events, and the outcome is read from signals, focus and visibility. The application
 * palette and the desktop colour scheme are shared by the whole process, so the tests that change
 * them end with the light values that other tests expect.
 */
#include "ui/style/focusring.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/colorscheme.h"
#include "ui/widgets/dialogframe.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QDBusVariant>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace lumbra::ui;

namespace {

// The colour the sign is drawn in: the most opaque pixel of the pixmap, made opaque.
QColor inkOf(const QPixmap &pixmap)
{
    // In this format the colour channels are not scaled by alpha, so a half transparent edge pixel
    // still carries its full colour.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // The search starts at alpha 0 and replaces only on a strictly higher alpha, so the first of
    // equally opaque pixels wins. A null or fully transparent pixmap comes out as black.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return QColor(qRed(best), qGreen(best), qBlue(best));
}

// Allows 8 steps of difference in each channel, which absorbs rounding and smoothing when drawing.
// For a red of 220, values from 212 to 228 pass, but all three channels must be within the range.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// Asks the icon for a new pixmap at each call, so the same QIcon can be measured before and after
// a palette change.
QColor iconInk(const QIcon &icon, QIcon::Mode mode = QIcon::Normal)
{
    return inkOf(icon.pixmap(QSize(16, 16), mode));
}

} // namespace

class TestKit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(*qApp); }

    void screenFontsComeFromTheBinary()
    {
        // Geist is not installed on the system: finding it proves the compiled-in fonts were registered.
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(QStringLiteral("Geist")));
        QVERIFY(families.contains(QStringLiteral("Geist Mono")));
        const QStringList interStyles = QFontDatabase::styles(QStringLiteral("Inter"));
        for (const char *style : { "Regular", "Medium", "Semi Bold", "Bold" })
            QVERIFY2(interStyles.contains(QLatin1String(style)), style);
        // QFontInfo reports the font that was really matched, while QFont only repeats the family
        // asked for. A family that could not be found would therefore show up here as its
        // substitute.
        QCOMPARE(QFontInfo(font(TextRole::Title)).family(), QStringLiteral("Geist"));
        QCOMPARE(QFontInfo(font(TextRole::Mono)).family(), QStringLiteral("Geist Mono"));
        QCOMPARE(QFontInfo(font(TextRole::Body)).family(), QStringLiteral("Inter"));
        QCOMPARE(QFontInfo(font(TextRole::Button)).weight(), int(QFont::Medium));
    }

    void textRoleSetsFontAndMutedColour()
    {
        QWidget page;
        auto *hint = new QLabel(QStringLiteral("hint"), &page);
        auto *body = new QLabel(QStringLiteral("body"), &page);
        setTextRole(hint, TextRole::Hint);
        setTextRole(body, TextRole::Body);
        // Showing the page polishes its labels, so the fonts and colours read below are the ones
        // in effect on screen.
        page.show();
        QCOMPARE(hint->property("textRole").toString(), QStringLiteral("hint"));
        QCOMPARE(hint->font().pixelSize(), 12);
        QCOMPARE(hint->palette().color(QPalette::WindowText), lightTokens().mutedText);
        QCOMPARE(body->palette().color(QPalette::WindowText), lightTokens().text);
        // A role given after the label is on screen takes effect too.
        setTextRole(body, TextRole::Subtitle);
        QCOMPARE(body->palette().color(QPalette::WindowText), lightTokens().mutedText);
        // A tone overrides the role's colour; Normal gives it back.
        setTextTone(hint, TextTone::Error);
        QCOMPARE(hint->palette().color(QPalette::WindowText), lightTokens().destructive);
        setTextTone(hint, TextTone::Success);
        QCOMPARE(hint->palette().color(QPalette::WindowText), lightTokens().success);
        setTextTone(hint, TextTone::Normal);
        QCOMPARE(hint->palette().color(QPalette::WindowText), lightTokens().mutedText);
    }

    void invalidFieldWearsTheDestructiveBorder()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *field = new QLineEdit;
        // The first field of a window could otherwise take the focus when the page is shown.
        field->setFocusPolicy(Qt::NoFocus); // a focused field has the focus colour
        layout->addWidget(field);
        page.resize(300, 80);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Draws the field anew on each call and reads the middle of its top row, away from the
        // corners. A field 280 pixels wide is read at x = 140, y = 0.
        const auto borderPixel = [&] { return field->grab().toImage().pixelColor(field->width() / 2, 0); };
        QVERIFY(near(borderPixel(), lightTokens().border));
        setFieldInvalid(field, true);
        QVERIFY(near(borderPixel(), lightTokens().destructive));
        // Clearing the mark has to restore the normal border, so the state must not stick after
        // the first error.
        setFieldInvalid(field, false);
        QVERIFY(near(borderPixel(), lightTokens().border));
    }

    void everySignRendersInTheAskedColourAtAnyScale()
    {
        const QStringList names = QDir(QStringLiteral(":/assets/icons")).entryList({ QStringLiteral("*.svg") });
        // With an empty listing the loop below would check nothing and still pass.
        QVERIFY(names.size() >= 25);
        const QColor red(0xdc, 0x26, 0x26);
        for (const QString &file : names) {
            // Cuts off the four characters of ".svg", since icons are asked for by bare name:
            // "printer.svg" becomes "printer".
            const QString name = file.chopped(4);
            const QPixmap pixmap = iconPixmap(name, red, 16, 2.0);
            QVERIFY2(!pixmap.isNull(), qPrintable(name));
            // The size asked for is in logical pixels: 16 at a ratio of 2.0 needs 32 by 32 real
            // ones.
            QCOMPARE(pixmap.size(), QSize(32, 32));
            QCOMPARE(pixmap.devicePixelRatio(), 2.0);
            QVERIFY2(near(inkOf(pixmap), red), qPrintable(name));
        }
        // An unknown name gives a null pixmap, not a substitute sign, so callers can tell that it
        // is missing.
        QVERIFY(iconPixmap(QStringLiteral("no-such-sign"), red, 16, 1.0).isNull());
        QVERIFY(!hasIcon(QStringLiteral("no-such-sign")));
    }

    void plainIconFollowsTheApplicationPalette()
    {
        // The icon is made once, before the palette changes. It can pass the dark check below only
        // if it looks up the colour when it is drawn and not when it is created.
        const QIcon sign = icon(QStringLiteral("calendar"));
        QVERIFY(near(iconInk(sign), lightTokens().text));
        QVERIFY(near(iconInk(sign, QIcon::Disabled), lightTokens().mutedText));
        // The palette belongs to the whole application; it is put back below because other tests
        // compare against the light tokens.
        const QPalette before = QApplication::palette();
        QApplication::setPalette(paletteFor(darkTokens()));
        QVERIFY(near(iconInk(sign), darkTokens().text));
        QApplication::setPalette(before);
    }

    // Pairs each kind of button with the token its label is drawn in. Filled and destructive
    // buttons have text tokens of their own, while outlined and ghost buttons use the ordinary
    // text colour.
    void buttonSignsTakeTheButtonsTextColour_data()
    {
        QTest::addColumn<ButtonKind>("kind");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("filled") << ButtonKind::Filled << lightTokens().primaryText;
        QTest::newRow("outlined") << ButtonKind::Outlined << lightTokens().text;
        QTest::newRow("destructive") << ButtonKind::Destructive << lightTokens().destructiveText;
        QTest::newRow("ghost") << ButtonKind::Ghost << lightTokens().text;
    }

    void buttonSignsTakeTheButtonsTextColour()
    {
        QFETCH(ButtonKind, kind);
        QFETCH(QColor, ink);
        QWidget page;
        QPushButton *button = makeButton(kind, QStringLiteral("Print"), &page);
        setButtonIcon(button, QStringLiteral("printer"));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The kind can be read back from the finished button, so it is kept on the widget and not
        // only used while building it.
        QCOMPARE(buttonKind(button), kind);
        QVERIFY2(near(iconInk(button->icon()), ink), qPrintable(iconInk(button->icon()).name()));
    }

    // The same pixel count at another ratio is another sign: 32 pixels are 16 px at 2x, 32 px at 1x.
    void signsAreKeptPerPixelRatio()
    {
        // Both pixmaps have 32 by 32 real pixels, 16 × 2.0 and 32 × 1.0. Asking for them one after
        // the other shows that the second is not answered with the first, as a store keyed by
        // pixel count alone would do.
        const QPixmap sharp = iconPixmap(QStringLiteral("printer"), Qt::black, 16, 2.0);
        const QPixmap large = iconPixmap(QStringLiteral("printer"), Qt::black, 32, 1.0);
        // The logical size is the real size divided by the ratio: 32 / 2.0 = 16 here and 32 / 1.0
        // = 32 below.
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(16, 16));
        QCOMPARE(large.deviceIndependentSize(), QSizeF(32, 32));
    }

    void iconButtonFollowsItsPaletteAndIsNamed()
    {
        QWidget page;
        auto *button = new IconButton(QStringLiteral("settings"), &page);
        // The button shows only a sign, so the one label has to serve both as the name for
        // assistive tools and as the tooltip.
        button->setLabel(QStringLiteral("Settings"));
        page.show();
        QCOMPARE(button->accessibleName(), QStringLiteral("Settings"));
        QCOMPARE(button->toolTip(), QStringLiteral("Settings"));
        QVERIFY(near(iconInk(button->icon()), lightTokens().text));
        // Only this button's palette changes and the application's stays light, so the sign must
        // be coloured from the widget's own palette.
        button->setPalette(paletteFor(darkTokens()));
        QVERIFY(near(iconInk(button->icon()), darkTokens().text));
    }

    void busyButtonIsDisabledAndSpinsUntilDone()
    {
        QWidget page;
        QPushButton *button = makeButton(ButtonKind::Filled, QStringLiteral("Sign in"), &page);
        QPushButton *disabled = makeButton(ButtonKind::Outlined, QStringLiteral("Later"), &page);
        // Disabled before it gets busy: ending the busy state must bring back the earlier state,
        // not simply enable the button.
        disabled->setEnabled(false);
        setButtonIcon(button, QStringLiteral("check"));
        page.show();
        QSignalSpy clicks(button, &QPushButton::clicked);
        // Kept to compare pixel by pixel at the end, when the original sign has to be back.
        const QImage before = button->icon().pixmap(16).toImage();

        setButtonBusy(button, true);
        setButtonBusy(disabled, true);
        QVERIFY(isButtonBusy(button));
        QVERIFY(!button->isEnabled());
        // The label stays while the button is busy; only the sign gives way to the spinner.
        QCOMPARE(button->text(), QStringLiteral("Sign in"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 0);
        // A busy button is disabled, so the picture it shows is the one for the disabled mode.
        const QImage first = button->icon().pixmap(16, QIcon::Disabled).toImage();
        QVERIFY(first != before);
        // The macro keeps running the event loop while it waits, which lets the animation move on.
        // A single check right away would see the same frame again.
        QTRY_VERIFY(button->icon().pixmap(16, QIcon::Disabled).toImage() != first);

        setButtonBusy(button, false);
        setButtonBusy(disabled, false);
        QVERIFY(!isButtonBusy(button));
        QVERIFY(button->isEnabled());
        QVERIFY(!disabled->isEnabled()); // it was disabled before it got busy
        QCOMPARE(button->icon().pixmap(16).toImage(), before);
    }

    void spinnerTurnsOnlyWhileVisible()
    {
        QWidget page;
        auto *spinner = new Spinner(16, &page);
        // The page has not been shown yet, so creating the spinner alone must not start it.
        QVERIFY(!spinner->isSpinning());
        page.show();
        QVERIFY(spinner->isSpinning());
        spinner->hide();
        QVERIFY(!spinner->isSpinning());
        spinner->show();
        // The spinner itself is not hidden here, only its parent. It must stop on that too, or it
        // would keep turning in a page nobody sees.
        page.hide();
        QVERIFY(!spinner->isSpinning());
    }

    void cardClicksOnlyWhenClickable()
    {
        QWidget page;
        auto *card = new Card(&page);
        card->resize(200, 100);
        page.show();
        QSignalSpy clicks(card, &Card::clicked);
        QTest::mouseClick(card, Qt::LeftButton);
        // A card is not clickable until it is told to be.
        QCOMPARE(clicks.count(), 0);
        card->setClickable(true);
        QTest::mouseClick(card, Qt::LeftButton);
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Space);
        QTest::keyClick(card, Qt::Key_Return);
        // One click, Space and Return make three. The click made before setClickable(true) is not
        // counted afterwards.
        QCOMPARE(clicks.count(), 3);
        // A press that is dragged off the card before release is no click.
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(10, 10));
        // The card is 200 pixels wide, so x = 300 lies outside it. The count stays at 3 although
        // the press at x = 10 was inside.
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(300, 10));
        QCOMPARE(clicks.count(), 3);
    }

    void noticeShowsPlainText()
    {
        Notice notice(NoticeKind::Amber);
        // The text holds markup on purpose: as plain text the tags are shown as typed and nothing
        // turns bold.
        notice.setText(QStringLiteral("<b>Offline</b> — showing cached events"));
        notice.show();
        auto *text = notice.findChild<QLabel *>(QStringLiteral("noticeText"));
        QVERIFY(text);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->palette().color(QPalette::WindowText), lightTokens().noticeText);
        auto *sign = notice.findChild<QLabel *>(QStringLiteral("noticeIcon"));
        QVERIFY(sign->isVisible());
        // Without a name the icon label is hidden, not just emptied, so it takes no room in the
        // layout.
        notice.setIconName({});
        QVERIFY(!sign->isVisible());
    }

    // Crosses three ways of closing with the dialog being free or refusing to close, which gives
    // six rows, and adds a click inside the card. That click must not close the dialog even when
    // closing is allowed.
    void dialogCloseRules_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("closes");
        for (const char *how : { "escape", "close sign", "outside" }) {
            QTest::addRow("%s", how) << QString::fromLatin1(how) << false << true;
            QTest::addRow("%s while busy", how) << QString::fromLatin1(how) << true << false;
        }
        QTest::newRow("inside the card") << QStringLiteral("inside") << false << false;
    }

    void dialogCloseRules()
    {
        QFETCH(QString, how);
        QFETCH(bool, refused);
        QFETCH(bool, closes);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogFrame dialog(&window);
        dialog.setTitle(QStringLiteral("Sign out?"));
        dialog.body()->addWidget(new QLabel(QStringLiteral("You will need to sign in again.")));
        dialog.buttons()->addWidget(makeButton(ButtonKind::Filled, QStringLiteral("Sign out")));
        // Set before opening, so that no way of closing can get in ahead of it.
        dialog.setCloseRefused(refused);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Sign out?"));
        // The dialog covers the whole window and not only the card, which is why a click beside
        // the card still reaches the dialog itself.
        QCOMPARE(dialog.geometry().size(), window.size());

        auto *close = dialog.findChild<IconButton *>(QStringLiteral("dialogClose"));
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        // The mouse positions are relative to the widget clicked: (5, 5) of the dialog lies in the
        // dimmed corner, (10, 10) of the panel lies on the card.
        if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (how == QLatin1String("close sign"))
            QTest::mouseClick(close, Qt::LeftButton);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(dialog.panel(), Qt::LeftButton, {}, QPoint(10, 10));
        // A refused close must neither hide the dialog nor emit rejected(), since code waiting for
        // that signal would take it as an answer.
        QCOMPARE(rejected.count(), closes ? 1 : 0);
        QCOMPARE(dialog.isVisible(), !closes);
    }

    // The dialog paints the dimmed window itself and needs no compositor: opaque everywhere, the
    // window's colour darkened around the card. Alone on the screen it is only the card.
    void dialogDrawsItsOwnScrim()
    {
        QWidget window;
        window.resize(800, 600);
        QPalette red = window.palette();
        // A pure red makes the darkening measurable: only the red channel can drop, and green has
        // to stay near zero.
        red.setColor(QPalette::Window, QColor(255, 0, 0));
        window.setPalette(red);
        window.setAutoFillBackground(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogFrame dialog(&window);
        dialog.setTitle(QStringLiteral("Sign out?"));
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.testAttribute(Qt::WA_TranslucentBackground));
        const QImage shot = dialog.grab().toImage();
        const QColor corner = shot.pixelColor(3, 3);
        QCOMPARE(corner.alpha(), 255);
        // The window's red of 255 must be clearly darker but still there. A layer of 40 % black,
        // for example, would leave 255 × 0.6 = 153, while an undimmed 255 or a plain black 0
        // fails.
        QVERIFY2(corner.red() > 100 && corner.red() < 200 && corner.green() < 40, qPrintable(corner.name()));
        // The card's geometry is in the dialog's coordinates, the same as those of the picture
        // taken of the dialog. The point checked lies 10 pixels in from the card's lower left
        // corner, clear of its edges.
        const QRect card = dialog.panel()->geometry();
        QCOMPARE(
            shot.pixelColor(card.left() + 10, card.bottom() - 10), dialog.panel()->palette().color(QPalette::Base));
        dialog.reject();

        // With no parent there is no window to cover or dim, so the dialog shrinks to the size of
        // its card.
        DialogFrame alone(nullptr);
        alone.setTitle(QStringLiteral("Cannot start"));
        alone.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        QCOMPARE(alone.size(), alone.panel()->size());
        QCOMPARE(alone.grab().toImage().pixelColor(3, 3).alpha(), 255);
    }

    void dialogTabsThroughContentBeforeTheCloseSign()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        DialogFrame dialog(&window);
        dialog.setTitle(QStringLiteral("Delete"));
        auto *field = new QLineEdit;
        dialog.body()->addWidget(field);
        QPushButton *confirm = makeButton(ButtonKind::Destructive, QStringLiteral("Delete"));
        dialog.buttons()->addWidget(confirm);
        dialog.open();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus can be checked only after this wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), field);
        // The chain runs from the content to the footer and then to the close sign. The first
        // field therefore gets the focus on opening, and Tab reaches the close sign last.
        QCOMPARE(field->nextInFocusChain(), confirm);
        QCOMPARE(confirm->nextInFocusChain(), dialog.findChild<IconButton *>(QStringLiteral("dialogClose")));
    }

    void toastsStackInTheCornerAndGoAwayByThemselves()
    {
        QWidget window;
        window.resize(900, 700);
        auto *field = new QLineEdit(&window);
        auto *toasts = new ToastArea(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The field keeps the focus through the checks below, which shows that notices neither
        // take it on appearing nor disturb it on being closed.
        field->setFocus();

        // The last argument is the time on screen in milliseconds. With 0 the notice stays until
        // it is replaced, dismissed or pushed out.
        const int quick = toasts->show(ToastKind::Success, QStringLiteral("Saved"), 60);
        const int stays = toasts->show(ToastKind::Loading, QStringLiteral("Printing…"), 0);
        // The ids are listed from the oldest notice to the newest.
        QCOMPARE(toasts->shownIds(), (QList<int> { quick, stays }));
        QVERIFY(toasts->isVisible());
        QCOMPARE(QApplication::focusWidget(), field);
        // Bottom-right corner, 16 px in, within the window.
        QVERIFY(toasts->geometry().right() <= window.width() - 8 && toasts->geometry().right() >= window.width() - 24);
        QVERIFY(toasts->geometry().bottom() <= window.height() - 8);
        QVERIFY(toasts->geometry().bottom() >= window.height() - 24);

        QTRY_COMPARE(toasts->shownIds(), QList<int> { stays });
        // Waits longer than the 60 ms of the first notice, so a loading notice that timed out by
        // mistake would be gone by now.
        QTest::qWait(100);
        QCOMPARE(toasts->shownIds(), QList<int> { stays });

        // A loading notice turned into its outcome times out from then on.
        QCOMPARE(toasts->replace(stays, ToastKind::Error, QStringLiteral("Printing failed"), 60), stays);
        QTRY_VERIFY(toasts->shownIds().isEmpty());
        QVERIFY(!toasts->isVisible());

        // Dismissing with the × leaves the focus where it was.
        toasts->show(ToastKind::Info, QStringLiteral("Connected"));
        auto *close = toasts->findChild<IconButton *>(QStringLiteral("toastClose"));
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(toasts->shownIds().isEmpty());
        QCOMPARE(QApplication::focusWidget(), field);

        // The pointer resting on a notice holds it; leaving lets it go.
        const int held = toasts->show(ToastKind::Info, QStringLiteral("Saved"), 60);
        // The notice added most recently is the last of the children.
        QWidget *toast = toasts->findChildren<QWidget *>(QStringLiteral("toast")).last();
        // The event is sent straight to the notice, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), toast->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(toast, &enter);
        // 150 ms is well past the 60 ms the notice would otherwise last; only the resting pointer
        // keeps it.
        QTest::qWait(150);
        QCOMPARE(toasts->shownIds(), QList<int> { held });
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(toast, &leave);
        QTRY_VERIFY(toasts->shownIds().isEmpty());

        // Never more than five: the oldest goes first.
        QList<int> ids;
        for (int i = 0; i < 7; ++i)
            ids.append(toasts->show(ToastKind::Warning, QStringLiteral("Notice %1").arg(i), 0));
        // Seven notices without a time limit are shown and five may stay, so the first two are
        // dropped and mid(2) gives the remaining ids in order.
        QCOMPARE(toasts->shownIds(), ids.mid(2));

        // The window grows: the stack keeps to the corner.
        window.resize(1200, 900);
        // The area follows the window's new size by itself; no notice is shown or replaced in
        // between to trigger it. At a height of 900 the bottom edge must reach at least 876.
        QTRY_VERIFY(toasts->geometry().bottom() >= window.height() - 24);
        QVERIFY(toasts->geometry().right() >= window.width() - 24);
    }

    void toastsFollowTheDesktopsDarkPreference()
    {
        QWidget window;
        auto *toasts = new ToastArea(&window);
        DesktopAppearance::instance().setScheme(ColorScheme::Dark);
        QVERIFY(toasts->isDark());
        QCOMPARE(toasts->palette().color(QPalette::Base), darkTokens().card);
        toasts->show(ToastKind::Info, QStringLiteral("Connected"));
        auto *text = toasts->findChild<QLabel *>(QStringLiteral("toastText"));
        QCOMPARE(text->palette().color(QPalette::WindowText), darkTokens().text);
        // Created after the change, this area has to read the current scheme at once, because no
        // further change will tell it.
        auto *later = new ToastArea(&window);
        QVERIFY(later->isDark());
        // Also leaves the shared instance light for whatever runs afterwards. The same text label
        // is checked again below, so notices already shown must be recoloured as well.
        DesktopAppearance::instance().setScheme(ColorScheme::Light);
        QVERIFY(!toasts->isDark());
        QCOMPARE(toasts->palette().color(QPalette::Base), lightTokens().card);
        QCOMPARE(text->palette().color(QPalette::WindowText), lightTokens().text);
    }

    void portalColourScheme_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<int>("scheme"); // -1: not understood
        QTest::newRow("read one: dark") << QVariant::fromValue(QDBusVariant(1u)) << int(ColorScheme::Dark);
        QTest::newRow("read one: light") << QVariant::fromValue(QDBusVariant(2u)) << int(ColorScheme::Light);
        QTest::newRow("read one: none") << QVariant::fromValue(QDBusVariant(0u)) << int(ColorScheme::NoPreference);
        // The portal's older Read call wraps the value in one more variant than ReadOne, so the
        // parser has to unwrap both layers before it looks at the number.
        QTest::newRow("read: wrapped twice")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))) << int(ColorScheme::Dark);
        QTest::newRow("plain number") << QVariant(2u) << int(ColorScheme::Light);
        // A number outside the known values is reported as not understood and is not turned into
        // "no preference".
        QTest::newRow("unknown number") << QVariant::fromValue(QDBusVariant(7u)) << -1;
        QTest::newRow("text") << QVariant::fromValue(QDBusVariant(QStringLiteral("dark"))) << -1;
        QTest::newRow("nothing") << QVariant() << -1;
    }

    void portalColourScheme()
    {
        QFETCH(QVariant, reply);
        QFETCH(int, scheme);
        const auto parsed = colorSchemeFromPortal(reply);
        // An empty result becomes -1, so one integer column covers both the schemes and the
        // replies that are not understood.
        QCOMPARE(parsed ? int(*parsed) : -1, scheme);
    }

    void withoutPreferenceThePalettesLightnessDecides()
    {
        const QPalette light = paletteFor(lightTokens());
        const QPalette dark = paletteFor(darkTokens());
        // The palette counts only when the desktop states no preference. The last two checks pair
        // each stated scheme with the opposite palette, and the scheme wins.
        QVERIFY(!prefersDark(ColorScheme::NoPreference, light));
        QVERIFY(prefersDark(ColorScheme::NoPreference, dark));
        QVERIFY(prefersDark(ColorScheme::Dark, light));
        QVERIFY(!prefersDark(ColorScheme::Light, dark));
    }

    void focusRingShowsForKeyboardFocusOnly()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        QPushButton *first = makeButton(ButtonKind::Outlined, QStringLiteral("First"));
        QPushButton *second = makeButton(ButtonKind::Filled, QStringLiteral("Second"));
        auto *field = new QLineEdit;
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(field);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        QTest::mouseClick(first, Qt::LeftButton);
        // The button may have the focus after the click, but focus gained with the mouse gets no
        // ring on a button.
        QCOMPARE(focusRingTarget(), nullptr);
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), second);
        QCOMPARE(focusRingTarget(), second);
        auto *ring = page.findChild<QWidget *>(QStringLiteral("focusRing"));
        QVERIFY(ring && ring->isVisible());
        // The ring is drawn around the button, so its rectangle has to enclose the button's and
        // not merely match or cross it.
        QVERIFY(ring->geometry().contains(second->geometry()));
        // A text field shows it however it got the focus.
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(focusRingTarget(), field);
        // Going from the field back to a button with the mouse must take the ring away, though the
        // field had it a moment ago.
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(focusRingTarget(), nullptr);
        // The ring found earlier is still used here: it is hidden when it has no target, not
        // deleted.
        QVERIFY(!ring->isVisible());
    }
};

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
