/*
 * Draws the four badge layouts onto a RecordingSurface and checks the positions, sizes, colours
 * and texts it recorded. makeContext fills a BadgeDrawContext with a fixed participant, images and
 * event; a test then changes the config or the input, calls a layout directly or through
 * drawBadge, and compares the recorded calls with distances worked out in the test. Changes to the
 * context must come before the layout runs, and every drawing gets its own surface so that its
 * calls do not mix with another's. Coordinates are in points from the bottom left corner, y
 * growing upwards.
 */
#include "badge/fitrule.h"
#include "badge/layoutkit.h"
#include "badge/templates.h"
#include "support/recordingsurface.h"

#include <QTest>

using namespace lumbra::badge;
using lumbra::test::DrawCall;
using lumbra::test::RecordingSurface;

namespace {

using Layout = void (*)(const BadgeDrawContext &);

// The values index both LAYOUTS and LAYOUT_NAMES, so a new layout goes at the same place in all
// three. The enum is unscoped because the test tables carry a layout as a plain int.
enum LayoutId { ClassicPortrait, ModernPortrait, ClassicCompact, ModernCompact };
const Layout LAYOUTS[] = { drawClassicPortrait, drawModernPortrait, drawClassicCompact, drawModernCompact };
const char *const LAYOUT_NAMES[] = { "classic portrait", "modern portrait", "classic compact", "modern compact" };
// Decides which label size contextFor uses and which elements elementsAndSwitches expects, so a
// new compact layout has to be added here too.
bool isCompact(int layout)
{
    return layout == ClassicCompact || layout == ModernCompact;
}

// Its three channels differ, so it can equal neither black nor an even grey: a call in this colour
// can only have taken it from the context's main colour.
constexpr Rgb ACCENT { 0.1, 0.5, 0.9 };
// Ids given to the embedded images. The surface finds an image call by its id, so they have to
// differ from one another.
constexpr int LOGO = 1, PICTURE = 2, COMPANY_LOGO = 3, QR = 9;
// The URLs serve as keys: makeContext stores each image in ctx.images under the same string that
// the participant or the input carries. Taking an entry out of that map is how a test plays an
// image that did not load.
const QString LOGO_URL = QStringLiteral("https://cdn.test/event.png");
const QString PICTURE_URL = QStringLiteral("https://cdn.test/jane.jpg");
const QString COMPANY_LOGO_URL = QStringLiteral("https://cdn.test/acme.png");

// The company type is given as "Startup" but looked up as "STARTUP" in the tests, because the
// layouts draw it in capitals.
QJsonObject janeDoe()
{
    return QJsonObject { { "id", 4711 }, { "firstName", "Jane" }, { "lastName", "Doe" }, { "position", "Engineer" },
        { "email", "jane@example.com" }, { "profilePicture", PICTURE_URL },
        { "company",
            QJsonObject { { "name", "Acme" }, { "logo", COMPANY_LOGO_URL },
                { "type", QJsonObject { { "id", 1 }, { "name", "Startup" } } } } } };
}

// The context draws into the surface passed in, so that surface has to outlive the context. The
// config keeps its defaults; tests that need the e-mail or the company logo turn them on
// themselves.
BadgeDrawContext makeContext(RecordingSurface &surface, double widthMm, double heightMm)
{
    BadgeDrawContext ctx { surface };
    ctx.pageWidth = mmToPt(widthMm);
    ctx.pageHeight = mmToPt(heightMm);
    ctx.mainColor = ACCENT;
    ctx.input.participant = janeDoe();
    ctx.input.logo = LOGO_URL;
    // Only the aspect ratio of the pixel sizes matters to the expected widths: 2:1 here makes a
    // logo 10 mm high 20 mm wide, the square picture stays square, and the 3:1 company logo is 12
    // mm wide at 4 mm high.
    ctx.images.insert(LOGO_URL, EmbeddedImage { LOGO, 200, 100 });
    ctx.images.insert(PICTURE_URL, EmbeddedImage { PICTURE, 300, 300 });
    ctx.images.insert(COMPANY_LOGO_URL, EmbeddedImage { COMPANY_LOGO, 300, 100 });
    ctx.qrImage = EmbeddedImage { QR, 512, 512 };
    ctx.eventName = QStringLiteral("Summit 2026");
    ctx.eventDate = QStringLiteral("15.06.2026");
    return ctx;
}

// The two standard labels share the 62 mm width and differ in height: 29 mm for the compact
// layouts, 99 mm for the portrait ones.
BadgeDrawContext contextFor(RecordingSurface &surface, int layout)
{
    return isCompact(layout) ? makeContext(surface, 62, 29) : makeContext(surface, 62, 99);
}

// Goes through the switch table by pointer to member, so a switch added to ELEMENT_SWITCHES is
// turned on here without a change to the tests.
void everySwitchOn(BadgeConfig &config)
{
    for (const ElementSwitch &element : ELEMENT_SWITCHES)
        config.*element.field = true;
}

// An absolute tolerance in points. QCOMPARE compares doubles relative to their size, which suits
// neither an expected 0, such as the bottom bar's y, nor constants rounded to three decimals, such
// as 280.630.
bool near(double actual, double expected, double tolerance = 0.001)
{
    return qAbs(actual - expected) <= tolerance;
}

// The arguments appear twice in the expansion, so they should have no side effects. Like QVERIFY2
// it returns from the enclosing function on failure, which is why it is used in the void test
// functions and not in helpers that return a value.
#define QCOMPARE_PT(actual, expected)                                                                                  \
    QVERIFY2(near((actual), (expected)),                                                                               \
        qPrintable(QStringLiteral("%1 is %2, expected %3").arg(#actual).arg((actual), 0, 'f', 4).arg((expected))))

// Returns a reference into the surface's recorded calls, so it is valid only as long as the
// surface. A missing text ends the whole test program with qFatal, since a function that returns a
// reference has nothing to return and the QVERIFY macros cannot be used in it; the message lists
// what was drawn instead.
const DrawCall &textCall(const RecordingSurface &surface, const QString &text)
{
    const DrawCall *call = surface.findText(text);
    if (!call)
        qFatal("text not drawn: %s; drawn: %s", qPrintable(text), qPrintable(surface.drawnTexts().join(" | ")));
    return *call;
}

} // namespace

// Lets QFETCH and addColumn carry these types in a test table. The macro has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Rgb)
Q_DECLARE_METATYPE(FontFace)

class TestTemplates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cursor run of the default 62 x 99 mm label, read off the drawn positions.
    void classicPortraitCursorRun()
    {
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 99);
        drawClassicPortrait(ctx);

        QCOMPARE_PT(ctx.pageHeight, 280.630);
        const QList<DrawCall> rects = surface.ofKind(DrawCall::Rect);
        QCOMPARE(rects.size(), 2);
        // The top bar is recorded first and the bottom bar second. A rectangle's y is its lower
        // edge, so the top bar sits 2 mm below the page height and the bottom one at 0.
        QCOMPARE_PT(rects[0].y, 280.630 - mmToPt(2));
        QCOMPARE_PT(rects[1].y, 0);
        for (const DrawCall &bar : rects) {
            QCOMPARE_PT(bar.width, ctx.pageWidth);
            QCOMPARE_PT(bar.height, mmToPt(2));
            QCOMPARE(bar.color, ACCENT);
        }

        const DrawCall *logo = surface.findImage(LOGO);
        QVERIFY(logo);
        // The logo hangs directly under the bar with no gap: 280.630 - 5.669 = 274.961. It is
        // 28.346 pt high, so its lower edge is at 246.614.
        QCOMPARE_PT(logo->y + logo->height, 280.630 - mmToPt(2));
        QCOMPARE_PT(logo->height, mmToPt(10));
        QCOMPARE_PT(logo->width, mmToPt(20));
        QCOMPARE_PT(logo->x, centerOffset(ctx.pageWidth, mmToPt(20)));

        const DrawCall *picture = surface.findImage(PICTURE);
        QVERIFY(picture);
        // 3 mm (8.504 pt) below the logo: 246.614 - 8.504 = 238.110. The picture's 56.693 pt then
        // take the cursor to 181.417.
        QCOMPARE_PT(picture->y + picture->height, 238.110);
        QCOMPARE_PT(picture->width, mmToPt(20));
        QCOMPARE_PT(picture->height, mmToPt(20));

        const DrawCall &name = textCall(surface, "Jane Doe");
        QCOMPARE(name.size, 18.0);
        // A text's y is its baseline, one font size below the top of its row. The row starts 4 mm
        // under the picture, 181.417 - 11.339 = 170.079, and the position follows 1.5 mm below the
        // name: 170.079 - 18 - 4.252 = 147.827.
        QCOMPARE_PT(name.y, 170.079 - 18);
        QCOMPARE_PT(name.x, centerOffset(ctx.pageWidth, name.width));
        QCOMPARE_PT(textCall(surface, "Engineer").y, 147.827 - 11);
        const DrawCall &company = textCall(surface, "Acme");
        // The company row is 5 mm high whatever the font size. The 11 pt text is centred in it and
        // its baseline lifted by 0.18 of the size: 132.858 - 14.173 + 1.587 + 1.98 = 122.252. The
        // next row starts 1 mm below the row itself, not below the text: 118.685 - 2.835 =
        // 115.850.
        QCOMPARE_PT(company.y, 132.858 - mmToPt(5) + (mmToPt(5) - 11) / 2 + 11 * 0.18);
        QCOMPARE_PT(company.x, centerOffset(ctx.pageWidth, company.width));
        QCOMPARE_PT(textCall(surface, "STARTUP").y, 115.850 - 8);

        const QList<DrawCall> rules = surface.ofKind(DrawCall::Line);
        QCOMPARE(rules.size(), 1);
        // 2.5 mm under the company type: 115.850 - 8 - 7.087 = 100.764. Equal y and y2 make the
        // rule horizontal, and it keeps 5 mm clear on either side.
        QCOMPARE_PT(rules[0].y, 100.764);
        QCOMPARE_PT(rules[0].y2, 100.764);
        QCOMPARE_PT(rules[0].x, mmToPt(5));
        QCOMPARE_PT(rules[0].x2, ctx.pageWidth - mmToPt(5));
        QCOMPARE(rules[0].thickness, 0.5);

        // The event name's row starts 2 mm under the rule and the date's 0.5 mm under the name:
        // 95.094 - 9 - 1.417 = 84.677.
        QCOMPARE_PT(textCall(surface, "Summit 2026").y, 95.094 - 9);
        const DrawCall &date = textCall(surface, "15.06.2026");
        QCOMPARE_PT(date.y, 84.677 - 9);
        // The text ends 25.7 mm above the bottom edge, clear of the QR code whose top is at 19 mm.
        QCOMPARE_PT(date.y - mmToPt(1), 72.843);
        QVERIFY(near(72.843 / mmToPt(1), 25.7, 0.01));

        const DrawCall *qr = surface.findImage(QR);
        QVERIFY(qr);
        // The code is placed from the bottom edge, not from the cursor: 2 mm of bar, 2 mm of
        // space, then 15 mm of code up to 19 mm. The text above it therefore has to end higher
        // than that.
        QCOMPARE_PT(qr->y, mmToPt(4));
        QCOMPARE_PT(qr->width, mmToPt(15));
        QCOMPARE_PT(qr->height, mmToPt(15));
        QCOMPARE_PT(qr->x, centerOffset(ctx.pageWidth, mmToPt(15)));
        QCOMPARE_PT(qr->y + qr->height, mmToPt(19));
    }

    // 62 x 29 mm, no QR code: header event name, name at 20 pt, company row and company type.
    void classicCompactGapExample()
    {
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 29);
        // Without the logo the header shows the event name, and without the QR code the name may
        // grow to 20 pt. Both sizes enter the height worked out below.
        ctx.config.showEventLogo = false;
        ctx.config.showPosition = false;
        ctx.qrImage.reset();
        drawClassicCompact(ctx);

        const double top = ctx.pageHeight - mmToPt(3);
        const double contentHeight = ctx.pageHeight - mmToPt(6);
        QCOMPARE_PT(contentHeight, 65.197);
        // The sum of the row heights without gaps: event name, name, the 4 mm company row and the
        // company type. The company row counts with its fixed height, not with its 9.5 pt text.
        const double h = 7 + 20 + mmToPt(4) + 7;
        QCOMPARE_PT(h, 45.339);
        // Four rows have three gaps between them and one each above and below, hence 5: (65.197 -
        // 45.339) / 5 = 3.972 pt. That lies between the limits of 0.8 mm (2.268 pt) and 1.8 mm
        // (5.102 pt) used in the other compact tests, so it is not clamped here.
        const double gap = (contentHeight - h) / 5;
        QCOMPARE_PT(gap, 3.972);
        const double start = top - gap; // centred: as much space above the block as between its rows

        const DrawCall &header = textCall(surface, "Summit 2026");
        QCOMPARE(header.size, 7.0);
        QCOMPARE(header.color, MUTED_GREY);
        QCOMPARE_PT(header.y, start - 7);
        const DrawCall &name = textCall(surface, "Jane Doe");
        QCOMPARE(name.size, 20.0);
        QCOMPARE_PT(name.y, start - 7 - gap - 20);
        // Each row starts where the one before it ended, less one gap. The company text is then
        // centred in its 4 mm with the same 0.18 lift as in the portrait layout.
        const double companyTop = start - 7 - gap - 20 - gap;
        QCOMPARE_PT(textCall(surface, "Acme").y, companyTop - mmToPt(4) + (mmToPt(4) - 9.5) / 2 + 9.5 * 0.18);
        const DrawCall &type = textCall(surface, "STARTUP");
        QCOMPARE_PT(type.y, companyTop - mmToPt(4) - gap - 7);
        // Cross-checks the running sum against the whole block: 45.339 of rows and three gaps of
        // 3.972 make 57.254.
        QCOMPARE_PT(type.y, start - 57.254); // the block is 57.254 pt high

        // Centred in the full-width text column.
        for (const DrawCall &call : surface.texts())
            QCOMPARE_PT(call.x, mmToPt(3.5) + centerOffset(ctx.pageWidth - mmToPt(7), call.width));
        const QList<DrawCall> bars = surface.ofKind(DrawCall::Rect);
        QCOMPARE(bars.size(), 2);
        QCOMPARE_PT(bars[0].height, mmToPt(1.5));
        QCOMPARE_PT(bars[0].y, ctx.pageHeight - mmToPt(1.5));
        QCOMPARE_PT(bars[1].y, 0);
    }

    // Font, size and colour of every text each layout draws, all switches on.
    void elementStyles_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("text");
        QTest::addColumn<FontFace>("font");
        QTest::addColumn<double>("size");
        QTest::addColumn<Rgb>("color");
        // Names each row after its layout and text, so a failure shows which element of which
        // layout has the wrong style.
        const auto row = [](int layout, const char *text, FontFace font, double size, Rgb color) {
            QTest::addRow("%s: %s", LAYOUT_NAMES[layout], text)
                << layout << QString::fromUtf8(text) << font << size << color;
        };
        const FontFace R = FontFace::Regular, B = FontFace::Bold;
        row(ClassicPortrait, "Jane Doe", B, 18, ACCENT);
        row(ClassicPortrait, "Engineer", R, 11, TEXT_GREY);
        row(ClassicPortrait, "Acme", B, 11, BLACK);
        row(ClassicPortrait, "STARTUP", B, 8, MUTED_GREY);
        row(ClassicPortrait, "jane@example.com", R, 9, MUTED_GREY);
        row(ClassicPortrait, "Summit 2026", R, 9, MUTED_GREY);
        row(ClassicPortrait, "15.06.2026", R, 9, LIGHT_GREY);
        row(ModernPortrait, "Jane", B, 16, BLACK);
        row(ModernPortrait, "Doe", B, 16, ACCENT);
        row(ModernPortrait, "Engineer", B, 11, DARK_GREY);
        row(ModernPortrait, "Acme", R, 11, TEXT_GREY);
        row(ModernPortrait, "STARTUP", B, 8, ACCENT);
        row(ModernPortrait, "jane@example.com", R, 9, LIGHT_GREY);
        row(ModernPortrait, "Summit 2026", B, 9, ACCENT);
        row(ModernPortrait, "15.06.2026", R, 9, LIGHT_GREY);
        // The two compact layouts share these styles and differ only in the name: one line in the
        // main colour for classic, first name in black and last name in the main colour for
        // modern. Event name and date have no rows here because the logo takes the header and
        // compact labels show no date.
        for (int layout : { ClassicCompact, ModernCompact }) {
            row(layout, "Acme", B, 9.5, BLACK);
            row(layout, "Engineer", R, 8.5, TEXT_GREY);
            row(layout, "STARTUP", B, 7, MUTED_GREY);
            row(layout, "jane@example.com", R, 7.5, MUTED_GREY);
        }
        row(ClassicCompact, "Jane Doe", B, 16, ACCENT);
        row(ModernCompact, "Jane", B, 15, BLACK);
        row(ModernCompact, "Doe", B, 15, ACCENT);
    }
    void elementStyles()
    {
        QFETCH(int, layout);
        QFETCH(QString, text);
        QFETCH(FontFace, font);
        QFETCH(double, size);
        QFETCH(Rgb, color);
        RecordingSurface surface;
        // Every element on: the large compact label holds them all as designed.
        BadgeDrawContext ctx = isCompact(layout) ? makeContext(surface, 102, 51) : contextFor(surface, layout);
        everySwitchOn(ctx.config);
        LAYOUTS[layout](ctx);
        // Looks the text up by its exact content, so a text that was shortened or wrapped ends the
        // run in textCall rather than failing one of the comparisons below.
        const DrawCall &call = textCall(surface, text);
        QCOMPARE(call.font, font);
        QCOMPARE(call.size, size);
        QCOMPARE(call.color, color);
        // The style was read from one matching call; the count makes sure there is no second one
        // drawn in another style.
        QCOMPARE(surface.drawnTexts().count(text), 1);
    }

    // Which images and texts each layout draws with every switch on, and that each switch removes its element.
    void elementsAndSwitches_data()
    {
        // Also serves personalization, blackAndWhite, emojiDoNotBreakLayouts and missingImages,
        // whose data functions call this one, so a layout added here runs through all of them.
        QTest::addColumn<int>("layout");
        for (int layout : { ClassicPortrait, ModernPortrait, ClassicCompact, ModernCompact })
            QTest::newRow(LAYOUT_NAMES[layout]) << layout;
    }
    void elementsAndSwitches()
    {
        QFETCH(int, layout);
        const bool compact = isCompact(layout);
        {
            // The first drawing has every switch on and proves that the elements appear at all.
            // Without it, the checks below that something is gone could pass on a layout that
            // never draws it.
            RecordingSurface surface;
            BadgeDrawContext ctx = contextFor(surface, layout);
            everySwitchOn(ctx.config);
            LAYOUTS[layout](ctx);
            QVERIFY(surface.findImage(LOGO));
            QVERIFY(surface.findImage(COMPANY_LOGO));
            QVERIFY(surface.findImage(QR));
            // Compact layouts never draw the picture or the date, and the event name only without a logo.
            QCOMPARE(surface.findImage(PICTURE) != nullptr, !compact);
            QCOMPARE(surface.findText("15.06.2026") != nullptr, !compact);
            QCOMPARE(surface.findText("Summit 2026") != nullptr, !compact);
        }
        // One drawing per switch with only that switch off, on a new surface and a new context, so
        // neither calls nor settings carry over from the switch before.
        for (const ElementSwitch &element : ELEMENT_SWITCHES) {
            RecordingSurface surface;
            BadgeDrawContext ctx = contextFor(surface, layout);
            everySwitchOn(ctx.config);
            ctx.config.*element.field = false;
            LAYOUTS[layout](ctx);
            // The branches go by the switch's key, and an unknown key fails. A switch added to
            // ELEMENT_SWITCHES therefore needs a branch here that says what disappears with it.
            // The company name and logo branches also check that the other of the two stays.
            const QString key = QString::fromLatin1(element.key);
            const QStringList texts = surface.drawnTexts();
            if (key == "showProfilePicture")
                QVERIFY(!surface.findImage(PICTURE));
            else if (key == "showPosition")
                QVERIFY(!texts.contains("Engineer"));
            else if (key == "showCompanyName")
                QVERIFY(!texts.contains("Acme") && surface.findImage(COMPANY_LOGO));
            else if (key == "showCompanyLogo")
                QVERIFY(texts.contains("Acme") && !surface.findImage(COMPANY_LOGO));
            else if (key == "showCompanyType")
                QVERIFY(!texts.contains("STARTUP"));
            else if (key == "showEmail")
                QVERIFY(!texts.contains("jane@example.com"));
            else if (key == "showEventLogo") // the compact header falls back to the event name
                QVERIFY(!surface.findImage(LOGO) && texts.contains("Summit 2026"));
            else if (key == "showEventName")
                QVERIFY(!texts.contains("Summit 2026"));
            else if (key == "showEventDate")
                QVERIFY(!texts.contains("15.06.2026"));
            else if (key == "showQrCode")
                QVERIFY(!surface.findImage(QR));
            else
                QFAIL(qPrintable(key));
        }
    }

    // A personalization replaces the name and hides picture, position and QR code; the rest follows the switches.
    void personalization_data() { elementsAndSwitches_data(); }
    void personalization()
    {
        QFETCH(int, layout);
        RecordingSurface surface;
        BadgeDrawContext ctx = contextFor(surface, layout);
        everySwitchOn(ctx.config);
        ctx.input.personalization = QStringLiteral("Jo Guest");
        LAYOUTS[layout](ctx);
        const QStringList texts = surface.drawnTexts();
        // The modern layouts draw an ordinary first name in black, but a personalization is one
        // text without parts and takes the main colour in all four layouts.
        QCOMPARE(textCall(surface, "Jo Guest").color, ACCENT);
        QVERIFY(!texts.contains("Jane") && !texts.contains("Jane Doe") && !texts.contains("Doe"));
        QVERIFY(!texts.contains("Engineer"));
        QVERIFY(!surface.findImage(PICTURE));
        QVERIFY(!surface.findImage(QR));
        QVERIFY(texts.contains("Acme") && texts.contains("STARTUP") && texts.contains("jane@example.com"));
        QVERIFY(surface.findImage(LOGO) && surface.findImage(COMPANY_LOGO));
    }

    void blackAndWhite_data() { elementsAndSwitches_data(); }
    // The main colour stays set to ACCENT, so the flag has to override it as well as the greys.
    // The event logo is off so that the event name is drawn in the compact layouts too.
    void blackAndWhite()
    {
        QFETCH(int, layout);
        RecordingSurface surface;
        BadgeDrawContext ctx = contextFor(surface, layout);
        everySwitchOn(ctx.config);
        ctx.config.showEventLogo = false;
        ctx.blackAndWhite = true;
        LAYOUTS[layout](ctx);
        // Counts the bars, rules and texts that were checked. Images carry their own colours and
        // are skipped. The minimum of 7 at the end keeps the test from passing on a page that is
        // nearly empty.
        int coloured = 0;
        for (const DrawCall &call : surface.calls) {
            if (call.kind == DrawCall::Image)
                continue;
            ++coloured;
            QVERIFY2(call.color == BLACK, qPrintable(call.text));
        }
        QVERIFY(coloured >= 7);
    }

    // With the QR code the compact text column stops 2.5 mm left of it and the name's size range shrinks.
    void compactQrCode_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<double>("heightMm");
        QTest::addColumn<double>("sideMm");
        // The expected side is the page height less the layout's top and bottom margins, at most
        // 22 mm. Classic keeps 3 mm at each edge: 25 - 6 = 19, while 29 - 6 = 23 is cut to 22.
        // Modern keeps 2.5 mm: 25 - 5 = 20.
        QTest::newRow("classic 29 mm") << int(ClassicCompact) << 29.0 << 22.0;
        QTest::newRow("modern 29 mm") << int(ModernCompact) << 29.0 << 22.0;
        QTest::newRow("classic 28 mm") << int(ClassicCompact) << 28.0 << 22.0;
        QTest::newRow("classic 25 mm") << int(ClassicCompact) << 25.0 << 19.0;
        QTest::newRow("modern 27 mm") << int(ModernCompact) << 27.0 << 22.0;
        QTest::newRow("modern 25 mm") << int(ModernCompact) << 25.0 << 20.0;
    }
    void compactQrCode()
    {
        QFETCH(int, layout);
        QFETCH(double, heightMm);
        QFETCH(double, sideMm);
        const bool classic = layout == ClassicCompact;
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, heightMm);
        ctx.config.showEventLogo = false;
        ctx.config.showPosition = false;
        // A name this short fits the narrowed column at the largest size, so the size checked at
        // the end is the upper limit itself and not the result of fitting.
        ctx.input.participant.insert("firstName", "Jo");
        ctx.input.participant.insert("lastName", "Li");
        LAYOUTS[layout](ctx);
        const DrawCall *qr = surface.findImage(QR);
        QVERIFY(qr);
        const double side = mmToPt(sideMm);
        QCOMPARE_PT(qr->width, side);
        QCOMPARE_PT(qr->height, side);
        QCOMPARE_PT(qr->x, ctx.pageWidth - mmToPt(3.5) - side);
        QCOMPARE_PT(qr->y, (ctx.pageHeight - side) / 2);
        // Classic starts its column 3.5 mm from the left and centres the texts in it; modern
        // starts at 6.5 mm and aligns them left. On a 29 mm label the code begins at 62 - 3.5 - 22
        // = 36.5 mm, so the column ends at 34 mm and is 30.5 mm wide for classic, 27.5 mm for
        // modern.
        const double columnX = mmToPt(classic ? 3.5 : 6.5);
        const double columnWidth = qr->x - mmToPt(2.5) - columnX;
        for (const DrawCall &call : surface.texts()) {
            QCOMPARE_PT(call.x, classic ? columnX + centerOffset(columnWidth, call.width) : columnX);
            QVERIFY(call.x + call.width <= qr->x - mmToPt(2.5) + 0.001);
        }
        QCOMPARE(textCall(surface, classic ? "Jo Li" : "Li").size, classic ? 16.0 : 15.0);
    }

    // Without a QR code the text column is the full width and the name may grow to 20 / 18 pt.
    void compactWithoutQrCode_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("switchOn");
        // Either the switch is on and there is no image, or the image is there and the switch is
        // off. Both have to give the space back to the text.
        QTest::newRow("classic, no QR image") << int(ClassicCompact) << true;
        QTest::newRow("classic, switch off") << int(ClassicCompact) << false;
        QTest::newRow("modern, no QR image") << int(ModernCompact) << true;
        QTest::newRow("modern, switch off") << int(ModernCompact) << false;
    }
    void compactWithoutQrCode()
    {
        QFETCH(int, layout);
        QFETCH(bool, switchOn);
        const bool classic = layout == ClassicCompact;
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 29);
        ctx.config.showQrCode = switchOn;
        if (switchOn)
            ctx.qrImage.reset();
        ctx.input.participant.insert("firstName", "Jo");
        ctx.input.participant.insert("lastName", "Li");
        ctx.config.showPosition = false;
        ctx.config.showCompanyType = false;
        ctx.config.showEventLogo = false;
        // Too long for the column at the e-mail's size, so it has to be cut.
        const QString email = QStringLiteral("a.very.long.address.for.testing@subdomain.example.com");
        ctx.config.showEmail = true;
        ctx.input.participant.insert("email", email);
        LAYOUTS[layout](ctx);
        QVERIFY(!surface.findImage(QR));
        const double columnX = mmToPt(classic ? 3.5 : 6.5);
        // The column now reaches to 3.5 mm from the right edge: 62 - 7 = 55 mm for classic and 62
        // - 6.5 - 3.5 = 52 mm for modern.
        const double columnWidth = ctx.pageWidth - mmToPt(classic ? 7 : 10);
        for (const DrawCall &call : surface.texts())
            QCOMPARE_PT(call.x, classic ? columnX + centerOffset(columnWidth, call.width) : columnX);
        QCOMPARE(textCall(surface, classic ? "Jo Li" : "Li").size, classic ? 20.0 : 18.0);
        // The e-mail is the lowest row and is drawn last.
        const DrawCall mail = surface.texts().last();
        QVERIFY(mail.text.endsWith(QStringLiteral("\u2026")));
        QVERIFY(mail.width <= columnWidth);
        // The cut text must also come within 10 pt of the column's width, so that no more is taken
        // off than necessary.
        QVERIFY(mail.width > columnWidth - 10);
    }

    // With only the name and the e-mail, one gap lies between them and the block is centred vertically.
    void compactNameAndEmailOnly_data() { compactWithoutQrCode_data(); }
    // Only the layout column of the borrowed table is read here; the QR code is switched off in
    // every row.
    void compactNameAndEmailOnly()
    {
        QFETCH(int, layout);
        const bool classic = layout == ClassicCompact;
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 29);
        ctx.config = BadgeConfig {};
        for (const ElementSwitch &element : ELEMENT_SWITCHES)
            ctx.config.*element.field = false;
        ctx.config.showEmail = true;
        ctx.input.participant.insert("firstName", "Jo");
        // An empty last name leaves modern with a single name line, so both layouts draw exactly
        // two texts and the same gap formula holds. A single part takes the main colour in modern
        // too.
        ctx.input.participant.insert("lastName", classic ? "Li" : "");
        LAYOUTS[layout](ctx);
        QCOMPARE(surface.texts().size(), 2);
        const DrawCall name = surface.texts().at(0);
        const DrawCall mail = surface.texts().at(1);
        QCOMPARE(name.color, ACCENT);
        const double top = ctx.pageHeight - mmToPt(classic ? 3 : 2.5);
        const double contentHeight = ctx.pageHeight - mmToPt(classic ? 6 : 5);
        const double h = name.size + 7.5;
        // Two rows make three spaces. For classic with a 20 pt name that is (65.197 - 27.5) / 3 =
        // 12.57 pt, which the upper limit of 1.8 mm cuts to 5.102. The rest of the height is then
        // split evenly above and below, which the next line works out.
        const double gap = std::clamp((contentHeight - h) / 3, mmToPt(0.8), mmToPt(1.8));
        const double start = top - (contentHeight - (h + gap)) / 2;
        QCOMPARE_PT(name.y, start - name.size);
        QCOMPARE_PT(mail.y, start - name.size - gap - 7.5);
    }

    // No name at all: the name row is absent from the gap computation.
    void compactWithoutName()
    {
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 29);
        ctx.config.showEventLogo = false;
        ctx.config.showPosition = false;
        ctx.qrImage.reset();
        // One part is missing from the object and the other is a JSON null; both have to count as
        // no name.
        ctx.input.participant.remove("firstName");
        ctx.input.participant.insert("lastName", QJsonValue::Null);
        drawClassicCompact(ctx);
        QCOMPARE(surface.drawnTexts(), (QStringList { "Summit 2026", "Acme", "STARTUP" }));
        const double contentHeight = ctx.pageHeight - mmToPt(6);
        const double h = 7 + mmToPt(4) + 7;
        // Three rows leave four spaces: (65.197 - 25.339) / 4 = 9.965 pt, cut to 5.102. Had the
        // empty name row been counted, the header and the company type would lie further apart
        // than the two gaps checked below.
        const double gap = std::clamp((contentHeight - h) / 4, mmToPt(0.8), mmToPt(1.8));
        QCOMPARE_PT(gap, mmToPt(1.8));
        const double start = ctx.pageHeight - mmToPt(3) - (contentHeight - (h + 2 * gap)) / 2;
        QCOMPARE_PT(textCall(surface, "Summit 2026").y, start - 7);
        QCOMPARE_PT(textCall(surface, "STARTUP").y, start - h - 2 * gap);
    }

    // The compact header logo is 3.5 mm high, its width from its aspect ratio; one wider than the text
    // column is scaled down to it. The header event name is then dropped.
    void compactHeaderLogo_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");
        // A 400 x 100 logo is 4:1, so 3.5 mm high gives 14 mm wide. At 3000 x 100 the same height
        // would need 105 mm; the width is held to the 55 or 52 mm column and the height drops to a
        // thirtieth of it, about 1.8 mm, to keep the ratio.
        QTest::newRow("classic") << int(ClassicCompact) << 400 << 14.0 << 3.5;
        QTest::newRow("modern") << int(ModernCompact) << 400 << 14.0 << 3.5;
        QTest::newRow("classic, wider than the column") << int(ClassicCompact) << 3000 << 55.0 << 55.0 / 30;
        QTest::newRow("modern, wider than the column") << int(ModernCompact) << 3000 << 52.0 << 52.0 / 30;
    }
    void compactHeaderLogo()
    {
        QFETCH(int, layout);
        QFETCH(int, pixelWidth);
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 29);
        ctx.qrImage.reset();
        ctx.config.showPosition = false;
        ctx.images.insert(LOGO_URL, EmbeddedImage { LOGO, pixelWidth, 100 });
        LAYOUTS[layout](ctx);
        const DrawCall *logo = surface.findImage(LOGO);
        QVERIFY(logo);
        QCOMPARE_PT(logo->height, mmToPt(heightMm));
        QCOMPARE_PT(logo->width, mmToPt(widthMm));
        QVERIFY(logo->x >= 0 && logo->x + logo->width <= ctx.pageWidth);
        QVERIFY(!surface.findText("Summit 2026"));
    }

    // A company row that ends up empty still takes its height in the portrait layouts, not in the compact ones.
    void emptyCompanyRow_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<double>("shift");
        // The shift is the height of the empty row and the 1 mm under it: 5 + 1 mm in classic
        // portrait, 4 + 1 mm in modern portrait.
        QTest::newRow("classic portrait") << int(ClassicPortrait) << mmToPt(6);
        QTest::newRow("modern portrait") << int(ModernPortrait) << mmToPt(5);
        QTest::newRow("classic compact") << int(ClassicCompact) << 0.0;
        QTest::newRow("modern compact") << int(ModernCompact) << 0.0;
    }
    void emptyCompanyRow()
    {
        QFETCH(int, layout);
        QFETCH(double, shift);
        // Returns the height of the company type with the company row switched on or off. The
        // company has no logo and its name is switched off, so a row that is on has nothing to
        // show. The type has an id but no name of its own, and "INVESTOR" comes from the built-in
        // names.
        const auto typeBaseline = [layout](bool withCompanyRow) {
            RecordingSurface surface;
            BadgeDrawContext ctx = contextFor(surface, layout);
            ctx.qrImage.reset();
            QJsonObject company { { "name", "Acme" }, { "type", QJsonObject { { "id", 4 } } } };
            ctx.config.showCompanyName = false;
            ctx.config.showCompanyLogo = withCompanyRow;
            ctx.input.participant.insert("company", company);
            LAYOUTS[layout](ctx);
            return textCall(surface, "INVESTOR").y;
        };
        // An empty row pushes the type down, to a smaller y, so the value without the row comes
        // first to make the shift positive.
        QCOMPARE_PT(typeBaseline(false) - typeBaseline(true), shift);
    }

    // A name that does not go whole on two lines at 10 pt takes a third line rather than losing words;
    // an event logo wider than the content is scaled down to it.
    void classicPortraitLongNameAndLogo()
    {
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 99);
        const QString personalization
            = QStringLiteral("Maximilian Alexander Bartholomew von Habsburg-Lothringen und Este");
        ctx.input.personalization = personalization;
        ctx.images.insert(LOGO_URL, EmbeddedImage { LOGO, 1000, 100 }); // 100 mm wide at 10 mm high
        drawClassicPortrait(ctx);
        QList<DrawCall> name;
        // Among the texts of this layout only the name has the main colour, so the colour picks
        // out its lines in the order they were drawn.
        for (const DrawCall &call : surface.texts()) {
            if (call.color == ACCENT)
                name.append(call);
        }
        QCOMPARE(name.size(), 3);
        QStringList lines;
        for (const DrawCall &line : name) {
            QCOMPARE(line.size, name[0].size);
            QVERIFY(line.width <= ctx.pageWidth - mmToPt(10));
            lines.append(line.text);
        }
        QVERIFY(name[0].size >= 10);
        // A line may end right after a hyphen.
        QCOMPARE(lines.join(' ').replace("- ", "-"), personalization);
        const DrawCall *logo = surface.findImage(LOGO);
        // The content is 62 - 10 = 52 mm wide, so the 10:1 logo shrinks from 100 x 10 mm to 52 x
        // 5.2 mm and starts right at the 5 mm margin.
        QCOMPARE_PT(logo->width, ctx.pageWidth - mmToPt(10));
        QCOMPARE_PT(logo->height, (ctx.pageWidth - mmToPt(10)) / 10);
        QCOMPARE_PT(logo->x, mmToPt(5));
    }

    // The Modern event logo is scaled down to 35 mm wide, or to the content width when that is smaller.
    void modernLogoScaleDown_data()
    {
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<double>("expectedWidthMm");
        QTest::addColumn<double>("expectedHeightMm");
        // The logo starts out 7 mm high. At 4:1 that is 28 mm wide and fits; at 10:1 it would be
        // 70 mm and is cut to 35 x 3.5 mm. On a 29 mm label the content is only 29 - 8 - 4 = 17 mm
        // wide, which gives 17 x 1.7 mm.
        QTest::newRow("fits") << 62.0 << 400 << 28.0 << 7.0;
        QTest::newRow("limited to 35 mm") << 62.0 << 1000 << 35.0 << 3.5;
        QTest::newRow("limited to content width") << 29.0 << 1000 << 17.0 << 1.7;
    }
    void modernLogoScaleDown()
    {
        QFETCH(double, widthMm);
        QFETCH(int, pixelWidth);
        QFETCH(double, expectedWidthMm);
        QFETCH(double, expectedHeightMm);
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, widthMm, 99);
        ctx.images.insert(LOGO_URL, EmbeddedImage { LOGO, pixelWidth, 100 });
        drawModernPortrait(ctx);
        const DrawCall *logo = surface.findImage(LOGO);
        QVERIFY(logo);
        QCOMPARE_PT(logo->width, mmToPt(expectedWidthMm));
        QCOMPARE_PT(logo->height, mmToPt(expectedHeightMm));
        QCOMPARE_PT(logo->x, mmToPt(8));
        QCOMPARE_PT(logo->y, ctx.pageHeight - mmToPt(5) - logo->height);
        const DrawCall *picture = surface.findImage(PICTURE);
        // The picture follows the scaled height of the logo, so a flatter logo moves everything
        // below it up.
        QCOMPARE_PT(picture->y + picture->height, logo->y - mmToPt(3));
    }

    // Follows the modern cursor from top to bottom, with each expected value built on the one
    // before it, so the first failing comparison shows where the run departs.
    void modernPortraitGeometry()
    {
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 99);
        ctx.config.showEmail = true;
        drawModernPortrait(ctx);
        const QList<DrawCall> rects = surface.ofKind(DrawCall::Rect);
        QCOMPARE(rects.size(), 1);
        QCOMPARE_PT(rects[0].x, 0);
        QCOMPARE_PT(rects[0].y, 0);
        QCOMPARE_PT(rects[0].width, mmToPt(4));
        QCOMPARE_PT(rects[0].height, ctx.pageHeight);
        const DrawCall *picture = surface.findImage(PICTURE);
        // Top margin 5 mm, logo 7 mm and a gap of 3 mm: the picture and the name both start at 99
        // - 15 = 84 mm.
        const double top = ctx.pageHeight - mmToPt(5) - mmToPt(7) - mmToPt(3);
        QCOMPARE_PT(picture->x, mmToPt(8));
        QCOMPARE_PT(picture->width, mmToPt(14));
        QCOMPARE_PT(picture->y, top - mmToPt(14));
        const DrawCall &first = textCall(surface, "Jane");
        const DrawCall &last = textCall(surface, "Doe");
        QCOMPARE_PT(first.x, mmToPt(8 + 14 + 3));
        QCOMPARE_PT(first.y, top - 16);
        QCOMPARE_PT(last.y, top - 16 - mmToPt(0.5) - 16);
        // The picture reaches lower than the two name lines, so the rule follows it.
        const QList<DrawCall> rules = surface.ofKind(DrawCall::Line);
        QCOMPARE(rules.size(), 2);
        // The picture is 39.685 pt high and the two name lines with their 0.5 mm gap 33.417 pt, so
        // the picture sets the rule, 3 mm below its lower edge.
        const double ruleY = top - mmToPt(14) - mmToPt(3);
        QCOMPARE_PT(rules[0].y, ruleY);
        QCOMPARE_PT(rules[0].x, mmToPt(8));
        QCOMPARE_PT(rules[0].x2, ctx.pageWidth - mmToPt(4));
        const double positionY = ruleY - mmToPt(3) - 11;
        QCOMPARE_PT(textCall(surface, "Engineer").y, positionY);
        const double companyTop = positionY - mmToPt(0.5);
        // The 11 pt text is centred in a 4 mm row, here without the 0.18 lift of the classic
        // layouts. The type below is measured from the row: 4 mm of row and 1 mm of space.
        QCOMPARE_PT(textCall(surface, "Acme").y, companyTop - (mmToPt(4) - 11) / 2 - 11);
        QCOMPARE_PT(textCall(surface, "STARTUP").y, companyTop - mmToPt(5) - 8);
        const double emailY = companyTop - mmToPt(5) - 8 - mmToPt(1.5) - 9;
        QCOMPARE_PT(textCall(surface, "jane@example.com").y, emailY);
        QCOMPARE_PT(rules[1].y, emailY - mmToPt(2) - mmToPt(1));
        QCOMPARE_PT(textCall(surface, "Summit 2026").y, rules[1].y - mmToPt(2) - 9);
        QCOMPARE_PT(textCall(surface, "15.06.2026").y, rules[1].y - mmToPt(2) - 9 - mmToPt(0.5) - 9);
        const DrawCall *qr = surface.findImage(QR);
        QCOMPARE_PT(qr->x + qr->width, ctx.pageWidth - mmToPt(4));
        QCOMPARE_PT(qr->y, mmToPt(3));
        QCOMPARE_PT(qr->width, mmToPt(14));
    }

    // Modern portrait company name wraps onto two lines, with the logo beside it centred on the text block.
    void modernPortraitCompanyBlock()
    {
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 99);
        ctx.config.showCompanyLogo = true;
        ctx.config.showPosition = false;
        // QJsonObject hands out copies, so the changed company has to be inserted into the
        // participant again to take effect.
        QJsonObject company = ctx.input.participant.value("company").toObject();
        company.insert("name", "International Business Machines");
        ctx.input.participant.insert("company", company);
        drawModernPortrait(ctx);
        QList<DrawCall> lines;
        // With the position switched off, the company name is the only text in TEXT_GREY, so the
        // colour picks out its lines.
        for (const DrawCall &call : surface.texts()) {
            if (call.color == TEXT_GREY)
                lines.append(call);
        }
        QCOMPARE(lines.size(), 2);
        const DrawCall *logo = surface.findImage(COMPANY_LOGO);
        const double logoWidth = mmToPt(12);
        QCOMPARE_PT(logo->width, logoWidth);
        QCOMPARE_PT(lines[0].x, mmToPt(8) + logoWidth + mmToPt(2));
        // The height of the text block: two lines of 11 pt and 0.3 mm between them, 22.850 pt
        // together. This replaces the 4 mm row of a one-line name, and the company type follows 1
        // mm below it.
        const double tb = 22 + mmToPt(0.3);
        const double companyTop = surface.ofKind(DrawCall::Line).first().y - mmToPt(3);
        QCOMPARE_PT(lines[0].y, companyTop - 11);
        QCOMPARE_PT(lines[1].y, companyTop - 22 - mmToPt(0.3));
        // Half of what the block has over the logo's 4 mm goes below it: (22.850 - 11.339) / 2 =
        // 5.756 pt above the block's lower edge.
        QCOMPARE_PT(logo->y, companyTop - tb + (tb - mmToPt(4)) / 2);
        QCOMPARE_PT(textCall(surface, "STARTUP").y, companyTop - tb - mmToPt(1) - 8);
        for (const DrawCall &line : lines)
            QVERIFY(line.x + line.width <= ctx.pageWidth - mmToPt(4));
    }

    // On a 29 mm label the column beside the picture would have no width: the name goes below the
    // picture, in one column, whole and at full size.
    void modernPortraitNarrowLabelSingleColumn()
    {
        RecordingSurface surface;
        // The content is 29 - 8 - 4 = 17 mm wide, and the picture takes 14 mm and the gap beside
        // it 3 mm, so nothing is left for a name there.
        BadgeDrawContext ctx = makeContext(surface, 29, 90);
        ctx.config.showPosition = false;
        ctx.config.showCompanyName = false;
        ctx.config.showCompanyType = false;
        ctx.config.showEventName = false;
        ctx.config.showEventDate = false;
        drawModernPortrait(ctx);
        const DrawCall *picture = surface.findImage(PICTURE);
        QVERIFY(picture);
        QCOMPARE(surface.drawnTexts(), (QStringList { "Jane", "Doe" }));
        for (const DrawCall &call : surface.texts()) {
            QCOMPARE(call.size, 16.0);
            QCOMPARE_PT(call.x, mmToPt(8));
        }
        QCOMPARE_PT(textCall(surface, "Jane").y, picture->y - mmToPt(3) - 16);
    }

    // A last name whose longest word does not fit beside the picture at 10 pt goes below it, at the
    // common size of both parts, every word whole.
    void modernPortraitNameParts()
    {
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 99);
        const QString lastName = QStringLiteral("Wolfeschlegelsteinhausen Bergerdorff Langname");
        ctx.input.participant.insert("firstName", "Jane");
        ctx.input.participant.insert("lastName", lastName);
        drawModernPortrait(ctx);
        QList<DrawCall> name;
        // The bold font and the colours would also match the company type at 8 pt and the event
        // name at 9 pt; the size limit leaves only the name.
        for (const DrawCall &call : surface.texts()) {
            if (call.font == FontFace::Bold && (call.color == BLACK || call.color == ACCENT) && call.size > 9)
                name.append(call);
        }
        QVERIFY(name.size() >= 2 && name.size() <= 3);
        QCOMPARE(name[0].text, QStringLiteral("Jane"));
        QCOMPARE(name[0].color, BLACK);
        const double size = name[0].size;
        // Below 16 pt shows that the name was shrunk, and 10 pt is the least it may shrink to.
        // Both parts have to share the size, even though "Jane" alone would fit at 16.
        QVERIFY(size < 16 && size >= 10);
        QStringList last;
        for (const DrawCall &call : name.mid(1)) {
            QCOMPARE(call.size, size);
            QCOMPARE(call.color, ACCENT);
            QVERIFY(call.width <= ctx.pageWidth - mmToPt(12));
            last.append(call.text);
        }
        QCOMPARE(last.join(' '), lastName);
        // The baseline plus the font size is the top of the first name line, which has to lie
        // under the picture's lower edge.
        QVERIFY(name[0].y + size < surface.findImage(PICTURE)->y);
    }

    // The name parts are JSON values so that a row can pass null as well as an empty string. The
    // black column says for each line whether it is black or in the main colour: black only for a
    // first name that has a last name after it.
    void modernCompactNames_data()
    {
        QTest::addColumn<QJsonValue>("first");
        QTest::addColumn<QJsonValue>("last");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<bool>>("black");
        QTest::newRow("both") << QJsonValue("Jane") << QJsonValue("Doe") << QStringList { "Jane", "Doe" }
                              << QList<bool> { true, false };
        // The asterisk stands for a line whose exact cut depends on the font; the test then checks
        // how it was cut instead of comparing the text.
        QTest::newRow("a word too long even at the smallest size is cut and marked")
            << QJsonValue("Jo") << QJsonValue("Wolfeschlegelsteinhausenbergerdorffvoralternwaren")
            << QStringList { "Jo", "*" } << QList<bool> { true, false };
        // The surrounding spaces have to be trimmed, and a part that stands alone takes the main
        // colour even when it is the first name.
        QTest::newRow("first only") << QJsonValue(" Cher ") << QJsonValue() << QStringList { "Cher" }
                                    << QList<bool> { false };
        QTest::newRow("last only") << QJsonValue() << QJsonValue("Prince") << QStringList { "Prince" }
                                   << QList<bool> { false };
        QTest::newRow("neither") << QJsonValue("") << QJsonValue(QJsonValue::Null) << QStringList {} << QList<bool> {};
    }
    void modernCompactNames()
    {
        QFETCH(QJsonValue, first);
        QFETCH(QJsonValue, last);
        QFETCH(QStringList, lines);
        QFETCH(QList<bool>, black);
        RecordingSurface surface;
        BadgeDrawContext ctx = makeContext(surface, 62, 29);
        ctx.config = BadgeConfig {};
        for (const ElementSwitch &element : ELEMENT_SWITCHES)
            ctx.config.*element.field = false;
        ctx.input.participant.insert("firstName", first);
        ctx.input.participant.insert("lastName", last);
        drawModernCompact(ctx);
        const QList<DrawCall> texts = surface.texts();
        QCOMPARE(texts.size(), lines.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (lines[i] == "*") {
                QVERIFY(texts[i].text.endsWith(QStringLiteral("\u2026")));
                // Without its ellipsis the text must be the beginning of the word, so characters
                // may be taken only from the end.
                QVERIFY(
                    QString("Wolfeschlegelsteinhausenbergerdorffvoralternwaren").startsWith(texts[i].text.chopped(1)));
                QVERIFY(texts[i].width <= ctx.pageWidth - mmToPt(10));
                QCOMPARE(texts[i].size, NAME_FLOOR);
            } else {
                QCOMPARE(texts[i].text, lines[i]);
            }
            QCOMPARE(texts[i].color, black[i] ? BLACK : ACCENT);
            // Both lines share one size, so the long last name brings "Jo" down to NAME_FLOOR with
            // it.
            QCOMPARE(texts[i].size, texts[0].size);
            QCOMPARE_PT(texts[i].x, mmToPt(6.5));
        }
        if (texts.size() == 2)
            QCOMPARE_PT(texts[1].y, texts[0].y - mmToPt(0.5) - texts[1].size);
    }

    // Characters outside the BMP and emoji are measured and cut as whole code points.
    void emojiDoNotBreakLayouts_data() { elementsAndSwitches_data(); }
    void emojiDoNotBreakLayouts()
    {
        QFETCH(int, layout);
        RecordingSurface surface;
        BadgeDrawContext ctx = contextFor(surface, layout);
        everySwitchOn(ctx.config);
        // One character to the reader but two UTF-16 units in a QString, so the 60 repeats below
        // are 120 units, and a cut counted in units could split a pair.
        const QString party = QString::fromUcs4(U"\U0001F389");
        QString longEmoji;
        for (int i = 0; i < 60; ++i)
            longEmoji += party;
        ctx.input.participant.insert("firstName", party + "Jane");
        ctx.input.participant.insert("lastName", longEmoji);
        ctx.input.participant.insert("email", longEmoji + "@example.com");
        ctx.input.participant.insert("position", QString::fromUcs4(U"\U0001D400\U0001D401 ") + longEmoji);
        ctx.eventName = longEmoji;
        LAYOUTS[layout](ctx);
        for (const DrawCall &call : surface.texts()) {
            QVERIFY(!call.text.isEmpty());
            // A text that ends in a high surrogate or starts with a low one was cut or wrapped in
            // the middle of a pair.
            QVERIFY2(!call.text.back().isHighSurrogate(), qPrintable(call.text));
            QVERIFY2(!call.text.front().isLowSurrogate(), qPrintable(call.text));
        }
    }

    // A custom width field left empty gives a 0 mm label; every layout still draws without failing.
    void degenerateLabels()
    {
        // Margins and gaps take more than these labels have, so widths and heights left for the
        // content can come out at zero or below. All four layouts have to get through each of the
        // six sizes and still draw something.
        for (double widthMm : { 0.0, 1.0 }) {
            for (double heightMm : { 0.0, 1.0, 5.0 }) {
                for (Layout layout : LAYOUTS) {
                    RecordingSurface surface;
                    BadgeDrawContext ctx = makeContext(surface, widthMm, heightMm);
                    everySwitchOn(ctx.config);
                    layout(ctx);
                    QVERIFY(!surface.calls.isEmpty());
                }
            }
        }
    }

    void chooser_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");
        QTest::addColumn<int>("layout");
        QTest::newRow("classic portrait") << "classic" << 62.0 << 99.0 << int(ClassicPortrait);
        QTest::newRow("classic compact") << "classic" << 62.0 << 29.0 << int(ClassicCompact);
        // The template id chooses only between classic and modern; portrait or compact follows
        // from the label's size. So "compact" on a 62 x 100 mm label gives the classic portrait,
        // and "compact-modern" at 62 x 60 mm the modern portrait.
        QTest::newRow("old compact id is classic") << "compact" << 62.0 << 100.0 << int(ClassicPortrait);
        QTest::newRow("unknown id is classic") << "fancy" << 102.0 << 51.0 << int(ClassicCompact);
        QTest::newRow("modern portrait") << "modern" << 29.0 << 62.0 << int(ModernPortrait);
        QTest::newRow("modern compact at 45 mm") << "modern" << 62.0 << 45.0 << int(ModernCompact);
        QTest::newRow("old compact-modern id") << "compact-modern" << 62.0 << 60.0 << int(ModernPortrait);
        QTest::newRow("wide label is compact") << "compact-modern" << 100.0 << 70.0 << int(ModernCompact);
    }
    void chooser()
    {
        QFETCH(QString, templateId);
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        QFETCH(int, layout);
        // One surface takes what drawBadge chose and the other the expected layout drawn directly.
        // The contexts are temporaries that end with their statement, while the surfaces stay for
        // the comparison.
        RecordingSurface chosen, expected;
        drawBadge(makeContext(chosen, widthMm, heightMm), templateId, widthMm, heightMm);
        LAYOUTS[layout](makeContext(expected, widthMm, heightMm));
        // The sizes are compared first because the loop below uses the same index for both lists.
        QCOMPARE(chosen.calls.size(), expected.calls.size());
        QCOMPARE(chosen.drawnTexts(), expected.drawnTexts());
        for (qsizetype i = 0; i < chosen.calls.size(); ++i) {
            QCOMPARE(chosen.calls[i].kind, expected.calls[i].kind);
            QCOMPARE(chosen.calls[i].x, expected.calls[i].x);
            QCOMPARE(chosen.calls[i].y, expected.calls[i].y);
            QCOMPARE(chosen.calls[i].width, expected.calls[i].width);
        }
    }

    // An image counts only when its URL is set and it loaded; the layouts then skip it and keep going.
    void missingImages_data() { elementsAndSwitches_data(); }
    void missingImages()
    {
        QFETCH(int, layout);
        RecordingSurface surface;
        BadgeDrawContext ctx = contextFor(surface, layout);
        everySwitchOn(ctx.config);
        // Three ways to have no usable image: the company logo keeps its URL but has no loaded
        // image, the event logo has neither, and the picture is loaded with a size of 0 x 0, from
        // which no aspect ratio can be formed.
        ctx.images.remove(LOGO_URL);
        ctx.images.remove(COMPANY_LOGO_URL);
        ctx.images.insert(PICTURE_URL, EmbeddedImage { PICTURE, 0, 0 });
        ctx.input.logo.reset();
        LAYOUTS[layout](ctx);
        QCOMPARE(surface.ofKind(DrawCall::Image).size(), 1); // only the QR code
        QVERIFY(surface.findText("Acme"));
        // Without the event logo the compact header falls back to the event name, so it appears in
        // all four layouts.
        QCOMPARE(surface.findText("Summit 2026") != nullptr, true);
    }
};

// Supplies main(), which runs each private slot as a test, once for every row of the data function
// with the same name. The moc file is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
