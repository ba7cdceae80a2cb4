/*
 * Checks the badge code's font loading and metrics reading against the bundled fonts. Glyph
 * indexes, advances and text widths are compared with FreeType's answers, with a copy of the font
 * whose larger character maps are hidden, and with sums worked out in the tests; damaged bytes and
 * unreadable files come last. Loaded fonts are cached and shared between the tests, so a test that
 * alters bytes works on its own copy. Qt Test runs the slots in order of declaration, so the race
 * test must stay first: after any other load it would only find a filled cache.
 */
#include "badge/fontmetrics.h"
#include "badge/fonts.h"
#include "native/error.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

using namespace lumbra::badge;

class TestLayoutFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first so that the loads really race.
    void concurrentFirstUseSharesOneInstance()
    {
        // Eight tasks, four per face. Comparing addresses rather than contents shows that racing
        // callers were given the very instance that later callers get.
        QList<QFuture<const LoadedFont *>> futures;
        for (int i = 0; i < 8; ++i)
            futures.append(QtConcurrent::run([i] { return &loadedFont(i % 2 ? FontFace::Bold : FontFace::Regular); }));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(futures[i].result(), &loadedFont(i % 2 ? FontFace::Bold : FontFace::Regular));
    }

    void bundledFontsLoad()
    {
        for (FontFace face : { FontFace::Regular, FontFace::Bold }) {
            const LoadedFont &font = loadedFont(face);
            QVERIFY(font.metrics.isValid());
            // The length 4 is spelled out because the literal begins with a zero byte. Without it
            // the prefix would be empty, and every array starts with an empty prefix.
            QVERIFY(font.bytes.startsWith(QByteArray("\x00\x01\x00\x00", 4)));
            QVERIFY(font.metrics.glyphCount() > 1000);
            QVERIFY(font.metrics.unitsPerEm() > 0);
            QCOMPARE(&loadedFont(face), &font); // cached, not reloaded
        }
        // Catches the two faces being mapped to the same font or swapped.
        QVERIFY(regularMetrics().textWidth(QStringLiteral("Name"), 12)
            < boldMetrics().textWidth(QStringLiteral("Name"), 12));
    }

    // An independent TrueType reader (FreeType through QRawFont) must agree on every glyph and advance.
    void agreesWithFreeType_data()
    {
        QTest::addColumn<int>("face");
        QTest::newRow("regular") << int(FontFace::Regular);
        QTest::newRow("bold") << int(FontFace::Bold);
    }
    void agreesWithFreeType()
    {
        QFETCH(int, face);
        const LoadedFont &font = loadedFont(FontFace(face));
        const int upm = font.metrics.unitsPerEm();
        // With a pixel size equal to the units per em, one pixel is one font unit, so the advances
        // can be compared without scaling. Hinting is off because it could round them.
        QRawFont raw(font.bytes, upm, QFont::PreferNoHinting);
        QVERIFY(raw.isValid());
        // Includes enclosed letters outside the BMP, which only the format 12 character map holds.
        const QString sample = QStringLiteral("Jürgen Öffentliche Einrichtung ß € … — 0123456789 AVAWAY fi ЖЩ αβγ ")
            + QString::fromUcs4(U"\U0001F130\U0001F12F\U0001F600");
        const QList<quint32> rawGlyphs = raw.glyphIndexesForString(sample);
        const std::vector<char32_t> points = codePoints(sample);
        // glyphIndexesForString gives one glyph per code point and does no shaping, so "fi" stays
        // two glyphs. The loop below relies on this to use one index for both lists.
        QCOMPARE(qsizetype(points.size()), rawGlyphs.size());
        const QList<QPointF> rawAdvances = raw.advancesForGlyphIndexes(rawGlyphs, QRawFont::UseDesignMetrics);
        for (size_t i = 0; i < points.size(); ++i) {
            QCOMPARE(quint32(font.metrics.glyphFor(points[i])), rawGlyphs[qsizetype(i)]);
            QCOMPARE(double(font.metrics.advance(font.metrics.glyphFor(points[i]))), rawAdvances[qsizetype(i)].x());
        }
        // Samples every seventh glyph by index, which also reaches glyphs that no character of the
        // sample text maps to.
        for (quint16 glyph = 0; glyph < font.metrics.glyphCount(); glyph += 7) {
            const QList<QPointF> advance
                = raw.advancesForGlyphIndexes(QList<quint32> { glyph }, QRawFont::UseDesignMetrics);
            QCOMPARE(double(font.metrics.advance(glyph)), advance.first().x());
        }
    }

    // Without its format 12 subtables the font is read through format 4: the same BMP map, nothing beyond it.
    void format4Fallback()
    {
        const LoadedFont &font = loadedFont(FontFace::Regular);
        QVERIFY(font.metrics.glyphFor(U'\U0001F130') != 0);
        QByteArray bytes = font.bytes;
        // TrueType numbers are big-endian: the bytes 0x01 0x02 read as 258. The uchar casts keep
        // bytes from 0x80 up from turning negative. The array is captured by reference, so reads
        // see the patches made below.
        const auto u16 = [&](qsizetype at) { return (quint32(uchar(bytes[at])) << 8) | uchar(bytes[at + 1]); };
        const auto u32 = [&](qsizetype at) { return (u16(at) << 16) | u16(at + 2); };
        qsizetype cmap = -1;
        for (quint32 i = 0; i < u16(4); ++i) {
            // The table directory follows a 12-byte header with 16 bytes per table: the tag comes
            // first and the offset 8 bytes in. Record 2, for example, starts at 44 and has its
            // offset at 52.
            if (bytes.mid(12 + i * 16, 4) == "cmap")
                cmap = u32(12 + i * 16 + 8);
        }
        QVERIFY(cmap > 0);
        int hidden = 0;
        for (quint32 i = 0; i < u16(cmap + 2); ++i) {
            // Encoding records are 8 bytes each after a 4-byte header. The platform number is in
            // the first two bytes, so record + 1 is its low byte; the subtable offset at record +
            // 4 counts from the start of cmap, not of the file.
            const qsizetype record = cmap + 4 + i * 8;
            if (u16(cmap + u32(record + 4)) == 12) {
                bytes[record + 1] = 1; // Macintosh platform: not a Unicode map, so it is skipped
                ++hidden;
            }
        }
        // Guards the test itself: if nothing had been hidden, the comparisons below would pass
        // without touching format 4.
        QCOMPARE(hidden, 2);
        const FontMetrics bmpOnly(bytes);
        QVERIFY(bmpOnly.isValid());
        for (char32_t c = 0; c < 0x10000; ++c)
            QCOMPARE(bmpOnly.glyphFor(c), font.metrics.glyphFor(c));
        QCOMPARE(bmpOnly.glyphFor(U'\U0001F130'), quint16(0));
    }

    void textWidthIsSumOfAdvances()
    {
        const FontMetrics &m = regularMetrics();
        const double units = m.advance(m.glyphFor('A')) + m.advance(m.glyphFor('V'));
        // "AV" is a pair that fonts commonly kern, so a width that included kerning would differ
        // from the plain sum.
        QCOMPARE(m.textWidth(QStringLiteral("AV"), 10), units * 10 / m.unitsPerEm()); // no kerning
        QCOMPARE(m.textWidth(QString(), 10), 0.0);
        QCOMPARE(m.advance(60000), 0);
    }

    // Outside the BMP: a surrogate pair is one code point; unmapped ones fall back to .notdef.
    void supplementaryCodePoints()
    {
        const FontMetrics &m = regularMetrics();
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QCOMPARE(emoji.size(), 2);
        QCOMPARE(codePoints(emoji), std::vector<char32_t> { U'\U0001F600' });
        QCOMPARE(m.glyphFor(U'\U0001F600'), quint16(0));
        QCOMPARE(m.glyphFor(0x10FFFF), quint16(0));
        QCOMPARE(m.glyphFor(0xFFFFFFFF), quint16(0));
        // The missing glyph is counted once for the surrogate pair, not once for each of its two
        // UTF-16 units.
        QCOMPARE(m.textWidth(emoji, 10), m.advance(0) * 10.0 / m.unitsPerEm());
        // A high surrogate without its partner is kept as a code point of its own and must not
        // swallow the letter after it.
        const QString lone = QString(QChar(0xD83D)) + QLatin1Char('a');
        QCOMPARE(codePoints(lone), (std::vector<char32_t> { 0xD83D, U'a' }));
    }

    // Truncated and corrupted bytes must never crash; they give an invalid or partial instance.
    void malformedBytesDoNotCrash()
    {
        const QByteArray good = fontBytes(FontFace::Regular);
        QVERIFY(!FontMetrics(QByteArray()).isValid());
        // The header announces 0xffff tables, but the data ends right after that count.
        QVERIFY(!FontMetrics(QByteArray("\x00\x01\x00\x00\xff\xff", 6)).isValid());
        for (qsizetype length : { 4, 12, 100, 400, 2000, 20000, int(good.size() / 2), int(good.size() - 1) }) {
            FontMetrics m(good.left(length));
            m.textWidth(QStringLiteral("Probe ü €"), 10);
            // Validity is left open, since a cut font may still be partly readable. The units per
            // em must stay positive because text widths are divided by it.
            QCOMPARE(m.unitsPerEm() > 0, true);
        }
        // The fixed seed repeats the same 200 corruptions on each run, so a failure can be
        // reproduced.
        QRandomGenerator random(42);
        for (int round = 0; round < 200; ++round) {
            QByteArray broken = good;
            for (int i = 0; i < 40; ++i)
                broken[random.bounded(qsizetype(2000))] = char(random.bounded(256));
            FontMetrics m(broken);
            m.textWidth(QStringLiteral("Probe ü € ") + QString::fromUcs4(U"\U0001F600"), 10);
            QVERIFY(m.unitsPerEm() > 0);
        }
    }

    void unreadableFontFails()
    {
        const QString missing = QStringLiteral(":/assets/fonts/Missing.ttf");
        try {
            loadFontFile(missing);
            QFAIL("no error");
        } catch (const lumbra::Error &error) {
            // Opening the same path again yields the system's own reason, so the expected message
            // does not depend on its wording.
            QFile probe(missing);
            QVERIFY(!probe.open(QIODevice::ReadOnly));
            QCOMPARE(error.message(),
                QStringLiteral("Failed to load font ") + missing + QStringLiteral(": ") + probe.errorString());
        }
        QTemporaryDir dir;
        const QString junk = dir.filePath(QStringLiteral("junk.ttf"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a font");
        // Closing flushes the buffered text to disk before the loader opens the file.
        file.close();
        try {
            loadFontFile(junk);
            QFAIL("no error");
        } catch (const lumbra::Error &error) {
            QVERIFY(error.message().startsWith(QStringLiteral("Failed to load font ") + junk + QStringLiteral(": ")));
        }
    }
};

QTEST_MAIN(TestLayoutFonts)
#include "tst_layoutfonts.moc"
