#include "badge/fitrule.h"
#include "badge/fonts.h"
#include "badge/layoutkit.h"
#include "badge/templates.h"
#include "support/badgematrix.h"
#include "support/recordingsurface.h"

#include <QTest>

using namespace lumbra::badge;
using lumbra::test::DrawCall;
using lumbra::test::MatrixData;
using lumbra::test::MatrixLabel;
using lumbra::test::RecordingSurface;

namespace {

constexpr double TOLERANCE = 0.5;

struct Box {
    double left, bottom, right, top;
};

bool overlap(const Box &a, const Box &b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > TOLERANCE
        && std::min(a.top, b.top) - std::max(a.bottom, b.bottom) > TOLERANCE;
}

// What was drawn, by outline: one box per glyph of a text, one per image.
struct Drawn {
    QString what;
    QList<Box> boxes;
};

QList<Box> glyphBoxes(const DrawCall &call)
{
    const FontMetrics &metrics = fontMetrics(call.font);
    const double scale = call.size / metrics.unitsPerEm();
    QList<Box> boxes;
    double pen = call.x;
    for (char32_t c : codePoints(call.text)) {
        const quint16 glyph = metrics.glyphFor(c);
        if (const auto b = metrics.glyphBounds(glyph))
            boxes.append(
                { pen + b->xMin * scale, call.y + b->yMin * scale, pen + b->xMax * scale, call.y + b->yMax * scale });
        pen += metrics.advance(glyph) * scale;
    }
    return boxes;
}

// Everything that is wrong with the badge's geometry; empty when it fits.
QStringList geometryProblems(const RecordingSurface &surface, double width, double height)
{
    QList<Drawn> drawn;
    QList<Box> bars;
    QList<DrawCall> rules;
    for (const DrawCall &call : surface.calls) {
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
            if (box.left < -TOLERANCE || box.bottom < -TOLERANCE || box.right > width + TOLERANCE
                || box.top > height + TOLERANCE) {
                problems.append(drawn[i].what + " leaves the page");
                break;
            }
        }
        for (const Box &bar : bars)
            if (std::any_of(
                    drawn[i].boxes.begin(), drawn[i].boxes.end(), [&](const Box &b) { return overlap(b, bar); }))
                problems.append(drawn[i].what + " is on a bar");
        for (const DrawCall &rule : rules)
            for (const Box &b : drawn[i].boxes)
                if (std::min(rule.x2, b.right) - std::max(rule.x, b.left) > TOLERANCE && rule.y > b.bottom + TOLERANCE
                    && rule.y < b.top - TOLERANCE) {
                    problems.append(drawn[i].what + " has a rule through it");
                    break;
                }
        for (qsizetype j = i + 1; j < drawn.size(); ++j) {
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
    for (qsizetype start = 0; start < texts.size(); ++start) {
        QString joined;
        for (qsizetype i = start; i < texts.size(); ++i) {
            const QString next = joined.isEmpty()   ? texts[i]
                : joined.endsWith(QLatin1Char('-')) ? joined + texts[i]
                                                    : joined + QLatin1Char(' ') + texts[i];
            if (!name.startsWith(next))
                break;
            joined = next;
            if (joined == name)
                return joined;
        }
    }
    return {};
}

const DrawCall *qrCode(const RecordingSurface &surface)
{
    return surface.findImage(lumbra::test::MATRIX_QR);
}

} // namespace

class TestBadgeFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every preset, both templates, three data sets: on the page, off the bars, nothing over
    // anything, the name whole, a QR code big enough to scan. (Rotation is a page attribute only and
    // leaves the layout as it is.)
    void everyPresetFits_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("templateId");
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
        RecordingSurface surface;
        const BadgeDrawContext ctx = lumbra::test::matrixContext(surface, size, MatrixData(data));
        drawBadge(ctx, templateId, size.widthMm, size.heightMm);

        const QStringList problems = geometryProblems(surface, ctx.pageWidth, ctx.pageHeight);
        QVERIFY2(
            problems.isEmpty(), qPrintable(problems.join("; ") + "\n  drawn: " + surface.drawnTexts().join(" | ")));
        const QString name = lumbra::test::matrixName(MatrixData(data));
        QVERIFY2(drawnName(surface, name) == name, qPrintable(surface.drawnTexts().join(" | ")));
        if (const DrawCall *qr = qrCode(surface)) {
            QVERIFY(qr->width >= mmToPt(QR_MIN_SIDE_MM) - 0.001);
            QCOMPARE(qr->width, qr->height);
        }
        // A QR code is given up only where nothing else is left to give.
        if (!qrCode(surface))
            QVERIFY2(surface.texts().size() <= 2, qPrintable(surface.drawnTexts().join(" | ")));
    }
};

QTEST_GUILESS_MAIN(TestBadgeFit)
#include "tst_badgefit.moc"
