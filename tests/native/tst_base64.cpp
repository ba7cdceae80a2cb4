/*
 * Checks a Base64 encoder and a strict decoder against fixed pairs, against Qt's own encoder and
 * against exact error texts. decodeBase64() returns an object with ok(), bytes and error, and
 * encodeBase64() returns the text. The rejects rows fix which problem is reported and in what
 * words, so a change to the decoder's order of checks or its messages shows up there.
 */
#include "native/base64.h"

#include <QTest>

using lumbra::native::decodeBase64;
using lumbra::native::encodeBase64;

class TestBase64 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows cover each remainder of a length divided by 3, and so two, one and no pads.
    void decodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("one byte, two pads") << "QQ==" << QByteArray("A");
        QTest::newRow("two bytes, one pad") << "QUI=" << QByteArray("AB");
        QTest::newRow("three bytes, no pad") << "QUJD" << QByteArray("ABC");
        // The bits of fb ff bf fall into the groups 62, 63, 62, 63, which gives the last two
        // letters of the alphabet in turn.
        QTest::newRow("plus and slash") << "+/+/" << QByteArray::fromHex("fbffbf");
        QTest::newRow("binary") << "AP8QgA==" << QByteArray::fromHex("00ff1080");
        QTest::newRow("pdf header") << "JVBERi0xLjcK" << QByteArray("%PDF-1.7\n");
    }
    void decodes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto decoded = decodeBase64(text);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.bytes, bytes);
    }

    // Every length and every byte value: the encoder writes what Qt's does, and the decoder reads it back.
    void roundTripsEveryLength()
    {
        QByteArray bytes;
        for (int length = 0; length < 70; ++length) {
            const QString text = encodeBase64(bytes);
            QCOMPARE(text, QString::fromLatin1(bytes.toBase64()));
            const auto decoded = decodeBase64(text);
            QVERIFY2(decoded.ok(), qPrintable(decoded.error));
            QCOMPARE(decoded.bytes, bytes);
            // Grows the input by one byte after each check, so it is always length bytes long. The
            // factor 37 is odd, so no value repeats within the 70 steps: 11, 48, 85 and so on.
            bytes.append(char(length * 37 + 11));
        }
        // Each group of three starts with one of the 65536 pairs of bytes, group 257 with 1 and 1
        // for example, and a scrambled third byte follows. The extra byte at the end forces
        // padding.
        QByteArray all(3 * 256 * 256 + 1, Qt::Uninitialized);
        for (qsizetype i = 0; i < all.size(); ++i)
            all[i] = char(i % 3 == 0 ? i / 3 / 256 : i % 3 == 1 ? i / 3 % 256 : (i * 7919) >> 3);
        QCOMPARE(encodeBase64(all), QString::fromLatin1(all.toBase64()));
    }

    void rejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("line break inside") << "QUJD\nQUJD"
                                           << "Invalid character U+000A at offset 4";
        QTest::newRow("trailing line break") << "QUJD\n"
                                             << "Invalid character U+000A at offset 4";
        QTest::newRow("blank") << "QU JD"
                               << "Invalid character U+0020 at offset 2";
        QTest::newRow("url-safe alphabet") << "QUJD-_=="
                                           << "Invalid character '-' (U+002D) at offset 4";
        // Offsets count characters from 0, and the first bad one is reported.
        QTest::newRow("non-ascii counts as one") << "Q\u00e9\U0001F600A"
                                                 << "Invalid character U+00E9 at offset 1";
        // The emoji takes two UTF-16 units in a QString but is reported as one code point, not as
        // half a pair.
        QTest::newRow("after astral character") << "QUJD\U0001F600"
                                                << "Invalid character U+1F600 at offset 4";
        // A pad followed by more data is treated as a wrong character, not as wrong padding.
        QTest::newRow("padding inside") << "QQ==QUJD"
                                        << "Invalid character '=' (U+003D) at offset 2";
        QTest::newRow("first problem wins") << "Q!JD\n"
                                            << "Invalid character '!' (U+0021) at offset 1";
        // One character left over from the groups of four holds 6 bits, too few for a byte, so no
        // padding could repair it.
        QTest::newRow("single character") << "Q"
                                          << "Invalid length: 1 character before the padding";
        QTest::newRow("five characters padded") << "QUJDR==="
                                                << "Invalid length: 5 characters before the padding";
        // The pads expected follow from the characters before them: 2 left over need two, 3 need
        // one, none need none.
        QTest::newRow("missing padding") << "QQ"
                                         << "Invalid padding: 0 \"=\" found, 2 expected";
        QTest::newRow("short padding") << "QQ="
                                       << "Invalid padding: 1 \"=\" found, 2 expected";
        QTest::newRow("extra padding") << "QUI=="
                                       << "Invalid padding: 2 \"=\" found, 1 expected";
        QTest::newRow("padding after full group") << "QUJD="
                                                  << "Invalid padding: 1 \"=\" found, 0 expected";
        QTest::newRow("padding only") << "===="
                                      << "Invalid padding: 4 \"=\" found, 0 expected";
        // R is 17, or 010001, and one byte uses only its top two bits; the rest must be zero, as
        // in Q, 16. In the next row J is 9, or 001001, whose low two bits should be zero, as in I,
        // 8.
        QTest::newRow("stray bits, one byte") << "QR=="
                                              << "Invalid last character 'R' (U+0052) at offset 1: its unused low "
                                                 "bits are not zero";
        QTest::newRow("stray bits, two bytes") << "QUJ="
                                               << "Invalid last character 'J' (U+004A) at offset 2: its unused low "
                                                  "bits are not zero";
    }
    void rejects()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const auto decoded = decodeBase64(text);
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error, error);
        // A refused text yields no partly decoded bytes.
        QVERIFY(decoded.bytes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBase64)
#include "tst_base64.moc"
