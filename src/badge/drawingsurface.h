#pragma once

#include <QString>

namespace lumbra::badge {

enum class FontFace { Regular, Bold };

struct Rgb
{
    double r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
};

// An image already embedded in the surface's document; the layouts need only its pixel size.
struct EmbeddedImage
{
    int handle = -1;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// What the layouts draw through: PDF points, origin bottom-left, y up. Text is placed by the left end
// of its baseline, images and rectangles by their bottom-left corner. The PDF backend implements
// it; a recording surface lets tests check positions.
class DrawingSurface
{
public:
    virtual ~DrawingSurface() = default;
    // Sum of the glyph advances at the size, no kerning.
    virtual double textWidth(const QString &text, FontFace font, double size) const = 0;
    // Drawn glyph by glyph at the advances textWidth measures.
    virtual void drawText(const QString &text, FontFace font, double size, double x, double y, Rgb color) = 0;
    virtual void fillRect(double x, double y, double width, double height, Rgb color) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2, double thickness, Rgb color) = 0;
    virtual void drawImage(const EmbeddedImage &image, double x, double y, double width, double height) = 0;
};

} // namespace lumbra::badge
