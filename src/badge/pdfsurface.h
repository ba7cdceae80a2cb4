#pragma once

#include "badge/badgeimages.h"
#include "badge/drawingsurface.h"
#include "badge/fontmetrics.h"
#include "badge/pdfshapedtext.h"

#include <QByteArray>
#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PoDoFo {
class PdfMemDocument;
class PdfPage;
class PdfObject;
} // namespace PoDoFo

namespace lumbra::badge {

// PDF allows pages of 3 to 14400 points each way.
inline constexpr double MIN_PAGE_POINTS = 3;
inline constexpr double MAX_PAGE_POINTS = 14400;

// One font as it goes into every badge: the whole TrueType file, deflated when the program was built,
// and the values of its font descriptor.
struct PdfFontProgram {
    const FontMetrics *metrics = nullptr;
    QByteArray postScriptName;
    QByteArray deflated;
    qint64 length = 0; // of the undeflated file
    int unitsPerEm = 1000;
    int bbox[4] = { 0, 0, 0, 0 };
    int ascent = 0;
    int descent = 0;
    int capHeight = 0;
    double italicAngle = 0;
    bool fixedPitch = false;
};

// Loads the face through the font cache on first use, from any thread, once. Throws Error.
const PdfFontProgram &pdfFontProgram(FontFace face);
bool pdfFontProgramsReady();

// An image ready to be written as an image XObject: the samples with their filter, plus a deflated
// 8-bit soft mask when the image has transparency.
struct PdfImageData {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    QByteArray colorSpace; // DeviceRGB, DeviceGray or DeviceCMYK
    QByteArray filter; // DCTDecode (JPEG as it came) or FlateDecode
    QByteArray data;
    QByteArray softMask;
    bool invertedCmyk = false; // Adobe's CMYK JPEGs store the inks inverted
    // A PNG's own compressed rows, each behind its filter byte: the components per pixel that the
    // reader's PNG predictor undoes; 0 for plain samples.
    int pngPredictorColors = 0;
};

// JPEG bytes are kept as they are; so are the compressed rows of an opaque 8-bit grey or RGB PNG
// (checked to inflate whole). Other PNG bytes are decoded (guarded) and deflated. Throws Error.
PdfImageData preparePdfImage(const QByteArray &bytes, ImageFormat format);
PdfImageData preparePdfImage(const QImage &image);
// A black-and-white image at one bit per pixel: rows of (width + 7) / 8 bytes, 0 dark, 1 light.
PdfImageData prepareBilevelPdfImage(int width, int height, const QByteArray &rows);

// Throws Error for a page size PDF cannot carry.
void checkPageSize(double widthPt, double heightPt);

// Deflate (zlib format, as FlateDecode reads it).
QByteArray deflateBytes(const QByteArray &bytes, int level = 6);

// A real as content streams write it: at most four decimals, no exponent, whatever the locale.
std::string pdfNumber(double value);
// The resource name a face is drawn with on every page ("F1", "F2").
const char *fontResourceName(FontFace face);
// A CIDFont's /W array for the glyphs used: exactly the advances textWidth sums.
std::string cidWidths(const PdfFontProgram &program, const std::map<quint16, char32_t> &glyphs);

// The PDF backend: one document with one page of exactly the given size, both Inter faces embedded
// whole, text set with glyph ids (Identity-H) at the fonts' own advances.
class PdfSurface : public DrawingSurface {
public:
    // Throws Error for a page size PDF cannot carry or when a font cannot be loaded.
    PdfSurface(double widthPt, double heightPt);
    // Draws one page's content only, for a document of many pages that writes it (BadgeDocument):
    // images are named with pageImage, and finish() is not called.
    struct PageOnly { };
    PdfSurface(double widthPt, double heightPt, PageOnly);
    ~PdfSurface() override;
    PdfSurface(const PdfSurface &) = delete;
    PdfSurface &operator=(const PdfSurface &) = delete;

    double textWidth(const QString &text, FontFace font, double size) const override;
    void drawText(const QString &text, FontFace font, double size, double x, double y, Rgb color) override;
    void fillRect(double x, double y, double width, double height, Rgb color) override;
    void drawLine(double x1, double y1, double x2, double y2, double thickness, Rgb color) override;
    void drawImage(const EmbeddedImage &image, double x, double y, double width, double height) override;

    EmbeddedImage embedImage(const PdfImageData &image);
    // Page-only: the image the page's next resource name (/Im1, /Im2, ...) stands for.
    EmbeddedImage pageImage(const PdfImageData &image);
    // Page-only: what was drawn, uncompressed, and the glyphs each face drew.
    const std::string &content() const { return m_content; }
    const std::map<quint16, char32_t> &usedGlyphs(FontFace face) const;
    // Page-only: the text drawn shaped, with the fallback fonts it drew with.
    const PdfShapedText &shapedText() const { return m_shapedText; }
    void setRotation(int degrees);
    // Writes fonts, content and resources and serialises the document. Throws Error.
    QByteArray finish();

private:
    void writeFont(int index, PoDoFo::PdfObject *resources);

    std::unique_ptr<PoDoFo::PdfMemDocument> m_document;
    PoDoFo::PdfPage *m_page = nullptr;
    const PdfFontProgram *m_fonts[2] = { nullptr, nullptr };
    InterGlyphs m_usedGlyphs[2];
    PdfShapedText m_shapedText;
    std::vector<PoDoFo::PdfObject *> m_images;
    std::string m_content;
};

} // namespace lumbra::badge
