/*
 * Tests the badge layout helpers: unit conversion, centring, wrapping, fitting and truncating
 * text, and the labels of company types. Most text tests measure on a fake surface where width
 * depends only on the number of code points and the size, so the expected lines can be worked out
 * by hand; a counting variant bounds the work spent on very long texts. Qt Test runs a slot once
 * for each row built by the slot of the same name ending in _data, and QFETCH finds the columns by
 * name, so those names and types must match the addColumn calls.
 */
#include "badge/fontmetrics.h"
#include "badge/layoutkit.h"
#include "support/recordingsurface.h"

#include <QTest>

using namespace lumbra::badge;
using lumbra::test::RecordingSurface;

namespace {

// Every code point is size / 10 wide, so that at size 10 a limit of n points holds n characters.
class MonoSurface : public DrawingSurface {
public:
    // Counts code points, not UTF-16 units, so a surrogate pair is as wide as a letter. "abc" is 3
    // wide at size 10 and 2.55 at size 8.5; the fit tests depend on this scaling.
    double textWidth(const QString &text, FontFace, double size) const override
    {
        return double(codePoints(text).size()) * size / 10;
    }
    void drawText(const QString &, FontFace, double, double, double, Rgb) override { }
    void fillRect(double, double, double, double, Rgb) override { }
    void drawLine(double, double, double, double, double, Rgb) override { }
    void drawImage(const EmbeddedImage &, double, double, double, double) override { }
};

// Like MonoSurface, but U+0301 (a combining mark) has no width, and every measurement is counted.
class CountingSurface : public MonoSurface {
public:
    // Combining marks are subtracted again, so "aa" followed by any number of them is still 2 wide
    // at size 10.
    double textWidth(const QString &text, FontFace, double size) const override
    {
        ++measurements;
        return double(codePoints(text).size() - text.count(QChar(0x301))) * size / 10;
    }
    // Mutable because textWidth is const. It keeps growing until a test sets it back to 0.
    mutable int measurements = 0;
};

// The ellipsis is a single character and takes one character's width of the limit in the cases
// below.
const QString E = QStringLiteral("\u2026");
// One code point stored as two UTF-16 units, used to show that a cut never falls between the two.
const QString GRIN = QString::fromUcs4(U"\U0001F600");

} // namespace

class TestLayoutKit : public QObject {
    Q_OBJECT

    MonoSurface m_mono;

private Q_SLOTS:
    void units()
    {
        QCOMPARE(mmToPt(25.4), 72.0);
        QVERIFY(qAbs(mmToPt(1) - 2.834646) < 1e-6);
        QVERIFY(qAbs(mmToPt(99) - 280.630) < 0.001);
        QCOMPARE(centerOffset(10, 4), 3.0);
        // An item wider than its space gets a negative offset, (10 - 14) / 2 = -2, so it overhangs
        // equally on both sides instead of being clamped to 0.
        QCOMPARE(centerOffset(10, 14), -2.0);
    }

    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("expected");

        // Text without words gives no lines at all, not one empty line.
        QTest::newRow("empty") << QString() << 10.0 << 2 << QStringList();
        QTest::newRow("blank") << QStringLiteral("   ") << 10.0 << 2 << QStringList();
        QTest::newRow("fits on one line")
            << QStringLiteral("Hello world") << 11.0 << 2 << QStringList { "Hello world" };
        QTest::newRow("white space runs collapse")
            << QStringLiteral("  a \t b\n ") << 10.0 << 2 << QStringList { "a b" };
        QTest::newRow("greedy") << QStringLiteral("Hello big world") << 9.0 << 2
                                << QStringList { "Hello big", "world" };
        QTest::newRow("width is inclusive")
            << QStringLiteral("abcde fgh") << 5.0 << 2 << QStringList { "abcde", "fgh" };
        // The second line has 5 characters and the ellipsis makes 6, within the limit of 7, so the
        // last word stays whole. In the next row "bravo" already fills the limit of 5 and gives up
        // a letter for the ellipsis.
        QTest::newRow("stop at maxLines, ellipsis fits")
            << QStringLiteral("one two three four") << 7.0 << 2 << QStringList { "one two", "three" + E };
        QTest::newRow("stop at maxLines, ellipsis shortens")
            << QStringLiteral("alpha bravo charlie") << 5.0 << 2 << QStringList { "alpha", "brav" + E };
        QTest::newRow("one line") << QStringLiteral("one two") << 3.0 << 1 << QStringList { "on" + E };
        QTest::newRow("char fallback") << QStringLiteral("abcdefghij") << 4.0 << 3
                                       << QStringList { "abcd", "efgh", "ij" };
        // The word needs three lines and has two. "ij" is dropped without an ellipsis, because the
        // cut falls inside the first word.
        QTest::newRow("cut single word is not marked")
            << QStringLiteral("abcdefghij") << 4.0 << 2 << QStringList { "abcd", "efgh" };
        // A word too long for any line still starts on a new line; it does not fill the two places
        // left after "ab".
        QTest::newRow("long word after a line")
            << QStringLiteral("ab cdefgh") << 4.0 << 3 << QStringList { "ab", "cdef", "gh" };
        // Here the cut falls in a later word, so the ellipsis is due: "cdef" fills the line and
        // loses one letter to make room for it.
        QTest::newRow("cut inside a later word, words dropped, is marked")
            << QStringLiteral("ab cdefghij klm") << 4.0 << 2 << QStringList { "ab", "cde" + E };
        // The broken first word ends within the line limit, so the text goes on normally: "ef gh"
        // would be 5 wide, "gh" moves to the last line and takes the ellipsis for the dropped
        // words.
        QTest::newRow("dropped word after a broken one is marked")
            << QStringLiteral("abcdef gh ij kl") << 4.0 << 3 << QStringList { "abcd", "ef", "gh" + E };
        // A line takes at least one character even when that exceeds the limit; otherwise wrapping
        // could not advance.
        QTest::newRow("character wider than the limit stands alone")
            << QStringLiteral("abc") << 0.5 << 5 << QStringList { "a", "b", "c" };
        // The first word alone uses up both lines, so there is no ellipsis although "c" and "de"
        // are lost.
        QTest::newRow("zero width") << QStringLiteral("abc de") << 0.0 << 2 << QStringList { "a", "b" };
        QTest::newRow("surrogate pairs are one character")
            << GRIN + GRIN + GRIN + GRIN + GRIN << 2.0 << 3 << QStringList { GRIN + GRIN, GRIN + GRIN, GRIN };
        QTest::newRow("surrogate pair kept whole by the ellipsis") << QStringLiteral("ab ") + GRIN + GRIN
                + QStringLiteral(" cd") << 3.0 << 2 << QStringList { "ab", GRIN + GRIN + E };
    }
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(double, maxWidth);
        QFETCH(int, maxLines);
        QFETCH(QStringList, expected);
        QCOMPARE(wrapText(m_mono, text, FontFace::Regular, 10, maxWidth, maxLines), expected);
    }

    void fit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxSize");
        QTest::addColumn<double>("minSize");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<double>("size");
        QTest::addColumn<QStringList>("lines");

        // With nothing to place, the maximum size is reported unchanged.
        QTest::newRow("empty") << QString() << 18.0 << 10.0 << 50.0 << 2 << 18.0 << QStringList();
        QTest::newRow("fits at max") << QStringLiteral("aaaa bbbb") << 10.0 << 4.0 << 9.0 << 2 << 10.0
                                     << QStringList { "aaaa bbbb" };
        QTest::newRow("all lines used, every word whole")
            << QStringLiteral("aaaa bbbb") << 10.0 << 4.0 << 4.5 << 2 << 10.0 << QStringList { "aaaa", "bbbb" };
        // Nine characters are 0.9 times the size wide. Size 9 gives 8.1, just over the limit of 8,
        // and 8.5 gives 7.65, so the search stops there.
        QTest::newRow("steps down by half points")
            << QStringLiteral("aaaa bbbb") << 10.0 << 4.0 << 8.0 << 1 << 8.5 << QStringList { "aaaa bbbb" };
        QTest::newRow("min size itself is tried")
            << QStringLiteral("aaaa bbbb") << 10.0 << 8.5 << 8.0 << 1 << 8.5 << QStringList { "aaaa bbbb" };
        // Sizes 10, 9.5 and 9 all leave "cccc" without a line. At size 9 a character is 0.9 wide,
        // so "bbbb" with an ellipsis would be 4.5 and is shortened to 3.6.
        QTest::newRow("fallback at min size, cut and marked")
            << QStringLiteral("aaaa bbbb cccc") << 10.0 << 9.0 << 4.0 << 2 << 9.0 << QStringList { "aaaa", "bbb" + E };
        // Half-point steps from 10 go from 9 to 8.5 and would skip the minimum of 8.7. It is used
        // all the same, and the text is 7.83 wide there.
        QTest::newRow("fallback uses the wrap at min size off the grid")
            << QStringLiteral("aaaa bbbb") << 10.0 << 8.7 << 8.0 << 1 << 8.7 << QStringList { "aaaa bbbb" };
        // At size 10 two lines could be filled by breaking the long word, but a size is accepted
        // only if words stay whole. Six characters are 4.2 wide at size 7 and 3.9 at 6.5.
        QTest::newRow("word cut at the last line is not placed whole")
            << QStringLiteral("ab cdefgh") << 10.0 << 5.0 << 4.0 << 2 << 6.5 << QStringList { "ab", "cdefgh" };
        QTest::newRow("one line shrinks until the word fits")
            << QStringLiteral("abcdefgh") << 10.0 << 5.0 << 4.0 << 1 << 5.0 << QStringList { "abcdefgh" };
        // Even at the minimum only five characters fit on a line, 4.5 wide, so the broken wrap is
        // returned as a last resort and "kl" is lost without an ellipsis.
        QTest::newRow("broken word never accepted")
            << QStringLiteral("abcdefghijkl") << 10.0 << 9.0 << 5.0 << 2 << 9.0 << QStringList { "abcde", "fghij" };
    }
    void fit()
    {
        QFETCH(QString, text);
        QFETCH(double, maxSize);
        QFETCH(double, minSize);
        QFETCH(double, maxWidth);
        QFETCH(int, maxLines);
        QFETCH(double, size);
        QFETCH(QStringList, lines);
        const FittedText fitted = fitText(m_mono, text, FontFace::Bold, maxSize, minSize, maxWidth, maxLines);
        // QCOMPARE allows a tiny relative difference between doubles, so sizes such as 8.7 need
        // not match to the last bit.
        QCOMPARE(fitted.size, size);
        QCOMPARE(fitted.lines, lines);
    }

    void truncate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QString() << 5.0 << QString();
        QTest::newRow("fits unchanged") << QStringLiteral("hello") << 5.0 << QStringLiteral("hello");
        QTest::newRow("shortened") << QStringLiteral("hello world") << 8.0 << "hello w" + E;
        // Truncation cuts by character and does not trim: six characters, the space included, and
        // the ellipsis make 7.
        QTest::newRow("space stays before the ellipsis") << QStringLiteral("hello world") << 7.0 << "hello " + E;
        // The ellipsis is returned even where it is itself wider than the limit, so callers cannot
        // rely on the result fitting in very narrow spaces.
        QTest::newRow("ellipsis alone") << QStringLiteral("abc") << 0.5 << E;
        QTest::newRow("supplementary characters fit") << "a" + GRIN + GRIN << 3.0 << "a" + GRIN + GRIN;
        // Four characters exceed 3, so two whole pairs go: "a", one pair and the ellipsis are
        // exactly 3 wide.
        QTest::newRow("surrogate pair removed whole") << "a" + GRIN + GRIN + GRIN << 3.0 << "a" + GRIN + E;
    }
    void truncate()
    {
        QFETCH(QString, text);
        QFETCH(double, maxWidth);
        QFETCH(QString, expected);
        QCOMPARE(truncateText(m_mono, text, FontFace::Regular, 10, maxWidth), expected);
    }

    // Platform texts can be arbitrarily long; laying one out must not measure it once per character.
    void longTextsAreMeasuredSparingly()
    {
        const QString longText(200000, QLatin1Char('a'));
        CountingSurface surface;
        QCOMPARE(truncateText(surface, longText, FontFace::Regular, 10, 8), "aaaaaaa" + E);
        // Halving a range of 200000 takes about 18 steps, so 100 leaves ample room, while removing
        // one character at a time would need nearly 200000 measurements.
        QVERIFY2(surface.measurements < 100, qPrintable(QString::number(surface.measurements)));

        const QString marks(200000, QChar(0x301));
        surface.measurements = 0;
        // The second line is only 2 wide but holds 200002 code points, so the number of characters
        // on a line cannot be bounded by its width.
        QCOMPARE(wrapText(surface, "aaaaaa" + marks, FontFace::Bold, 10, 4, 2), (QStringList { "aaaa", "aa" + marks }));
        QVERIFY2(surface.measurements < 100, qPrintable(QString::number(surface.measurements)));

        surface.measurements = 0;
        const QStringList cut = wrapText(surface, longText + " b", FontFace::Bold, 10, 4, 2);
        // The first word is cut at the last line, so no ellipsis appears even though "b" is
        // dropped as well.
        QCOMPARE(cut, (QStringList { "aaaa", "aaaa" }));
        QVERIFY2(surface.measurements < 200, qPrintable(QString::number(surface.measurements)));
    }

    // With the real Inter metrics every wrapped or truncated line stays within the limit.
    void realMetricsStayWithinWidth()
    {
        RecordingSurface surface;
        const QStringList texts { QStringLiteral("Maximilian Alexander Bartholomew von Habsburg-Lothringen"),
            QStringLiteral("Öffentliche Einrichtung für Forschung und Entwicklung"),
            QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW iiiiiiiiiiiiiiiiii"),
            GRIN + QStringLiteral(" Party ") + GRIN + GRIN + QStringLiteral(" Time") };
        for (const QString &text : texts) {
            for (double width : { 20.0, 60.0, 100.0, 155.9 }) {
                for (const QString &line : wrapText(surface, text, FontFace::Bold, 12, width, 2)) {
                    QVERIFY(!line.isEmpty());
                    // The one exception is a single character wider than the limit, which stands
                    // alone on its line.
                    QVERIFY2(surface.textWidth(line, FontFace::Bold, 12) <= width || codePoints(line).size() == 1,
                        qPrintable(line));
                }
                const QString one = truncateText(surface, text, FontFace::Regular, 9, width);
                // A lone ellipsis may exceed the limit, as in the truncation rows above.
                QVERIFY(surface.textWidth(one, FontFace::Regular, 9) <= width || one == E);
                QVERIFY(!one.endsWith(QChar(0xD83D)));
            }
        }
    }

    void companyTypes_data()
    {
        // The column holds a QJsonValue so that rows can pass a number, a text or, with a
        // default-constructed value, null.
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");

        // A known id wins over the name sent along: "Incubator" is replaced by the built-in label.
        QTest::newRow("5 de") << QJsonValue(5) << QStringLiteral("Incubator") << QStringLiteral("de")
                              << QStringLiteral("Inkubator & Accelerator");
        QTest::newRow("5 en") << QJsonValue(5) << QString() << QStringLiteral("en")
                              << QStringLiteral("Incubator & Accelerator");
        QTest::newRow("2 de") << QJsonValue(2) << QString() << QStringLiteral("de") << QStringLiteral("Unternehmen");
        QTest::newRow("1 en") << QJsonValue(1) << QString() << QStringLiteral("en") << QStringLiteral("Startup");
        QTest::newRow("id as text") << QJsonValue(QStringLiteral("3")) << QString() << QStringLiteral("de")
                                    << QStringLiteral("Forschung");
        QTest::newRow("6 de") << QJsonValue(6) << QString() << QStringLiteral("de")
                              << QStringLiteral("Öffentliche Einrichtung");
        QTest::newRow("other language is English")
            << QJsonValue(4) << QString() << QStringLiteral("fr") << QStringLiteral("Investor");
        // The rows cover the built-in ids 1 to 6. With 7, 0 or no id the given name is used as it
        // is, whatever the language.
        QTest::newRow("id 7 uses platform name") << QJsonValue(7) << QStringLiteral("Venture Studio")
                                                 << QStringLiteral("de") << QStringLiteral("Venture Studio");
        QTest::newRow("id 0 uses platform name")
            << QJsonValue(0) << QStringLiteral("Other") << QStringLiteral("en") << QStringLiteral("Other");
        QTest::newRow("no id") << QJsonValue() << QStringLiteral("NGO") << QStringLiteral("en")
                               << QStringLiteral("NGO");
        QTest::newRow("nothing") << QJsonValue() << QString() << QStringLiteral("en") << QString();
    }
    void companyTypes()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, label);
        QCOMPARE(companyTypeLabel(id, name, language), label);
    }

    // The layouts print the label in capitals with Unicode's default upper-casing.
    void companyTypeCapitals_data()
    {
        QTest::addColumn<QJsonObject>("type");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 de") << QJsonObject { { "id", 5 } } << QStringLiteral("de")
                              << QStringLiteral("INKUBATOR & ACCELERATOR");
        QTest::newRow("umlaut") << QJsonObject { { "id", 6 } } << QStringLiteral("de")
                                << QStringLiteral("ÖFFENTLICHE EINRICHTUNG");
        // One letter becomes two, so the text grows from 6 to 7 characters. Id 9 has no built-in
        // label, which lets the given name through.
        QTest::newRow("sharp s") << QJsonObject { { "id", 9 }, { "name", "Straße" } } << QStringLiteral("en")
                                 << QStringLiteral("STRASSE");
        QTest::newRow("empty label") << QJsonObject { { "id", 9 } } << QStringLiteral("en") << QString();
    }
    void companyTypeCapitals()
    {
        QFETCH(QJsonObject, type);
        QFETCH(QString, language);
        QFETCH(QString, text);
        RecordingSurface surface;
        BadgeDrawContext ctx { surface };
        ctx.language = language;
        // The type is nested as company.type in the participant, so this also tests the lookup of
        // id and name, which companyTypes bypasses by passing them directly.
        ctx.input.participant = QJsonObject { { "company", QJsonObject { { "type", type } } } };
        QCOMPARE(badgefields::companyTypeText(ctx), text);
    }
};

QTEST_MAIN(TestLayoutKit)
#include "tst_layoutkit.moc"
