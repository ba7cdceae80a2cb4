/*
 * Keeps a badge's drawing as a list of recorded calls, so that a layout can be judged before it
 * reaches a real surface. PlanSurface appends what is drawn on it to its public plan, fitProblems
 * rebuilds outline boxes from those calls and tests them against the page, the bars, the rules and
 * one another, and drawPlan replays the list. Coordinates grow upwards, so the top of a box is its
 * larger y. The order of the list is the paint order and has to be kept.
 */
#include "badge/badgeplan.h"

#include "badge/fontmetrics.h"
#include "badge/fonts.h"
#include "badge/textshaping.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumbra::badge {

// Measuring goes to the surface held by reference, which therefore has to outlive this object.
double PlanSurface::textWidth(const QString &text, FontFace font, double size) const
{
    return m_measure.textWidth(text, font, size);
}

// Width and height stay 0 for a text; the fit check takes its extent from the glyph outlines
// instead.
void PlanSurface::drawText(const QString &text, FontFace font, double size, double x, double y, Rgb color)
{
    PlannedCall call;
    call.kind = PlannedCall::Text;
    call.text = text;
    call.font = font;
    call.size = size;
    call.x = x;
    call.y = y;
    call.color = color;
    plan.calls.append(std::move(call));
}

void PlanSurface::fillRect(double x, double y, double width, double height, Rgb color)
{
    PlannedCall call;
    call.kind = PlannedCall::Rect;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    call.color = color;
    plan.calls.append(std::move(call));
}

// The first end goes into x and y, the second into x2 and y2, in the order given; ruleThrough
// sorts them itself.
void PlanSurface::drawLine(double x1, double y1, double x2, double y2, double thickness, Rgb color)
{
    PlannedCall call;
    call.kind = PlannedCall::Line;
    call.x = x1;
    call.y = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.thickness = thickness;
    call.color = color;
    plan.calls.append(std::move(call));
}

void PlanSurface::drawImage(const EmbeddedImage &image, double x, double y, double width, double height)
{
    PlannedCall call;
    call.kind = PlannedCall::Image;
    call.image = image;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    plan.calls.append(std::move(call));
}

namespace {

// The lowest and highest reach of the text's outlines, in font units.
std::pair<int, int> inkReach(const QString &text, FontFace font)
{
    const FontMetrics &metrics = fontMetrics(font);
    // Shaped text is measured at a size equal to the units per em and at the origin, so the boxes
    // come out directly in font units.
    if (needsShaping(text, font)) {
        // Both reaches start at the baseline, so lowest is never above 0 and highest never below
        // it, even for an empty text.
        double lowest = 0, highest = 0;
        for (const InkBox &box : textInk(text, font, metrics.unitsPerEm(), 0, 0)) {
            lowest = std::min(lowest, box.bottom);
            highest = std::max(highest, box.top);
        }
        // Rounding goes outwards so that the reach is not understated: -210.3 becomes -211 and
        // 700.2 becomes 701.
        return { int(std::floor(lowest)), int(std::ceil(highest)) };
    }
    int lowest = 0, highest = 0;
    for (char32_t codePoint : codePoints(text)) {
        if (const std::optional<FontMetrics::GlyphBounds> bounds = metrics.glyphBounds(metrics.glyphFor(codePoint))) {
            lowest = std::min<int>(lowest, bounds->yMin);
            highest = std::max<int>(highest, bounds->yMax);
        }
    }
    return { lowest, highest };
}

} // namespace

// The sign is turned so that depth is positive below the baseline: a lowest reach of -200 in a
// font of 1000 units per em gives 2 at size 10.
double inkDepth(const QString &text, FontFace font, double size)
{
    return -inkReach(text, font).first * size / fontMetrics(font).unitsPerEm();
}

double inkHeight(const QString &text, FontFace font, double size)
{
    return inkReach(text, font).second * size / fontMetrics(font).unitsPerEm();
}

// Later calls paint over earlier ones, so bars recorded first stay beneath the text. The plan is
// not changed and can be drawn again.
void drawPlan(const BadgePlan &plan, DrawingSurface &surface)
{
    for (const PlannedCall &call : plan.calls) {
        switch (call.kind) {
        case PlannedCall::Text:
            surface.drawText(call.text, call.font, call.size, call.x, call.y, call.color);
            break;
        case PlannedCall::Rect:
            surface.fillRect(call.x, call.y, call.width, call.height, call.color);
            break;
        case PlannedCall::Line:
            surface.drawLine(call.x, call.y, call.x2, call.y2, call.thickness, call.color);
            break;
        case PlannedCall::Image:
            surface.drawImage(call.image, call.x, call.y, call.width, call.height);
            break;
        }
    }
}

namespace {

// The outline boxes of glyphs, images and bars, as textInk gives them.
using Box = InkBox;

void unite(Box &box, const Box &other)
{
    box.left = std::min(box.left, other.left);
    box.bottom = std::min(box.bottom, other.bottom);
    box.right = std::max(box.right, other.right);
    box.top = std::max(box.top, other.top);
}

// The overlap must exceed the tolerance in both directions; boxes that are apart give a negative
// overlap. Right edge 10 against left edge 9.6 overlaps by 0.4 and does not count, against 9 it
// overlaps by 1 and does.
bool meet(const Box &a, const Box &b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > FIT_TOLERANCE
        && std::min(a.top, b.top) - std::max(a.bottom, b.bottom) > FIT_TOLERANCE;
}

// A text or an image: its outline boxes (one per glyph) and their union.
struct Shape {
    std::vector<Box> boxes;
    Box bounds { 0, 0, 0, 0 };
};

Shape textShape(const PlannedCall &call)
{
    Shape shape;
    shape.boxes = textInk(call.text, call.font, call.size, call.x, call.y);
    for (const Box &box : shape.boxes) {
        // The union starts from the first box, because starting from the zero bounds would stretch
        // it to the page origin.
        if (&box == &shape.boxes.front())
            shape.bounds = box;
        else
            unite(shape.bounds, box);
    }
    return shape;
}

// The bounds are a quick first test: if they do not meet, no pair of inner boxes can. If they do,
// the glyph pairs decide, so outlines may interlock without touching.
bool shapesMeet(const Shape &a, const Shape &b)
{
    if (!meet(a.bounds, b.bounds))
        return false;
    for (const Box &x : a.boxes)
        for (const Box &y : b.boxes)
            if (meet(x, y))
                return true;
    return false;
}

// A rule runs through a box when it crosses its inside, not when it only grazes an edge.
bool ruleThrough(const PlannedCall &rule, const Box &box)
{
    // The rule is widened by half its thickness on every side, its ends included, and a slanting
    // one is treated as its enclosing rectangle.
    const double half = rule.thickness / 2;
    const Box line { std::min(rule.x, rule.x2) - half, std::min(rule.y, rule.y2) - half,
        std::max(rule.x, rule.x2) + half, std::max(rule.y, rule.y2) + half };
    // Vertically the rule only has to get past the tolerance inside the box, so a thin one counts
    // too. For a box from 10 to 20, a 0.5 thick rule at 15 runs through, while at 10 its top of
    // 10.25 stays below 10.5.
    return std::min(line.right, box.right) - std::max(line.left, box.left) > FIT_TOLERANCE
        && line.top > box.bottom + FIT_TOLERANCE && line.bottom < box.top - FIT_TOLERANCE;
}

// Counts broken shapes, not broken rules, so a text that is off the page and on a bar counts once.
// With firstOnly the result is 0 or 1.
int fitProblems(const BadgePlan &plan, double pageWidth, double pageHeight, bool firstOnly)
{
    std::vector<Shape> shapes;
    std::vector<Box> bars;
    // These point into plan.calls, which must not change while the check runs.
    std::vector<const PlannedCall *> rules;
    for (const PlannedCall &call : plan.calls) {
        switch (call.kind) {
        case PlannedCall::Text: {
            Shape shape = textShape(call);
            // A text without outlines is left out; its zero bounds would otherwise be judged as a
            // shape at the page origin.
            if (!shape.boxes.empty())
                shapes.push_back(std::move(shape));
            break;
        }
        case PlannedCall::Image:
            if (call.width > 0 && call.height > 0) {
                const Box box { call.x, call.y, call.x + call.width, call.y + call.height };
                shapes.push_back(Shape { { box }, box });
            }
            break;
        case PlannedCall::Rect:
            bars.push_back({ call.x, call.y, call.x + call.width, call.y + call.height });
            break;
        case PlannedCall::Line:
            rules.push_back(&call);
            break;
        }
    }
    // The joint bounds are enough for the page edges, since their extremes are those of some inner
    // box. The lower limit is safeBottom, the other three are the page itself.
    const auto broken = [&](size_t i) {
        const Box &bounds = shapes[i].bounds;
        if (bounds.left < -FIT_TOLERANCE || bounds.bottom < plan.safeBottom - FIT_TOLERANCE
            || bounds.right > pageWidth + FIT_TOLERANCE || bounds.top > pageHeight + FIT_TOLERANCE)
            return true;
        for (const Box &bar : bars)
            if (shapesMeet(shapes[i], Shape { { bar }, bar }))
                return true;
        // The bounds rule out most work; a rule that passes between the boxes without crossing one
        // is no problem.
        for (const PlannedCall *rule : rules)
            if (ruleThrough(*rule, bounds)
                && std::any_of(shapes[i].boxes.begin(), shapes[i].boxes.end(),
                    [&](const Box &box) { return ruleThrough(*rule, box); }))
                return true;
        // The search covers earlier shapes as well, so two overlapping texts are both broken and
        // count as 2.
        for (size_t j = 0; j < shapes.size(); ++j)
            if (j != i && shapesMeet(shapes[i], shapes[j]))
                return true;
        return false;
    };
    int problems = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (broken(i)) {
            ++problems;
            if (firstOnly)
                break;
        }
    }
    return problems;
}

} // namespace

// One broken shape settles the answer, so the count stops there.
bool planFits(const BadgePlan &plan, double pageWidth, double pageHeight)
{
    return fitProblems(plan, pageWidth, pageHeight, true) == 0;
}

int fitProblems(const BadgePlan &plan, double pageWidth, double pageHeight)
{
    return fitProblems(plan, pageWidth, pageHeight, false);
}

} // namespace lumbra::badge
