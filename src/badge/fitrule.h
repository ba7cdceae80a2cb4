#pragma once

#include "badge/badgeplan.h"
#include "badge/drawcontext.h"
#include "badge/layoutkit.h"

#include <map>
#include <tuple>

namespace lumbra::badge {

// The layouts' contract: every badge fits its label.
//
// A layout is first measured as designed, into a plan, without drawing anything. The plan is drawn
// as it is when it fits: every text (by its glyph outlines, not its line box) and every image lies on
// the page and off the accent bars, none meets another and no rule runs through one (all within
// FIT_TOLERANCE), a QR code is at least QR_MIN_SIDE_MM, and every word is whole. Such a badge comes
// out exactly as designed.
//
// Otherwise the layout is measured again, smaller step by step (the ladder in fitrule.cpp), until
// it fits; each step keeps what the one before it gave up:
//  1. every text prefers a smaller size to a cut word (the company name a second line, its logo
//     giving way to it); images are never wider than the content; nothing reaches into the bottom
//     margin; the name's lines and the row under a line keep clear of descenders and accents; Modern's name column is
//     never narrower than the name's longest part at the smallest name size, and the name goes below the picture, in
//     one column, where that is narrower or makes the name clearly larger; a narrow compact label takes its QR code
//     below the rows;
//  2. secondary texts (everything but the name) shrink towards their floor;
//  3. the gaps between rows shrink;
//  4. picture and logos shrink, and the QR code goes down to its smallest scannable size;
//  5. rows are left out, least important first: e-mail, event date, event name, company type,
//     position, event logo, picture, company logo, company name;
//  6. the name shrinks, and only as a last resort is the QR code left out.
// The name stays whole throughout (a line may end after a hyphen; it may take more lines or go
// below its smallest designed size to stay whole); it is the last thing made smaller. Where a word
// must still be cut, it ends with an ellipsis. Should nothing fit (a label of a few millimetres),
// the attempt with the fewest texts and images out of place is drawn.

// 10 mm: zbarimg reads the typical profile link from 5.5 mm and a long one (a long name and a
// manual id) from 8 mm on a 300 dpi render; the rest is margin for phones and print.
inline constexpr double QR_MIN_SIDE_MM = 10;
// Smallest size of the name, used only when nothing larger keeps it whole; and the most lines it
// may then take.
inline constexpr double NAME_FLOOR = 6;
inline constexpr int NAME_MOST_LINES = 6;

// Rows in the order in which they are left out.
enum class FitRow { Email, EventDate, EventName, CompanyType, Position, EventLogo, Picture, CompanyLogo, CompanyName };

// How far one attempt squeezes a layout. The default is the layout as designed.
struct FitStep {
    bool fitting = false;
    double textScale = 1; // secondary texts' largest size, never below their floor
    double gapScale = 1;
    double imageScale = 1;
    double nameScale = 1; // the name's largest size
    bool smallQr = false;
    int dropped = 0; // rows left out, from the start of FitRow
    bool dropQr = false;
};

// One attempt at a layout: the context (drawing onto the plan) and the step, with the sizing rules
// that differ between the designed layout and a fitted one.
// Name fits already worked out for one badge, shared by its attempts: most attempts size the name
// exactly as the one before.
struct FitMemo {
    std::map<std::tuple<QString, double, double, double, int>, FittedText> names;
};

class LayoutPass {
public:
    LayoutPass(const BadgeDrawContext &context, const FitStep &fitStep, FitMemo *fitMemo = nullptr)
        : ctx(context), step(fitStep), memo(fitMemo)
    {
    }

    const BadgeDrawContext &ctx;
    const FitStep &step;
    FitMemo *memo;
    bool wordsCut = false;
    // Set by a layout that keeps a bottom margin once it is fitted.
    double safeBottom = 0;

    bool shows(FitRow row) const { return !step.fitting || int(row) >= step.dropped; }
    double gap(double mm) const { return mmToPt(mm) * step.gapScale; }
    double imageSide(double mm) const { return mmToPt(mm) * step.imageScale; }
    // Scales an image box down to maxWidth when fitting.
    void limitWidth(double &width, double &height, double maxWidth) const;
    // The QR code's side: as designed, or its smallest scannable size when that is smaller and the
    // step asks for it; 0 when it is not drawn.
    double qrSide(double designed) const;

    // One line of a secondary text: as designed, truncated (or, with shorten false, as it is); when
    // fitting, the largest size down to the floor at which it is whole, else cut at the floor.
    FittedText line(const QString &text, FontFace font, double size, double maxWidth, bool shorten = true);
    // One line as designed; fitted, a second line rather than a cut word.
    FittedText lineOrTwo(const QString &text, FontFace font, double size, double maxWidth);
    // Whether line() would keep the text whole at the width.
    bool wholeOnOneLine(const QString &text, FontFace font, double size, double maxWidth) const;
    // Up to maxLines lines of a secondary text, as line() but wrapped.
    FittedText lines(const QString &text, FontFace font, double size, double maxWidth, int maxLines);
    // From one baseline of a text to the next: the size and the gap as designed; fitted, also far
    // enough that the lines' outlines (descenders, accents, missing glyphs) stay apart.
    double linePitch(const QString &above, const QString &below, FontFace font, double size, double gapMm) const;
    // The name: fitText as designed; when fitting, whole at the largest size possible.
    FittedText name(const QString &text, double maxSize, double minSize, double maxWidth, int maxLines);

private:
    double textFloor(double size) const;
    FittedText fitName(const QString &text, double maxSize, double minSize, double maxWidth, int maxLines);
};

using LayoutRoutine = void (*)(LayoutPass &);

// Runs the layout on the ladder's steps until its plan fits (see above); the plan to draw.
BadgePlan fitLayout(const BadgeDrawContext &ctx, LayoutRoutine routine);

} // namespace lumbra::badge
