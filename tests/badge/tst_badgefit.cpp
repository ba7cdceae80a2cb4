/*
 * Draws badges and checks the outcome as geometry and as text. The matrix tests build a context
 * around a recording surface, let the layout draw into it, and then read the recorded calls: glyph
 * outlines and images are tested against the page, the bars, the rules and one another, and the
 * drawn texts against the words the badge was given. Other tests render a real PDF and compare its
 * content stream or scan its QR code. Two more call a single layout function directly and pin
 * exact sizes and positions. A recording surface belongs to one badge, and the checks make sense
 * only after the drawing call has filled it.
 */
#include "badge/fitrule.h"
#include "badge/fonts.h"
#include "badge/layoutkit.h"
#include "badge/renderer.h"
#include "badge/templates.h"
#include "badge/textshaping.h"
#include "pdfinspect.h"
#include "support/async.h"
#include "support/badgematrix.h"
#include "support/images.h"
#include "support/recordingsurface.h"

#include <QImage>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace lumbra::badge;
using lumbra::test::DrawCall;
using lumbra::test::MatrixData;
using lumbra::test::MatrixLabel;
using lumbra::test::RecordingSurface;

namespace {

// In points, about 0.18 mm. Ink may cross an edge or another box by this much before it counts, so
// rounding and boxes that merely touch raise no problem.
constexpr double TOLERANCE = 0.5;

// In points with y growing upwards, as on a PDF page, so top is the larger of the two heights.
struct Box {
    double left, bottom, right, top;
};

// The shared width and the shared height must both exceed the tolerance. A box from 0 to 10 and
// one from 9.6 to 20 share 0.4 and pass; one starting at 9 shares 1 and overlaps if the heights do
// too. Boxes that lie apart give a negative difference.
bool overlap(const Box &a, const Box &b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > TOLERANCE
        && std::min(a.top, b.top) - std::max(a.bottom, b.bottom) > TOLERANCE;
}

// What was drawn, by outline: one box per glyph of a text, one per image.
struct Drawn {
    // Names the item in a problem message: the text itself, or "image" with its handle.
    QString what;
    // Kept apart rather than merged into one outline, so that another item may reach into the free
    // space beside or above a short glyph.
    QList<Box> boxes;
};

// Measures the ink with the font, size and position of the recorded call, so the boxes are already
// in page coordinates and can be compared with those of other calls.
QList<Box> glyphBoxes(const DrawCall &call)
{
    QList<Box> boxes;
    for (const InkBox &ink : textInk(call.text, call.font, call.size, call.x, call.y))
        boxes.append({ ink.left, ink.bottom, ink.right, ink.top });
    return boxes;
}

// Everything that is wrong with the badge's geometry; empty when it fits.
QStringList geometryProblems(const RecordingSurface &surface, double width, double height)
{
    // Only texts and images are compared with one another. Bars and rules are obstacles for them,
    // so a bar that touches a bar or a rule is no problem.
    QList<Drawn> drawn;
    QList<Box> bars;
    QList<DrawCall> rules;
    for (const DrawCall &call : surface.calls) {
        // Any kind that is not a text, an image or a rectangle lands in the last branch and is
        // read as a horizontal rule from x to x2 at height y. A new kind of call needs its own
        // branch here.
        if (call.kind == DrawCall::Text)
            drawn.append({ call.text, glyphBoxes(call) });
        else if (call.kind == DrawCall::Image)
            drawn.append({ QStringLiteral("image %1").arg(call.imageHandle),
                { { call.x, call.y, call.x + call.width, call.y + call.height } } });
        else if (call.kind == DrawCall::Rect)
            bars.append({ call.x, call.y, call.x + call.width, call.y + call.height });
        else
            rules.append(call);
    }
    QStringList problems;
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        for (const Box &box : drawn[i].boxes) {
            // The lower left corner of the page is the origin, so left and bottom are checked
            // against zero and the other two against the page size.
            if (box.left < -TOLERANCE || box.bottom < -TOLERANCE || box.right > width + TOLERANCE
                || box.top > height + TOLERANCE) {
                problems.append(drawn[i].what + " leaves the page");
                // One message per item is enough, however many of its glyphs stick out.
                break;
            }
        }
        for (const Box &bar : bars)
            if (std::any_of(
                    drawn[i].boxes.begin(), drawn[i].boxes.end(), [&](const Box &b) { return overlap(b, bar); }))
                problems.append(drawn[i].what + " is on a bar");
        // A rule has no height, so the overlap test cannot be used. It must run inside the glyph's
        // box by more than the tolerance: for a glyph from 10 to 20, a rule at 10.4 passes as
        // touching the edge, one at 10.6 goes through it.
        for (const DrawCall &rule : rules)
            for (const Box &b : drawn[i].boxes)
                if (std::min(rule.x2, b.right) - std::max(rule.x, b.left) > TOLERANCE && rule.y > b.bottom + TOLERANCE
                    && rule.y < b.top - TOLERANCE) {
                    problems.append(drawn[i].what + " has a rule through it");
                    // Leaves the loop over the glyphs only; the next rule is still checked against
                    // the same item.
                    break;
                }
        // Starting after i compares each pair once and never an item with itself, so neighbouring
        // glyphs of one text may touch.
        for (qsizetype j = i + 1; j < drawn.size(); ++j) {
            // Gathers the glyph pairs into one answer, so two items that meet in several places
            // give a single message.
            bool meets = false;
            for (const Box &a : drawn[i].boxes)
                for (const Box &b : drawn[j].boxes)
                    meets = meets || overlap(a, b);
            if (meets)
                problems.append(drawn[i].what + " meets " + drawn[j].what);
        }
    }
    return problems;
}

// The name's lines in drawing order, joined as a reader would: after a hyphen directly, else with a
// space; empty when the drawn texts never spell the name.
QString drawnName(const RecordingSurface &surface, const QString &name)
{
    const QStringList texts = surface.drawnTexts();
    // The name may come after other texts such as the event's name, so every drawn text is tried
    // as its first line. The lines of the name must follow one another without a foreign text
    // between them.
    for (qsizetype start = 0; start < texts.size(); ++start) {
        QString joined;
        for (qsizetype i = start; i < texts.size(); ++i) {
            // For "Anna-", "Katharina", "Müller-", "Lüdenscheidt" this grows "Anna-",
            // "Anna-Katharina", "Anna-Katharina Müller-" and then the whole name.
            const QString next = joined.isEmpty()   ? texts[i]
                : joined.endsWith(QLatin1Char('-')) ? joined + texts[i]
                                                    : joined + QLatin1Char(' ') + texts[i];
            // As soon as the joined lines are no longer a beginning of the name, this start is
            // given up and the next one tried.
            if (!name.startsWith(next))
                break;
            joined = next;
            if (joined == name)
                return joined;
        }
    }
    return {};
}

// The words a badge may show: those of every text it was given, and their parts up to a hyphen.
QSet<QString> sourceWords(const BadgeDrawContext &ctx)
{
    // These are not among the participant's own values, so they are added by hand.
    QStringList texts { ctx.eventName, ctx.eventDate, badgefields::companyTypeText(ctx) };
    // A value that is not a string, such as a numeric id or the nested company object, turns into
    // an empty text here; that is why the company's name is fetched separately below.
    for (const QJsonValue &value : ctx.input.participant)
        texts.append(value.toString());
    if (const auto company = badgefields::company(ctx))
        texts.append(company->value("name").toString());
    QSet<QString> words;
    for (const QString &text : texts) {
        for (const QString &word : wordsOf(text)) {
            words.insert(word);
            // "Müller-Lüdenscheidt" adds "Müller-" and "Lüdenscheidt" besides the whole word, so a
            // line broken after the hyphen does not count as cut. A word without a hyphen gives
            // itself again, which the set absorbs.
            const QStringList pieces = word.split(QLatin1Char('-'));
            for (qsizetype i = 0; i < pieces.size(); ++i)
                words.insert(pieces[i] + (i + 1 < pieces.size() ? QStringLiteral("-") : QString()));
        }
    }
    return words;
}

// Texts whose words are not all whole: a cut word must end the text, carry the ellipsis and be the
// start of a word.
QStringList unmarkedCuts(const RecordingSurface &surface, const QSet<QString> &words)
{
    QStringList cut;
    for (const QString &text : surface.drawnTexts()) {
        // The words still to be found whole. A last word that carries the ellipsis is taken off
        // first, because it is judged by its beginning only.
        QStringList shown = wordsOf(text);
        if (text.endsWith(ELLIPSIS) && !shown.isEmpty()) {
            // Drops the ellipsis, one character: "Senior Vice Pres…" leaves "Pres", which passes
            // as the start of "President". When nothing is left in front of the ellipsis, the cut
            // fell between two words and is fine.
            const QString start = shown.takeLast().chopped(1);
            if (!start.isEmpty() && std::none_of(words.begin(), words.end(), [&](const QString &word) {
                    return word.startsWith(start);
                }))
                cut.append(text);
        }
        // These words carry no mark, so they must match a source word exactly. A text with two
        // unknown words is listed twice, which does no harm, as the callers only ask whether the
        // list is empty.
        for (const QString &word : shown)
            if (!words.contains(word))
                cut.append(text);
    }
    return cut;
}

// Null when the badge was drawn without a QR code, so callers test the pointer before they read
// the size.
const DrawCall *qrCode(const RecordingSurface &surface)
{
    return surface.findImage(lumbra::test::MATRIX_QR);
}

// Long texts in other scripts, in place of the long data set's: first name, last name, position,
// company.
struct ScriptData {
    // Becomes part of the test row's name, so it stays plain ASCII and differs from row to row.
    const char *name;
    // This and the texts below are UTF-8 and have to be read with fromUtf8.
    const char *firstName;
    const char *lastName;
    const char *position;
    const char *company;
};

// The rows are addressed by index, and the data function takes their number from the array, so a
// new script needs nothing but an entry here. Between them they cover right-to-left text, texts
// with no spaces to break at, hyphenated names and a mix of directions.
const ScriptData SCRIPT_DATA[] = {
    { "chinese", "欧阳", "慕容思远", "国际战略合作伙伴关系高级副总裁", "中华人民共和国国际经济技术合作有限责任公司" },
    { "japanese", "山田 さくら", "長谷川-佐々木", "国際戦略パートナーシップ担当上級副社長",
        "株式会社グローバル・イノベーション・テクノロジーズ" },
    { "korean", "남궁 민준", "서현우", "국제 전략 파트너십 및 제휴 담당 수석 부사장",
        "대한민국 국제 협력 개발 주식회사" },
    { "arabic", "عبد الرحمن محمد", "الحسيني القرشي", "نائب الرئيس الأول للشراكات الاستراتيجية الدولية",
        "الشركة العربية الدولية للاستثمار والتنمية المحدودة" },
    { "hebrew", "אברהם יהושע", "בן-גוריון", "סגן נשיא בכיר לשותפויות אסטרטגיות בינלאומיות",
        "החברה הישראלית הבינלאומית לשיתוף פעולה ופיתוח" },
    { "hindi", "अर्जुन प्रकाश", "श्रीवास्तव-चतुर्वेदी", "अंतर्राष्ट्रीय रणनीतिक साझेदारी के वरिष्ठ उपाध्यक्ष",
        "भारतीय अंतर्राष्ट्रीय सहयोग एवं विकास निगम" },
    { "thai", "สมชาย", "ศรีสวัสดิ์", "รองประธานอาวุโสฝ่ายความร่วมมือระหว่างประเทศ", "บริษัท ไทยอินเตอร์เนชั่นแนล จำกัด" },
    { "mixed", "Dr. محمد", "Ali Al-Hashimi", "Director of شراكات Partnerships", "مجموعة Meridel Group" },
};

} // namespace

// Qt Test runs a slot once per row of the table its "_data" partner fills. The column names there
// and the names in QFETCH must agree in spelling and type.
class TestBadgeFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every preset, both templates, three data sets: on the page, off the bars, nothing over
    // anything, the name whole, a QR code big enough to scan. (Rotation is a page attribute only and
    // leaves the layout as it is.)
    void everyPresetFits_data()
    {
        // The row carries the preset's index, not the preset, and the test looks it up again, so
        // matrixLabels() has to return the same order on both calls.
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("templateId");
        // Cast to MatrixData in the test, and also the index into MATRIX_DATA_NAMES, so the two
        // must keep the same order.
        QTest::addColumn<int>("data");
        const QList<MatrixLabel> labels = lumbra::test::matrixLabels();
        for (qsizetype i = 0; i < labels.size(); ++i)
            for (const char *templateId : { "classic", "modern" })
                for (int data = 0; data < 3; ++data)
                    QTest::addRow(
                        "%s %s %s", qPrintable(labels[i].name), templateId, lumbra::test::MATRIX_DATA_NAMES[data])
                        << int(i) << QString::fromLatin1(templateId) << data;
    }
    void everyPresetFits()
    {
        QFETCH(int, label);
        QFETCH(QString, templateId);
        QFETCH(int, data);
        const MatrixLabel size = lumbra::test::matrixLabels().at(label);
        // A fresh surface per row; calls left over from another badge would show up as overlaps.
        RecordingSurface surface;
        const BadgeDrawContext ctx = lumbra::test::matrixContext(surface, size, MatrixData(data));
        // Takes millimetres, while the page size in the context, used by the checks below, is in
        // points.
        drawBadge(ctx, templateId, size.widthMm, size.heightMm);

        const QStringList problems = geometryProblems(surface, ctx.pageWidth, ctx.pageHeight);
        // The drawn texts go into the message because the problems alone do not show how the lines
        // were wrapped.
        QVERIFY2(
            problems.isEmpty(), qPrintable(problems.join("; ") + "\n  drawn: " + surface.drawnTexts().join(" | ")));
        const QString name = lumbra::test::matrixName(MatrixData(data));
        // drawnName gives either the whole name or nothing, so this fails when a line of the name
        // is cut, missing or out of order.
        QVERIFY2(drawnName(surface, name) == name, qPrintable(surface.drawnTexts().join(" | ")));
        const QStringList cut = unmarkedCuts(surface, sourceWords(ctx));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        if (const DrawCall *qr = qrCode(surface)) {
            // The thousandth of a point absorbs rounding in the conversion from millimetres.
            QVERIFY(qr->width >= mmToPt(QR_MIN_SIDE_MM) - 0.001);
            QCOMPARE(qr->width, qr->height);
        }
        // A QR code is given up only where nothing but the name is left.
        if (!qrCode(surface)) {
            // Stricter than drawnName, which allows other texts around the name: here everything
            // drawn, joined by the same hyphen rule, must be the name and nothing else.
            QString joined;
            for (const QString &text : surface.drawnTexts())
                joined
                    += (joined.isEmpty() || joined.endsWith(QLatin1Char('-')) ? QString() : QStringLiteral(" ")) + text;
            QVERIFY2(joined == name, qPrintable(surface.drawnTexts().join(" | ")));
        }
    }

    // The long data set in other scripts, every preset and template: as above, the shaped runs'
    // widths and outlines deciding wrapping, shrinking and the ellipsis.
    void everyPresetFitsInEveryScript_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("templateId");
        // An index into SCRIPT_DATA.
        QTest::addColumn<int>("script");
        const QList<MatrixLabel> labels = lumbra::test::matrixLabels();
        for (qsizetype i = 0; i < labels.size(); ++i)
            for (const char *templateId : { "classic", "modern" })
                for (int script = 0; script < int(std::size(SCRIPT_DATA)); ++script)
                    QTest::addRow("%s %s %s", qPrintable(labels[i].name), templateId, SCRIPT_DATA[script].name)
                        << int(i) << QString::fromLatin1(templateId) << script;
    }
    void everyPresetFitsInEveryScript()
    {
        QFETCH(int, label);
        QFETCH(QString, templateId);
        QFETCH(int, script);
        const MatrixLabel size = lumbra::test::matrixLabels().at(label);
        const ScriptData &data = SCRIPT_DATA[script];
        RecordingSurface surface;
        // The long data set supplies whatever the script row does not replace, such as the event.
        // The context is not const here, because its participant is changed before drawing.
        BadgeDrawContext ctx = lumbra::test::matrixContext(surface, size, MatrixData::Long);
        // A reference, so the inserts below reach the context that is drawn.
        QJsonObject &participant = ctx.input.participant;
        participant.insert("firstName", QString::fromUtf8(data.firstName));
        participant.insert("lastName", QString::fromUtf8(data.lastName));
        participant.insert("position", QString::fromUtf8(data.position));
        // value() hands out a copy, so the changed company has to be inserted again. Its other
        // keys survive that way.
        QJsonObject company = participant.value("company").toObject();
        company.insert("name", QString::fromUtf8(data.company));
        participant.insert("company", company);
        drawBadge(ctx, templateId, size.widthMm, size.heightMm);

        const QStringList problems = geometryProblems(surface, ctx.pageWidth, ctx.pageHeight);
        QVERIFY2(
            problems.isEmpty(), qPrintable(problems.join("; ") + "\n  drawn: " + surface.drawnTexts().join(" | ")));
        // Built from the replaced names; matrixName() would still give those of the long data set.
        const QString name = QString::fromUtf8(data.firstName) + ' ' + QString::fromUtf8(data.lastName);
        QVERIFY2(drawnName(surface, name) == name, qPrintable(surface.drawnTexts().join(" | ")));
        // sourceWords reads the context after the replacement, so the allowed words are those of
        // this script.
        const QStringList cut = unmarkedCuts(surface, sourceWords(ctx));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        // The code may have been given up for lack of room, but one that is drawn keeps its
        // minimum side.
        if (const DrawCall *qr = qrCode(surface))
            QVERIFY(qr->width >= mmToPt(QR_MIN_SIDE_MM) - 0.001);
    }

    // Rotation turns the page and nothing else: every portrait preset draws the same fitted content
    // rotated as upright (compact labels are never rotated).
    void rotationKeepsTheFittedLayout()
    {
        // One request serves all sizes; the loop sets size, template and rotation anew before each
        // render.
        BadgeRenderRequest request;
        request.participant
            = QJsonObject { { "id", 4711 }, { "firstName", "Anna-Katharina" }, { "lastName", "Müller-Lüdenscheidt" },
                  { "position", "Senior Vice President of International Partnerships" },
                  { "email", "anna-katharina.mueller@example.com" },
                  { "company", QJsonObject { { "name", "Internationale Gesellschaft für Zusammenarbeit" } } } };
        request.event = QJsonObject { { "name", "Meridel Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
        request.platformUrl = QStringLiteral("https://events.example.com");
        request.config.showEmail = true;
        // The page's /Contents entry is a reference such as "12 0 R"; its first part is the object
        // number of the stream. Only the decoded drawing commands are compared, since the page
        // attribute for the rotation is meant to differ.
        const auto content = [](const QByteArray &pdf) {
            const lumbra::test::PdfFile file(pdf);
            return file.decodedStream(
                file.page().value(QLatin1String("/Contents")).toString().section(' ', 0, 0).toInt());
        };
        for (const MatrixLabel &label : lumbra::test::matrixLabels()) {
            if (isCompactLabel(label.widthMm, label.heightMm))
                continue;
            for (const char *templateId : { "classic", "modern" }) {
                request.widthMm = label.widthMm;
                request.heightMm = label.heightMm;
                request.templateId = QString::fromLatin1(templateId);
                // Set back for every template, because the previous round left it true.
                request.rotate = false;
                const QByteArray upright = content(lumbra::test::await(renderBadgePdf(request)));
                request.rotate = true;
                const QByteArray rotated = content(lumbra::test::await(renderBadgePdf(request)));
                // Two empty streams would be equal too, so the upright one must hold something.
                QVERIFY2(!upright.isEmpty() && rotated == upright, qPrintable(label.name + " " + templateId));
            }
        }
    }

    // A badge squeezed down to the smallest QR code (10 mm, with text close above it) still scans
    // from a 300 dpi render.
    void smallestQrCodeStillScans()
    {
        // A plain square that serves as both the profile picture and the logo. They take up
        // height, which pushes the QR code down to its smallest side.
        QImage square(60, 60, QImage::Format_RGB32);
        square.fill(qRgb(40, 90, 160));
        const QString png
            = "data:image/png;base64," + QString::fromLatin1(lumbra::test::encoded(square, "PNG").toBase64());
        BadgeRenderRequest request;
        request.participant
            = QJsonObject { { "id", 4711 }, { "firstName", "Anna-Katharina" }, { "lastName", "Müller-Lüdenscheidt" },
                  { "position", "Senior Vice President of International Partnerships" },
                  { "email", "anna-katharina.mueller@example.com" }, { "profilePicture", png },
                  { "company", QJsonObject { { "name", "Internationale Gesellschaft für Zusammenarbeit" } } } };
        request.event = QJsonObject { { "name", "Meridel Summit 2026" }, { "startTime", "2026-06-15T09:00:00Z" } };
        request.logo = png;
        request.platformUrl = QStringLiteral("https://events.example.com");
        request.config.showEmail = true;
        // Narrow tape. The height is not set here, so the request's own default applies.
        request.widthMm = 29;
        const lumbra::test::PdfFile pdf(lumbra::test::await(renderBadgePdf(request)));
        const QByteArray content
            = pdf.decodedStream(pdf.page().value(QLatin1String("/Contents")).toString().section(' ', 0, 0).toInt());
        // An image in a PDF is placed by a matrix whose first and fourth numbers are its width and
        // height: 10 mm x 72 / 25.4 = 28.3465 pt. The blank at the end keeps a longer number from
        // matching.
        QVERIFY2(content.contains("28.3465 0 0 28.3465 "), content.constData()); // drawn 10 mm square
        // Reads the code back from the rendered page. In the name part of the address the letters
        // are lower case, spaces have become hyphens and each "ü" is left out, so "Müller" appears
        // as "mller".
        QCOMPARE(
            pdf.qrCodes(), QStringList { "https://events.example.com/users/anna-katharina-mller-ldenscheidt/4711" });
    }

    // Classic portrait measures against a content width of the page less 10 mm: a word just that
    // wide stays at 18 pt, one just wider goes down to 17.5 pt. Both lie within 1 pt of it, so a
    // margin moved by even half a millimetre a side shows.
    void classicPortraitContentWidth_data()
    {
        QTest::addColumn<bool>("wider");
        QTest::newRow("just fits") << false;
        QTest::newRow("just too wide") << true;
    }
    void classicPortraitContentWidth()
    {
        QFETCH(bool, wider);
        const MatrixLabel label { QStringLiteral("62mm x 100mm"), 62, 100 };
        // 52 mm, about 147.40 pt.
        const double contentWidth = mmToPt(62 - 10);
        QString word;
        // Starts at the far end of the side searched: the wider case looks for the smallest width
        // above the limit, the other for the largest at or below it.
        double best = wider ? 1e9 : 0;
        // 12 x 8 x 4 = 384 words. The three letters differ in width, so their mixtures come in
        // fine steps around the limit.
        for (int a = 0; a < 12; ++a)
            for (int i = 0; i < 8; ++i)
                for (int r = 0; r < 4; ++r) {
                    // Repeats each letter by its count: a = 2, i = 1, r = 0 gives "Waai". The "W"
                    // keeps the word from being empty.
                    const QString candidate = "W" + QString(a, 'a') + QString(i, 'i') + QString(r, 'r');
                    const double width = fontMetrics(FontFace::Bold).textWidth(candidate, 18);
                    if (wider ? (width > contentWidth && width < best) : (width <= contentWidth && width > best)) {
                        best = width;
                        word = candidate;
                    }
                }
        // Guards the premise. If no word qualified, best would still be 1e9 or 0 and fail here.
        // Half a millimetre a side changes the width by 2.83 pt, far more than this 1 pt, and so
        // flips one of the two rows.
        QVERIFY(qAbs(best - contentWidth) < 1);
        RecordingSurface surface;
        BadgeDrawContext ctx = lumbra::test::matrixContext(surface, label, MatrixData::Typical);
        // One word without a hyphen, so there is nowhere to wrap it and only the size can give
        // way.
        ctx.input.personalization = word;
        drawClassicPortrait(ctx);
        const DrawCall *name = surface.findText(word);
        QVERIFY2(name, qPrintable(surface.drawnTexts().join(" | ")));
        // A word of at most 148.40 pt at 18 pt comes to about 144.3 pt at 17.5 pt, so a single
        // step down is enough.
        QCOMPARE(name->size, wider ? 17.5 : 18.0);
    }

    // A compact block that fits only with its rows 0.8 mm apart gets exactly that gap, as designed.
    void compactSmallestRowGap_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("classic") << 0;
        QTest::newRow("modern") << 1;
    }
    void compactSmallestRowGap()
    {
        QFETCH(int, style);
        const bool classic = style == 0;
        // Six rows of 61.3 pt (59.3 pt in Modern) in a content area of 26 mm leave less than 0.8 mm
        // per gap, but the block still fits with 0.8 mm gaps.
        const MatrixLabel label { QStringLiteral("compact"), 62, classic ? 32.0 : 31.0 };
        RecordingSurface surface;
        BadgeDrawContext ctx = lumbra::test::matrixContext(surface, label, MatrixData::Typical);
        // Without code and logo only the text rows are left; the email switched on below is the
        // sixth of them.
        ctx.qrImage.reset();
        ctx.config.showEventLogo = false;
        ctx.config.showEmail = true;
        // Short texts throughout, so no row wraps or shrinks and the sizes below are the full
        // ones.
        ctx.input.participant.insert("firstName", "Jo");
        ctx.input.participant.insert("lastName", classic ? "Li" : "");
        ctx.input.participant.insert("position", "Engineer");
        QJsonObject acme = ctx.input.participant.value("company").toObject();
        acme.insert("name", "Acme");
        ctx.input.participant.insert("company", acme);
        ctx.eventName = QStringLiteral("Summit");
        classic ? drawClassicCompact(ctx) : drawModernCompact(ctx);

        const QList<DrawCall> texts = surface.texts();
        // Checked before the texts are taken by index below.
        QCOMPARE(texts.size(), 6);
        const double gap = mmToPt(0.8);
        // Relies on the drawing order, which here runs from top to bottom.
        const DrawCall &header = texts[0], &name = texts[1], &company = texts[2], &position = texts[3],
                       &type = texts[4], &email = texts[5];
        QCOMPARE(name.size, 18.0 + (classic ? 2 : 0));
        // Heights grow upwards, so going down the badge means subtracting. The name's y is the
        // lower edge of its row.
        const double companyTop = name.y - gap;
        QCOMPARE_LE(qAbs(header.y - gap - name.size - name.y), 0.001);
        // The company's row is 4 mm (11.34 pt) high, more than its 9.5 pt text. The text is
        // centred, which adds 0.92 pt to the row's bottom, and lifted by 0.18 of its size, 1.71
        // pt, to reach the baseline.
        QCOMPARE_LE(qAbs(company.y - (companyTop - mmToPt(4) + (mmToPt(4) - 9.5) / 2 + 9.5 * 0.18)), 0.001);
        // Measured from the bottom of the company's row, not from the company's baseline.
        QCOMPARE_LE(qAbs(position.y - (companyTop - mmToPt(4) - gap - 8.5)), 0.001);
        QCOMPARE_LE(qAbs(type.y - (position.y - gap - 7)), 0.001);
        QCOMPARE_LE(qAbs(email.y - (type.y - gap - 7.5)), 0.001);
        // Centred in the content area.
        const double top = ctx.pageHeight - mmToPt(classic ? 3 : 2.5);
        const double contentHeight = ctx.pageHeight - mmToPt(classic ? 6 : 5);
        // Six rows and five gaps: 61.34 + 11.34 = 72.68 pt in Classic, which fits into 73.70 pt;
        // Modern is 2 pt lower because of its smaller name.
        const double block = 7 + name.size + mmToPt(4) + 8.5 + 7 + 7.5 + 5 * gap;
        QVERIFY(block <= contentHeight);
        // Half of what is left over goes above the block, about 0.51 pt in Classic; the first
        // baseline lies the header's 7 pt further down.
        QCOMPARE_LE(qAbs(header.y - (top - (contentHeight - block) / 2 - 7)), 0.001);
    }
};

// Starts a QCoreApplication only, so the tests run without a display. The moc include after it is
// needed because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestBadgeFit)
#include "tst_badgefit.moc"
