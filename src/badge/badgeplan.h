#pragma once

#include "badge/drawingsurface.h"

#include <QList>
#include <QString>

namespace lumbra::badge {

// One drawing call of a laid-out badge, kept until the layout is known to fit.
struct PlannedCall {
    enum Kind { Text, Rect, Line, Image };
    Kind kind = Text;
    QString text;
    FontFace font = FontFace::Regular;
    double size = 0;
    double x = 0, y = 0, width = 0, height = 0; // text: baseline start and advance width
    double x2 = 0, y2 = 0, thickness = 0; // line end and thickness
    Rgb color;
    EmbeddedImage image;
};

// A badge as a layout would draw it.
struct BadgePlan {
    QList<PlannedCall> calls;
    // A text was shortened or a word broken: the badge does not show every word whole.
    bool wordsCut = false;
    // Nothing may reach below this (the layout's bottom margin); 0 is the page edge.
    double safeBottom = 0;
    // Which attempt of the fit rule gave the plan; 0 is the layout as designed.
    int attempt = 0;
};

// Records what a layout draws and measures with the surface it will finally be drawn on.
class PlanSurface : public DrawingSurface {
public:
    explicit PlanSurface(const DrawingSurface &measure) : m_measure(measure) { }

    double textWidth(const QString &text, FontFace font, double size) const override;
    void drawText(const QString &text, FontFace font, double size, double x, double y, Rgb color) override;
    void fillRect(double x, double y, double width, double height, Rgb color) override;
    void drawLine(double x1, double y1, double x2, double y2, double thickness, Rgb color) override;
    void drawImage(const EmbeddedImage &image, double x, double y, double width, double height) override;

    BadgePlan plan;

private:
    const DrawingSurface &m_measure;
};

// How far the text's glyph outlines reach below and above its baseline, in points.
double inkDepth(const QString &text, FontFace font, double size);
double inkHeight(const QString &text, FontFace font, double size);

// Draws the plan's calls in their order.
void drawPlan(const BadgePlan &plan, DrawingSurface &surface);

// 0.5 pt: how far outlines may touch or cross before they count as meeting.
inline constexpr double FIT_TOLERANCE = 0.5;

// Whether the plan keeps every text (by its glyph outlines) and image on the page above its
// safeBottom and off the filled bars, apart from each other, and no rule through a text or image, within FIT_TOLERANCE.
bool planFits(const BadgePlan &plan, double pageWidth, double pageHeight);
// How many texts and images break those rules; 0 when the plan fits.
int fitProblems(const BadgePlan &plan, double pageWidth, double pageHeight);

} // namespace lumbra::badge
