/*
 * Runs a layout routine again and again, each time under a tighter FitStep, and records every run
 * as a plan instead of drawing it. fitLayout gives the routine a LayoutPass, which the routine
 * asks for text sizes, gaps and image sides; the step decides the answers. Words lost on the way
 * collect in the pass's wordsCut, which is copied into the plan once the routine has returned. The
 * first plan that passes the checks ends the search, otherwise the least bad fitted one is
 * returned. Whole name fits are shared between attempts through a memo that lives for one call.
 */
#include "badge/fitrule.h"

#include <algorithm>
#include <vector>

namespace lumbra::badge {

namespace {

// Relies on CompanyName being the last enumerator; a row declared after it would never be left out
// by the ladder.
constexpr int ROW_COUNT = int(FitRow::CompanyName) + 1;

// The attempts in order; each step keeps what the one before it gave up.
std::vector<FitStep> makeLadder()
{
    std::vector<FitStep> ladder;
    ladder.push_back(FitStep {});
    // One step is changed in place and copied at each push, so every later entry inherits all
    // earlier reductions. The order of these blocks is therefore the order in which things are
    // given up.
    FitStep step;
    step.fitting = true;
    ladder.push_back(step);
    for (double scale : { 0.85, 0.7, 0.0 }) {
        step.textScale = scale;
        ladder.push_back(step);
    }
    for (double scale : { 0.5, 0.25 }) {
        step.gapScale = scale;
        ladder.push_back(step);
    }
    step.imageScale = 0.75;
    ladder.push_back(step);
    step.imageScale = 0.5;
    step.smallQr = true;
    ladder.push_back(step);
    // shows() hides rows whose index is below dropped: 1 hides only Email, and ROW_COUNT hides
    // every row.
    for (int dropped = 1; dropped <= ROW_COUNT; ++dropped) {
        step.dropped = dropped;
        ladder.push_back(step);
    }
    for (double scale : { 0.8, 0.6 }) {
        step.nameScale = scale;
        ladder.push_back(step);
    }
    step.dropQr = true;
    // Without the QR code there is more room, so the name goes back to its full size before it
    // shrinks again, further than before.
    for (double scale : { 1.0, 0.8, 0.6, 0.4 }) {
        step.nameScale = scale;
        ladder.push_back(step);
    }
    return ladder;
}

const std::vector<FitStep> &fitLadder()
{
    // Built once and then constant. fitLayout derives attempt numbers from element addresses, so
    // all callers must see this same vector.
    static const std::vector<FitStep> ladder = makeLadder();
    return ladder;
}

BadgeDrawContext onSurface(const BadgeDrawContext &ctx, DrawingSurface &surface)
{
    // Only the surface is replaced; the remaining values are passed by position and must keep this
    // order.
    return BadgeDrawContext { surface, ctx.pageWidth, ctx.pageHeight, ctx.mainColor, ctx.config, ctx.input, ctx.images,
        ctx.qrImage, ctx.eventDate, ctx.eventName, ctx.blackAndWhite, ctx.language };
}

bool qrScannable(const BadgePlan &plan, const BadgeDrawContext &ctx)
{
    if (!ctx.qrImage)
        return true;
    // The small allowance keeps a side computed as exactly the minimum from failing through
    // rounding.
    const double minimum = mmToPt(QR_MIN_SIDE_MM) - 1e-9;
    return std::all_of(plan.calls.begin(), plan.calls.end(), [&](const PlannedCall &call) {
        // The QR code is recognised by its image handle. A plan that does not draw it passes,
        // which lets the steps with dropQr succeed.
        return call.kind != PlannedCall::Image || call.image.handle != ctx.qrImage->handle
            || (call.width >= minimum && call.height >= minimum);
    });
}

} // namespace

void LayoutPass::limitWidth(double &width, double &height, double maxWidth) const
{
    if (!step.fitting || width <= maxWidth)
        return;
    maxWidth = std::max(0.0, maxWidth);
    // The height must be scaled before width is overwritten. A 40 by 20 box limited to 30 becomes
    // 30 by 15; a negative limit counts as 0 and gives an empty box.
    height = width > 0 ? height * maxWidth / width : 0;
    width = maxWidth;
}

double LayoutPass::qrSide(double designed) const
{
    if (!step.fitting)
        return designed;
    if (step.dropQr)
        return 0;
    const double minimum = mmToPt(QR_MIN_SIDE_MM);
    const double side = step.smallQr ? std::min(designed, minimum) : designed;
    // A side under the minimum becomes 0, so the code is left out rather than drawn too small.
    // With smallQr a 15 mm design becomes 10 mm, while an 8 mm design gives 0 with or without it.
    return side < minimum - 1e-9 ? 0 : side;
}

double LayoutPass::linePitch(const QString &above, const QString &below, FontFace font, double size, double gapMm) const
{
    const double pitch = size + gap(gapMm);
    if (!step.fitting)
        return pitch;
    // With size 10, gap 2, depth 3 and height 10 the pitch is 13 rather than 12.
    return std::max(pitch, inkDepth(above, font, size) + inkHeight(below, font, size));
}

double LayoutPass::textFloor(double size) const
{
    // Size 10 may shrink to 7 and size 8 to 6; size 5 is already below 6 and stays 5.
    return std::min(size, std::max(6.0, size * 0.7));
}

FittedText LayoutPass::line(const QString &text, FontFace font, double size, double maxWidth, bool shorten)
{
    if (text.isEmpty())
        return { size, {} };
    DrawingSurface &surface = ctx.surface;
    if (!step.fitting) {
        const QString shown = shorten ? truncateText(surface, text, font, size, maxWidth) : text;
        // With shorten false the text is unchanged and never counts as cut, even if it is wider
        // than maxWidth.
        wordsCut = wordsCut || shown != text;
        return { size, { shown } };
    }
    const double floor = textFloor(size);
    const double top = std::max(floor, size * step.textScale);
    // A width grows in proportion to the size: the largest size that fits follows from one measure,
    // checked, and a half point lower should rounding have made it too large.
    const double widthAtOne = surface.textWidth(text, font, 1);
    // Text without width fits at any size, and the division below needs a positive width.
    if (widthAtOne <= 0)
        return { top, { text } };
    {
        // Sizes go down from top in half points. With top 10, widthAtOne 12 and maxWidth 100, at
        // most 8.33 fits, so 4 steps give size 8 and width 96. The lower bound of 0 keeps the text
        // from growing past top.
        const double steps = std::max(0.0, std::ceil((top - maxWidth / widthAtOne) / 0.5 - 1e-9));
        for (double candidate : { top - steps * 0.5, top - (steps + 1) * 0.5 }) {
            if (candidate >= floor - 1e-9 && surface.textWidth(text, font, candidate) <= maxWidth)
                return { candidate, { text } };
        }
    }
    // The floor can lie between two half-point steps: size 9 has floor 6.3, but the steps go from
    // 6.5 to 6.
    if (surface.textWidth(text, font, floor) <= maxWidth)
        return { floor, { text } };
    wordsCut = true;
    return { floor, { truncateText(surface, text, font, floor, maxWidth) } };
}

bool LayoutPass::wholeOnOneLine(const QString &text, FontFace font, double size, double maxWidth) const
{
    return text.isEmpty() || ctx.surface.textWidth(text, font, step.fitting ? textFloor(size) : size) <= maxWidth;
}

FittedText LayoutPass::lineOrTwo(const QString &text, FontFace font, double size, double maxWidth)
{
    // The test is made at the floor size, so a second line is used only when shrinking alone
    // cannot keep the text whole.
    if (!step.fitting || wholeOnOneLine(text, font, size, maxWidth))
        return line(text, font, size, maxWidth);
    return lines(text, font, size, maxWidth, 2);
}

FittedText LayoutPass::lines(const QString &text, FontFace font, double size, double maxWidth, int maxLines)
{
    if (text.isEmpty())
        return { size, {} };
    DrawingSurface &surface = ctx.surface;
    if (!step.fitting) {
        const QStringList wrapped = wrapText(surface, text, font, size, maxWidth, maxLines);
        // Words are compared rather than strings, because wrapping may change the spacing without
        // losing anything.
        wordsCut = wordsCut || wordsOf(wrapped.join(QLatin1Char(' '))) != wordsOf(text);
        return { size, wrapped };
    }
    const double floor = textFloor(size);
    if (std::optional<FittedText> whole
        = fitWhole(surface, text, font, std::max(floor, size * step.textScale), floor, maxWidth, maxLines, true))
        return *whole;
    wordsCut = true;
    return { floor, wrapMarked(surface, text, font, floor, maxWidth, maxLines) };
}

FittedText LayoutPass::name(const QString &text, double maxSize, double minSize, double maxWidth, int maxLines)
{
    DrawingSurface &surface = ctx.surface;
    if (!step.fitting || text.isEmpty()) {
        FittedText fitted = fitText(surface, text, FontFace::Bold, maxSize, minSize, maxWidth, maxLines);
        wordsCut = wordsCut || wordsOf(fitted.lines.join(QLatin1Char(' '))) != wordsOf(text);
        return fitted;
    }
    // The scaled maximum is part of the key, so attempts that differ only in other reductions find
    // the same entry.
    const auto key = std::tuple(text, maxSize * step.nameScale, minSize, maxWidth, maxLines);
    // Only whole names are remembered, so a name found here cuts nothing.
    if (memo) {
        if (const auto found = memo->names.find(key); found != memo->names.end())
            return found->second;
    }
    const bool cutBefore = wordsCut;
    // Cleared so that the flag tells about this name alone; a cut in an earlier text would
    // otherwise keep a whole name out of the memo. The earlier value is merged back below.
    wordsCut = false;
    FittedText fitted = fitName(text, maxSize, minSize, maxWidth, maxLines);
    if (memo && !wordsCut)
        memo->names.emplace(key, fitted);
    wordsCut = wordsCut || cutBefore;
    return fitted;
}

FittedText LayoutPass::fitName(const QString &text, double maxSize, double minSize, double maxWidth, int maxLines)
{
    DrawingSurface &surface = ctx.surface;
    // As designed if that keeps it whole; then lines that end after a hyphen; then more lines; then
    // sizes below the designed range.
    const double top = maxSize * step.nameScale;
    // nameScale can push top under minSize: 20 at 0.4 is 8, so with a minSize of 10 the range
    // becomes 8 to 8 instead of running backwards.
    const double bottom = std::min(minSize, top);
    if (std::optional<FittedText> whole
        = fitWhole(surface, text, FontFace::Bold, top, bottom, maxWidth, maxLines, false))
        return *whole;
    // Within the designed sizes the fewest lines win; below them the largest size.
    std::optional<FittedText> below;
    for (int lines = maxLines; lines <= std::max(maxLines, NAME_MOST_LINES); ++lines) {
        for (const auto &[high, low] : { std::pair(top, bottom), std::pair(bottom, NAME_FLOOR) }) {
            const std::optional<FittedText> hyphenated
                = fitWhole(surface, text, FontFace::Bold, high, low, maxWidth, lines, true);
            if (!hyphenated)
                continue;
            // A break after a hyphen only where it buys a larger size.
            const std::optional<FittedText> unbroken
                = fitWhole(surface, text, FontFace::Bold, high, hyphenated->size, maxWidth, lines, false);
            const FittedText found = unbroken ? *unbroken : *hyphenated;
            // With maxLines 2, a fit in the range from top is accepted at once on up to 4 lines;
            // beyond that it competes by size.
            if (high == top && lines <= maxLines + 2)
                return found;
            // Line counts rise, so on equal sizes the strict comparison keeps the fit with fewer
            // lines.
            if (!below || found.size > below->size)
                below = found;
        }
    }
    if (below)
        return *below;
    wordsCut = true;
    return { NAME_FLOOR, wrapMarked(surface, text, FontFace::Bold, NAME_FLOOR, maxWidth, NAME_MOST_LINES) };
}

BadgePlan fitLayout(const BadgeDrawContext &ctx, LayoutRoutine routine)
{
    // Should no attempt fit, the one with the fewest problems is drawn, the earliest of equals.
    BadgePlan best;
    // Negative until a fitted attempt has been stored, so the first one is always taken.
    int bestProblems = -1;
    FitMemo memo;
    for (const FitStep &step : fitLadder()) {
        // Each attempt records on a fresh surface, so nothing from a rejected plan carries over.
        // The pass keeps references to planned and step, which must outlive it.
        PlanSurface recorder(ctx.surface);
        const BadgeDrawContext planned = onSurface(ctx, recorder);
        LayoutPass pass(planned, step, &memo);
        routine(pass);
        BadgePlan plan = std::move(recorder.plan);
        plan.wordsCut = pass.wordsCut;
        plan.safeBottom = step.fitting ? pass.safeBottom : 0;
        plan.attempt = int(&step - fitLadder().data());
        // The designed attempt is accepted whole or dropped; it never becomes best, so the
        // fallback is always a fitted plan.
        if (!step.fitting) {
            if (!plan.wordsCut && qrScannable(plan, ctx) && planFits(plan, ctx.pageWidth, ctx.pageHeight))
                return plan;
            continue;
        }
        const int problems = fitProblems(plan, ctx.pageWidth, ctx.pageHeight);
        if (problems == 0 && qrScannable(plan, ctx))
            return plan;
        if (bestProblems < 0 || problems < bestProblems) {
            best = std::move(plan);
            bestProblems = problems;
        }
    }
    return best;
}

} // namespace lumbra::badge
