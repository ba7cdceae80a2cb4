/*
 * Builds a PDF of one page, and prepares the images and font programs for it. Drawing calls append
 * operators to a content string and note the glyphs used; embedImage adds objects to the document
 * at once. finish has to come last, since the fonts' widths and ToUnicode entries cover just the
 * glyphs noted by then. The two font programs are made once per process and shared between
 * surfaces and threads, while the content, glyphs and images belong to one surface. Preparing an
 * image needs no document, so its result can be made ahead of the surface and embedded in more
 * than one.
 */
#include "badge/pdfsurface.h"

#include "badge/fonts.h"
#include "badge/pdfsyntax.h"
#include "native/error.h"

#include <QtEndian>

#include <podofo/podofo.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

using namespace PoDoFo;

namespace lumbra::badge {

namespace {

// Regular first and bold second, the order of faceIndex, which m_fonts, m_usedGlyphs and
// fontProgramSlots follow too.
const char *const FONT_RESOURCE[2] = { "F1", "F2" };

int faceIndex(FontFace face)
{
    return face == FontFace::Bold ? 1 : 0;
}

// The few table values a font descriptor needs, read straight from the sfnt tables.
struct SfntTables {
    // Just a reference: the font's bytes have to outlive this object and the views that table
    // returns.
    const QByteArray &data;

    // Walks the table directory, which starts after a header of 12 bytes and has records of 16
    // bytes with the tag at 0, the offset at 8 and the length at 12. A missing table, or one that
    // would reach past the end of the data, comes back as an empty view.
    QByteArrayView table(const char *tag) const
    {
        if (data.size() < 12)
            return {};
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
        const int count = qFromBigEndian<quint16>(bytes + 4);
        // Record i ends at 12 + 16 * (i + 1), so the loop stops before a record that is cut off,
        // whatever count the header gives.
        for (int i = 0; i < count && 12 + 16 * (i + 1) <= data.size(); ++i) {
            const uchar *record = bytes + 12 + 16 * i;
            if (memcmp(record, tag, 4) != 0)
                continue;
            const quint32 offset = qFromBigEndian<quint32>(record + 8);
            const quint32 length = qFromBigEndian<quint32>(record + 12);
            // The length is held against what remains behind the offset, because offset + length
            // could overflow 32 bits and then look small enough.
            if (offset > quint32(data.size()) || length > quint32(data.size()) - offset)
                return {};
            return QByteArrayView(data.constData() + offset, length);
        }
        return {};
    }
};

// Reads a big-endian value and gives the fallback when it does not lie wholly inside the table. An
// empty view, as for a missing table, thus reads as the fallback throughout, and callers need no
// check of their own.
template<typename T> T readAt(QByteArrayView table, qsizetype offset, T fallback = 0)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > table.size())
        return fallback;
    return qFromBigEndian<T>(table.data() + offset);
}

// Looks through the records of the name table for name id 6, the PostScript name, on one platform.
// The table has a header of 6 bytes and records of 12, whose offsets count from the start of the
// string storage. The result is empty when no record gives a usable name, so that the caller can
// try the next platform.
QByteArray postScriptNameOf(QByteArrayView name, quint16 wantedPlatform)
{
    const quint16 count = readAt<quint16>(name, 2);
    const quint16 stringsAt = readAt<quint16>(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + 12 * i;
        const quint16 platform = readAt<quint16>(name, record);
        const quint16 nameId = readAt<quint16>(name, record + 6);
        if (platform != wantedPlatform)
            continue;
        const quint16 length = readAt<quint16>(name, record + 8);
        const quint16 offset = readAt<quint16>(name, record + 10);
        // The sum is made in int, where three 16-bit values cannot overflow.
        if (nameId != 6 || stringsAt + offset + length > name.size())
            continue;
        QByteArrayView text = name.sliced(stringsAt + offset, length);
        QByteArray result;
        // These platforms store UTF-16 with the high byte first. PostScript names are ASCII, so
        // the second byte of each pair is the character: 00 49 00 6E gives In. The remaining
        // platform asked for has one byte per character.
        if (platform == 3 || platform == 0) {
            for (qsizetype at = 0; at + 1 < text.size(); at += 2)
                result.append(text[at + 1]);
        } else {
            result = text.toByteArray();
        }
        // A PDF name may carry only printable characters without delimiters.
        result.removeIf([](char c) { return c <= ' ' || c > '~' || strchr("()<>[]{}/%#", c); });
        if (!result.isEmpty())
            return result;
    }
    return {};
}

// The program keeps a pointer to the loaded font's metrics, so that font has to stay in place as
// long as the program is in use.
PdfFontProgram makeFontProgram(FontFace face)
{
    const LoadedFont &font = loadedFont(face);
    PdfFontProgram program;
    program.metrics = &font.metrics;
    program.length = font.bytes.size();
    program.deflated = deflatedFontFile(face);

    const SfntTables tables { font.bytes };
    const QByteArrayView head = tables.table("head");
    const QByteArrayView hhea = tables.table("hhea");
    const QByteArrayView os2 = tables.table("OS/2");
    const QByteArrayView post = tables.table("post");
    // 1000 steps in when the font gives no positive value, as the scaling here and the widths
    // later divide by it.
    program.unitsPerEm = font.metrics.unitsPerEm() > 0 ? font.metrics.unitsPerEm() : 1000;
    // Font descriptors count in thousandths of the em: 1984 units of 2048 are 968.75 and become
    // 969.
    const auto scaled = [&](int value) { return int(std::lround(value * 1000.0 / program.unitsPerEm)); };
    // xMin, yMin, xMax and yMax stand one after the other in the head table, the same order that a
    // PDF bounding box has.
    for (int i = 0; i < 4; ++i)
        program.bbox[i] = scaled(readAt<qint16>(head, 36 + 2 * i));
    program.ascent = scaled(readAt<qint16>(hhea, 4));
    program.descent = scaled(readAt<qint16>(hhea, 6));
    // The cap height came into the OS/2 table with version 2. In an older table it is not there to
    // read, and a missing table reads as version 0; both take the ascent.
    program.capHeight = readAt<quint16>(os2, 0) >= 2 ? scaled(readAt<qint16>(os2, 88)) : program.ascent;
    // The angle is a fixed-point number with 16 bits after the point: -638976 stands for -9.75
    // degrees.
    program.italicAngle = readAt<qint32>(post, 4) / 65536.0;
    program.fixedPitch = readAt<quint32>(post, 12) != 0;
    // The Windows records first: the Macintosh ones of these instances still carry the family name.
    for (quint16 platform : { 3, 0, 1 })
        if (program.postScriptName.isEmpty())
            program.postScriptName = postScriptNameOf(tables.table("name"), platform);
    // The font dictionaries need a name even when the file yields none.
    if (program.postScriptName.isEmpty())
        program.postScriptName = face == FontFace::Bold ? "Inter-Bold" : "Inter-Regular";
    return program;
}

// An image XObject over already encoded samples.
PdfObject *imageXObject(PdfVecObjects &objects, const QByteArray &encoded, int width, int height,
    const char *colorSpace, const char *filter, int bitsPerComponent = 8)
{
    PdfObject *object = objects.CreateObject("XObject");
    setRawStream(object, encoded);
    PdfDictionary &dictionary = object->GetDictionary();
    dictionary.AddKey(PdfName::KeySubtype, PdfName("Image"));
    dictionary.AddKey(PdfName("Width"), PdfVariant(pdf_int64(width)));
    dictionary.AddKey(PdfName("Height"), PdfVariant(pdf_int64(height)));
    dictionary.AddKey(PdfName("ColorSpace"), PdfName(colorSpace));
    dictionary.AddKey(PdfName("BitsPerComponent"), PdfVariant(pdf_int64(bitsPerComponent)));
    dictionary.AddKey(PdfName::KeyFilter, PdfName(filter));
    return object;
}

// Takes plain bytes and compresses them itself, so data that is already deflated must not come
// through here.
PdfObject *addDeflatedStream(PdfVecObjects &objects, const QByteArray &plain)
{
    PdfObject *object = objects.CreateObject();
    setRawStream(object, deflateBytes(plain));
    object->GetDictionary().AddKey(PdfName::KeyFilter, PdfName("FlateDecode"));
    return object;
}

// PoDoFo stamps the creation date through localtime(), which shares one static buffer per process.
std::mutex &documentCreationMutex()
{
    // A static local is set up once even when two threads get here first at the same time.
    static std::mutex mutex;
    return mutex;
}

} // namespace

QByteArray deflateBytes(const QByteArray &bytes, int level)
{
    // qCompress puts the length in front of the zlib stream; FlateDecode wants the stream alone.
    QByteArray compressed = qCompress(bytes, level);
    // A result shorter than the length prefix means that the compression failed, and sliced(4)
    // must not be called on it.
    if (compressed.size() < 4)
        throw Error(QStringLiteral("Failed to compress PDF stream"));
    return compressed.sliced(4);
}

// appendNumber puts a separator behind the number, as the content stream wants it; here it is
// taken off again.
std::string pdfNumber(double value)
{
    std::string text;
    appendNumber(text, value);
    text.pop_back();
    return text;
}

const char *fontResourceName(FontFace face)
{
    return FONT_RESOURCE[faceIndex(face)];
}

// Gives the W array of the CID font. Glyphs 36, 37 and 40 come out in the form [36 [a b ] 40 [c ]
// ], a to c being their advances in thousandths of the em. The map's ascending order is what puts
// neighbours next to each other.
std::string cidWidths(const PdfFontProgram &program, const std::map<quint16, char32_t> &glyphs)
{
    // In runs of consecutive ids. Written as one preformatted array: PoDoFo formats every real
    // through a locale-imbued stream, which costs more than the rest of the font together and
    // serialises concurrent renders.
    std::string widths = "[";
    for (auto it = glyphs.begin(); it != glyphs.end();) {
        const quint16 first = it->first;
        widths += std::to_string(first);
        widths += " [";
        // Wider than a glyph id, so that it goes on to 65536 after the last possible id and does
        // not wrap to 0.
        quint32 next = first;
        while (it != glyphs.end() && it->first == next) {
            appendNumber(widths, program.metrics->advance(it->first) * 1000.0 / program.unitsPerEm);
            ++it;
            ++next;
        }
        widths += "] ";
    }
    widths += ']';
    return widths;
}

namespace {

// owner keeps the program alive until the process ends, ready is the pointer that readers take
// without the lock, and mutex lets one thread at a time build.
struct FontProgramSlot {
    std::mutex mutex;
    std::atomic<const PdfFontProgram *> ready { nullptr };
    std::unique_ptr<const PdfFontProgram> owner;
};

FontProgramSlot fontProgramSlots[2];

} // namespace

// A finished program is returned without taking the lock. The release store pairs with the acquire
// load, so a thread that sees the pointer also sees the whole program behind it. If building
// throws, the slot stays empty and the next call tries again.
const PdfFontProgram &pdfFontProgram(FontFace face)
{
    FontProgramSlot &slot = fontProgramSlots[faceIndex(face)];
    if (const PdfFontProgram *program = slot.ready.load(std::memory_order_acquire))
        return *program;
    std::lock_guard lock(slot.mutex);
    // Looked at again under the lock: a thread that waited here while another one built the
    // program must not build it a second time.
    if (!slot.owner) {
        slot.owner = std::make_unique<const PdfFontProgram>(makeFontProgram(face));
        slot.ready.store(slot.owner.get(), std::memory_order_release);
    }
    return *slot.owner;
}

// Neither builds nor waits. A true stays true, since a slot is not emptied again, while a false
// may be out of date as soon as it is returned.
bool pdfFontProgramsReady()
{
    return fontProgramSlots[0].ready.load(std::memory_order_acquire)
        && fontProgramSlots[1].ready.load(std::memory_order_acquire);
}

namespace {

// The image data of an opaque, non-interlaced 8-bit grey or RGB PNG as it is in the file, for
// FlateDecode with the PNG predictor; none for any other PNG, or one whose rows do not inflate to
// exactly the rows its header promises, each behind a known filter byte.
std::optional<PdfImageData> pngAsItIs(const QByteArray &bytes)
{
    // The length is given as 8 because the array also holds the terminating zero. A PNG over the
    // decode limit is turned down here and goes the way of decoding.
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (!bytes.startsWith(QByteArrayView(signature, 8)) || exceedsDecodeLimit(bytes, ImageFormat::Png))
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    quint32 width = 0, height = 0;
    int colors = 0;
    QByteArray compressed;
    bool ended = false;
    // Steps from chunk to chunk behind the signature. A chunk has 4 bytes of length, 4 of type,
    // the body and 4 of checksum, so 12 bytes is the least that must be left. A file that runs out
    // before IEND gives none.
    for (qsizetype at = 8; !ended;) {
        if (at + 12 > bytes.size())
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(data + at);
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        // At least 12 bytes are left at this point, so the subtraction cannot go below zero, and
        // comparing with the rest avoids a sum that might overflow.
        if (length > quint32(bytes.size() - at - 12))
            return std::nullopt;
        const uchar *body = data + at + 8;
        // The header has to be the first chunk, so the size and the number of colours are known
        // before any image data is taken.
        if (at == 8) {
            // IHDR: 8-bit depth, grey (0) or RGB (2), the one compression and filter method, no interlace.
            if (type != "IHDR" || length != 13 || body[8] != 8 || (body[9] != 0 && body[9] != 2) || body[10] != 0
                || body[11] != 0 || body[12] != 0)
                return std::nullopt;
            width = qFromBigEndian<quint32>(body);
            height = qFromBigEndian<quint32>(body + 4);
            colors = body[9] == 2 ? 3 : 1;
        } else if (type == "tRNS") {
            return std::nullopt; // transparency: decoded, for its soft mask
        } else if (type == "IDAT") {
            // The image data may be spread over several chunks; their bodies joined in file order
            // make up one zlib stream.
            compressed.append(reinterpret_cast<const char *>(body), length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + qsizetype(length);
    }
    if (width == 0 || height == 0 || compressed.isEmpty())
        return std::nullopt;
    // A row has one filter byte in front of its samples: 100 pixels of RGB take 301 bytes, and 50
    // such rows 15050.
    const qsizetype rowBytes = 1 + qsizetype(width) * colors;
    const qsizetype expected = rowBytes * qsizetype(height);
    // qUncompress takes the expected size in front.
    QByteArray sized(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(expected), sized.data());
    // Inflated just to check the rows; what goes into the PDF is the compressed data from the
    // file.
    const QByteArray rows = qUncompress(sized + compressed);
    if (rows.size() != expected)
        return std::nullopt;
    // PNG knows the filters 0 to 4, and the filter byte is the first of each row.
    for (qsizetype row = 0; row < expected; row += rowBytes)
        if (uchar(rows[row]) > 4)
            return std::nullopt;
    PdfImageData image;
    image.width = int(width);
    image.height = int(height);
    image.colorSpace = colors == 3 ? "DeviceRGB" : "DeviceGray";
    image.filter = "FlateDecode";
    image.data = compressed;
    // A value other than 0 makes embedImage write the predictor parameters, without which a reader
    // would take the filter bytes for samples.
    image.pngPredictorColors = colors;
    return image;
}

} // namespace

// A PNG goes in as it is where pngAsItIs accepts it, and is otherwise decoded and compressed anew.
// Any other format is read as JPEG, whose bytes are passed through for DCTDecode; one without a
// readable header throws.
PdfImageData preparePdfImage(const QByteArray &bytes, ImageFormat format)
{
    if (format == ImageFormat::Png) {
        if (std::optional<PdfImageData> asItIs = pngAsItIs(bytes))
            return std::move(*asItIs);
        return preparePdfImage(decodeImage(bytes, ImageFormat::Png));
    }
    const std::optional<JpegHeader> header = readJpegHeader(bytes);
    if (!header)
        throw Error(QStringLiteral("not a readable JPEG image"));
    // Passed through undecoded, so it must decode whole first.
    verifyJpeg(bytes);
    PdfImageData image;
    image.width = header->width;
    image.height = header->height;
    // One component is grey, three are RGB, and any other count is taken as CMYK.
    image.colorSpace = header->components == 1 ? "DeviceGray" : header->components == 3 ? "DeviceRGB" : "DeviceCMYK";
    // With four components and the adobe flag, the samples count as stored inverted; embedImage
    // then turns them back with a Decode array and the bytes stay untouched.
    image.invertedCmyk = header->components == 4 && header->adobe;
    image.filter = "DCTDecode";
    image.data = bytes;
    return image;
}

// Splits a decoded picture into colour samples and, where needed, a soft mask, since PDF keeps
// transparency in an image of its own.
PdfImageData preparePdfImage(const QImage &source)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw Error(QStringLiteral("empty image"));
    PdfImageData image;
    image.width = source.width();
    image.height = source.height();
    image.filter = "FlateDecode";
    // A picture of greys alone takes one byte per pixel in place of three.
    const bool gray = source.allGray();
    image.colorSpace = gray ? "DeviceGray" : "DeviceRGB";

    QByteArray alpha;
    bool translucent = false;
    if (source.hasAlphaChannel()) {
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        // The width is widened before the multiplication, so a large picture does not overflow
        // int.
        alpha.resize(qsizetype(image.width) * image.height);
        char *out = alpha.data();
        for (int y = 0; y < image.height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < image.width; ++x) {
                const int a = qAlpha(line[x]);
                // Notes whether any pixel lets something through. A picture with an alpha channel
                // that is 255 throughout gets no mask.
                translucent = translucent || a != 255;
                *out++ = char(a);
            }
        }
    }

    const QImage samples = source.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const qsizetype rowBytes = qsizetype(image.width) * (gray ? 1 : 3);
    QByteArray plain(rowBytes * image.height, Qt::Uninitialized);
    // Copied row by row because QImage pads its rows to multiples of 4 bytes and PDF does not: 5
    // pixels of RGB are 15 bytes but take 16 in the QImage.
    for (int y = 0; y < image.height; ++y)
        memcpy(plain.data() + rowBytes * y, samples.constScanLine(y), rowBytes);
    image.data = deflateBytes(plain);
    if (translucent)
        image.softMask = deflateBytes(alpha);
    return image;
}

// Takes rows packed with eight pixels to a byte, each row starting on a new byte: a code of 29 by
// 29 has 4 bytes per row and 116 in all. Any other amount of data throws. In one-bit DeviceGray a
// 0 is black and a 1 white.
PdfImageData prepareBilevelPdfImage(int width, int height, const QByteArray &rows)
{
    if (width <= 0 || height <= 0 || rows.size() != qsizetype((width + 7) / 8) * height)
        throw Error(QStringLiteral("empty image"));
    PdfImageData image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = 1;
    image.colorSpace = "DeviceGray";
    image.filter = "FlateDecode";
    // Rows of a code repeat many times over: the fastest level is a third of the time of the
    // default for a few hundred bytes more.
    image.data = deflateBytes(rows, 1);
    return image;
}

// Both constructors call this before anything else, so no font or document is touched for a size
// that cannot be used. The finite test also turns away NaN and infinity.
void checkPageSize(double widthPt, double heightPt)
{
    const auto inRange
        = [](double points) { return std::isfinite(points) && points >= MIN_PAGE_POINTS && points <= MAX_PAGE_POINTS; };
    // The message gives millimetres, with 72 points and 25.4 mm to the inch, so 144 points read as
    // 50.8.
    if (!inRange(widthPt) || !inRange(heightPt))
        throw Error(QStringLiteral("Invalid label size: %1 x %2 mm (a PDF page must be %3 to %4 mm each way)")
                        .arg(widthPt * 25.4 / 72, 0, 'g', 6)
                        .arg(heightPt * 25.4 / 72, 0, 'g', 6)
                        .arg(MIN_PAGE_POINTS * 25.4 / 72, 0, 'f', 2)
                        .arg(MAX_PAGE_POINTS * 25.4 / 72, 0, 'f', 0));
}

PdfSurface::PdfSurface(double widthPt, double heightPt)
{
    checkPageSize(widthPt, heightPt);
    m_fonts[0] = &pdfFontProgram(FontFace::Regular);
    m_fonts[1] = &pdfFontProgram(FontFace::Bold);
    try {
        {
            // Held just while the document is constructed; the page and the drawing need no lock
            // shared between surfaces.
            std::lock_guard lock(documentCreationMutex());
            m_document = std::make_unique<PdfMemDocument>();
        }
        // Soft masks need 1.4.
        m_document->SetPdfVersion(ePdfVersion_1_4);
        m_page = m_document->CreatePage(PdfRect(0, 0, widthPt, heightPt));
    } catch (const PdfError &error) {
        throw Error(
            QStringLiteral("Failed to create PDF: ") + QString::fromUtf8(PdfError::ErrorMessage(error.GetError())));
    }
    m_content.reserve(4096);
}

// Makes no document and no page. embedImage, setRotation and finish work on those and so need a
// surface from the other constructor; here images are registered with pageImage.
PdfSurface::PdfSurface(double widthPt, double heightPt, PageOnly)
{
    checkPageSize(widthPt, heightPt);
    m_fonts[0] = &pdfFontProgram(FontFace::Regular);
    m_fonts[1] = &pdfFontProgram(FontFace::Bold);
    m_content.reserve(4096);
}

// Defined here, where PdfMemDocument is a complete type, as the unique_ptr needs that to delete
// it.
PdfSurface::~PdfSurface() = default;

EmbeddedImage PdfSurface::pageImage(const PdfImageData &image)
{
    // Only counted: the document writes the image and this page's resources.
    m_images.push_back(nullptr);
    // The handle is the index, and drawImage writes it counted from 1: the third image has handle
    // 2 and is Im3 in the content. Whoever writes the page's resources has to number them the same
    // way.
    return EmbeddedImage { int(m_images.size()) - 1, image.width, image.height };
}

// Complete once the last text is drawn; glyphs of shaped Inter text are in it as well.
const std::map<quint16, char32_t> &PdfSurface::usedGlyphs(FontFace face) const
{
    return m_usedGlyphs[faceIndex(face)];
}

double PdfSurface::textWidth(const QString &text, FontFace font, double size) const
{
    return measureText(text, font, size);
}

// x and y give the start of the baseline. Text the font can set plainly goes out as one string
// that readers space by the font's widths, and other text is shaped and placed glyph by glyph.
// Both ways note their Inter glyphs in m_usedGlyphs, so finish treats them alike.
void PdfSurface::drawText(const QString &text, FontFace font, double size, double x, double y, Rgb color)
{
    if (text.isEmpty())
        return;
    const int index = faceIndex(font);
    const FontMetrics &metrics = *m_fonts[index]->metrics;
    if (!metrics.setsPlainly(text)) {
        m_shapedText.append(m_content, text, *shapeText(text, font), size, x, y, color, FONT_RESOURCE, m_usedGlyphs);
        return;
    }
    std::string &out = m_content;
    // There is no q and Q around this, so the colour stays in force after ET. A method that paints
    // in a colour therefore has to set its own, as those here do.
    out += "BT\n/";
    out += FONT_RESOURCE[index];
    out += ' ';
    appendNumber(out, size);
    out += "Tf\n";
    appendColor(out, color, "rg");
    appendNumber(out, x);
    appendNumber(out, y);
    out += "Td\n<";
    for (char32_t codePoint : codePoints(text)) {
        const quint16 glyph = metrics.glyphFor(codePoint);
        // The first character noted for a glyph stays. When two characters share a glyph, copied
        // text shows the first one drawn.
        m_usedGlyphs[index].emplace(glyph, codePoint);
        appendHex16(out, glyph);
    }
    out += "> Tj\nET\n";
}

// x and y are the lower left corner. q and Q keep the colour from what follows.
void PdfSurface::fillRect(double x, double y, double width, double height, Rgb color)
{
    std::string &out = m_content;
    out += "q\n";
    appendColor(out, color, "rg");
    appendNumber(out, x);
    appendNumber(out, y);
    appendNumber(out, width);
    appendNumber(out, height);
    out += "re f\nQ\n";
}

// The stroke is centred on the line, so a thickness of 0.5 reaches 0.25 to either side of it.
void PdfSurface::drawLine(double x1, double y1, double x2, double y2, double thickness, Rgb color)
{
    std::string &out = m_content;
    out += "q\n";
    appendColor(out, color, "RG");
    appendNumber(out, thickness);
    out += "w\n";
    appendNumber(out, x1);
    appendNumber(out, y1);
    out += "m ";
    appendNumber(out, x2);
    appendNumber(out, y2);
    out += "l S\nQ\n";
}

// A PDF image fills the unit square, so the matrix gives it its width and height and moves its
// lower left corner to x and y. The sides are used as given, and keeping the proportions is up to
// the caller. A handle this surface did not give out draws nothing.
void PdfSurface::drawImage(const EmbeddedImage &image, double x, double y, double width, double height)
{
    if (image.handle < 0 || image.handle >= int(m_images.size()))
        return;
    std::string &out = m_content;
    out += "q\n";
    appendNumber(out, width);
    out += "0 0 ";
    appendNumber(out, height);
    appendNumber(out, x);
    appendNumber(out, y);
    out += "cm\n/Im";
    out += std::to_string(image.handle + 1);
    out += " Do\nQ\n";
}

// Writes the image's data once; drawImage can then place it any number of times by its handle.
EmbeddedImage PdfSurface::embedImage(const PdfImageData &image)
{
    try {
        PdfVecObjects &objects = m_document->GetObjects();
        PdfObject *object = imageXObject(objects, image.data, image.width, image.height, image.colorSpace.constData(),
            image.filter.constData(), image.bitsPerComponent);
        PdfDictionary &dictionary = object->GetDictionary();
        if (image.invertedCmyk) {
            // Four pairs of 1 0, one for each component, map the lowest sample to full and the
            // highest to none.
            PdfArray decode;
            for (int i = 0; i < 4; ++i) {
                decode.push_back(PdfVariant(pdf_int64(1)));
                decode.push_back(PdfVariant(pdf_int64(0)));
            }
            dictionary.AddKey(PdfName("Decode"), decode);
        }
        // Predictor 15 stands for the PNG filters, chosen row by row through the filter byte.
        // Colors, BitsPerComponent and Columns tell a reader how long a row is.
        if (image.pngPredictorColors) {
            PdfDictionary parameters;
            parameters.AddKey(PdfName("Predictor"), PdfVariant(pdf_int64(15)));
            parameters.AddKey(PdfName("Colors"), PdfVariant(pdf_int64(image.pngPredictorColors)));
            parameters.AddKey(PdfName("BitsPerComponent"), PdfVariant(pdf_int64(image.bitsPerComponent)));
            parameters.AddKey(PdfName("Columns"), PdfVariant(pdf_int64(image.width)));
            dictionary.AddKey(PdfName("DecodeParms"), parameters);
        }
        if (!image.softMask.isEmpty()) {
            PdfObject *mask
                = imageXObject(objects, image.softMask, image.width, image.height, "DeviceGray", "FlateDecode");
            dictionary.AddKey(PdfName("SMask"), mask->Reference());
        }
        // Added last, so a failure above leaves the handles and the numbering of the images as
        // they were.
        m_images.push_back(object);
    } catch (const PdfError &error) {
        throw Error(QStringLiteral("Failed to embed image in PDF: ")
            + QString::fromUtf8(PdfError::ErrorMessage(error.GetError())));
    }
    return EmbeddedImage { int(m_images.size()) - 1, image.width, image.height };
}

// Viewers turn the page as a whole, and the coordinates of the drawing calls stay as they are. PDF
// allows multiples of 90 here.
void PdfSurface::setRotation(int degrees)
{
    m_page->SetRotation(degrees);
}

// Embeds the whole font file, so the glyph ids in the content stream are valid as they stand and
// the CID map can be Identity. Just the widths and the ToUnicode entries are cut down to the
// glyphs used.
void PdfSurface::writeFont(int index, PdfObject *fontResources)
{
    const PdfFontProgram &program = *m_fonts[index];
    PdfVecObjects &objects = m_document->GetObjects();
    const PdfName baseFont(program.postScriptName.constData());

    PdfObject *file = objects.CreateObject();
    setRawStream(file, program.deflated);
    file->GetDictionary().AddKey(PdfName::KeyFilter, PdfName("FlateDecode"));
    file->GetDictionary().AddKey(PdfName("Length1"), PdfVariant(pdf_int64(program.length)));

    PdfObject *descriptor = objects.CreateObject("FontDescriptor");
    PdfDictionary &descriptorDictionary = descriptor->GetDictionary();
    descriptorDictionary.AddKey(PdfName("FontName"), baseFont);
    // 32 marks a nonsymbolic font, 1 a fixed pitch and 64 an italic one: an upright proportional
    // font gets 32, an italic one 96.
    const int flags = 32 | (program.fixedPitch ? 1 : 0) | (program.italicAngle != 0 ? 64 : 0);
    descriptorDictionary.AddKey(PdfName("Flags"), PdfVariant(pdf_int64(flags)));
    PdfArray bbox;
    for (int value : program.bbox)
        bbox.push_back(PdfVariant(pdf_int64(value)));
    descriptorDictionary.AddKey(PdfName("FontBBox"), bbox);
    descriptorDictionary.AddKey(PdfName("ItalicAngle"), PdfVariant(program.italicAngle));
    descriptorDictionary.AddKey(PdfName("Ascent"), PdfVariant(pdf_int64(program.ascent)));
    descriptorDictionary.AddKey(PdfName("Descent"), PdfVariant(pdf_int64(program.descent)));
    descriptorDictionary.AddKey(PdfName("CapHeight"), PdfVariant(pdf_int64(program.capHeight)));
    descriptorDictionary.AddKey(PdfName("StemV"), PdfVariant(pdf_int64(index == 1 ? 165 : 90)));
    descriptorDictionary.AddKey(PdfName("FontFile2"), file->Reference());

    // Widths of the glyphs this page uses, exactly the advances that textWidth sums, so that what
    // the layouts measured is where the glyphs land.
    const std::map<quint16, char32_t> &glyphs = m_usedGlyphs[index];
    const std::string widths = cidWidths(program, glyphs);

    PdfObject *cidFont = objects.CreateObject("Font");
    PdfDictionary &cidDictionary = cidFont->GetDictionary();
    cidDictionary.AddKey(PdfName::KeySubtype, PdfName("CIDFontType2"));
    cidDictionary.AddKey(PdfName("BaseFont"), baseFont);
    PdfDictionary systemInfo;
    systemInfo.AddKey(PdfName("Registry"), PdfString("Adobe"));
    systemInfo.AddKey(PdfName("Ordering"), PdfString("Identity"));
    systemInfo.AddKey(PdfName("Supplement"), PdfVariant(pdf_int64(0)));
    cidDictionary.AddKey(PdfName("CIDSystemInfo"), systemInfo);
    cidDictionary.AddKey(PdfName("FontDescriptor"), descriptor->Reference());
    cidDictionary.AddKey(PdfName("CIDToGIDMap"), PdfName("Identity"));
    cidDictionary.AddKey(PdfName("W"), PdfVariant(PdfData(widths.c_str(), widths.size())));

    const std::string cmap = toUnicodeCMap(glyphs);
    PdfObject *toUnicode = addDeflatedStream(objects, QByteArray::fromRawData(cmap.data(), qsizetype(cmap.size())));

    PdfObject *font = objects.CreateObject("Font");
    PdfDictionary &fontDictionary = font->GetDictionary();
    fontDictionary.AddKey(PdfName::KeySubtype, PdfName("Type0"));
    fontDictionary.AddKey(PdfName("BaseFont"), baseFont);
    fontDictionary.AddKey(PdfName("Encoding"), PdfName("Identity-H"));
    PdfArray descendants;
    descendants.push_back(cidFont->Reference());
    fontDictionary.AddKey(PdfName("DescendantFonts"), descendants);
    fontDictionary.AddKey(PdfName("ToUnicode"), toUnicode->Reference());

    fontResources->GetDictionary().AddKey(PdfName(FONT_RESOURCE[index]), font->Reference());
}

// Adds fonts, images and content to the page and writes the file. The fonts come from the glyphs
// noted while drawing, so anything drawn afterwards would be missing from this result. PoDoFo's
// errors leave as Error.
QByteArray PdfSurface::finish()
{
    try {
        PdfObject *resources = m_page->GetResources();
        // Gathered in an object of its own and put into the page's resources once it is complete,
        // since AddKey stores a copy.
        PdfObject fonts { PdfDictionary() };
        // Both Inter fonts are written whether or not the page draws with them.
        writeFont(0, &fonts);
        writeFont(1, &fonts);
        m_shapedText.writeFonts(m_document->GetObjects(), &fonts);
        // Text marked with what it stands for (ActualText) came with PDF 1.5.
        if (m_shapedText.drewText())
            m_document->SetPdfVersion(ePdfVersion_1_5);
        resources->GetDictionary().AddKey(PdfName("Font"), fonts);
        if (!m_images.empty()) {
            PdfDictionary images;
            // The same numbering from 1 that drawImage writes, so the order of m_images must not
            // change between the two.
            for (size_t i = 0; i < m_images.size(); ++i)
                images.AddKey(PdfName("Im" + std::to_string(i + 1)), m_images[i]->Reference());
            resources->GetDictionary().AddKey(PdfName("XObject"), images);
        }

        PdfObject *contents = m_page->GetContents();
        // fromRawData does not copy; m_content stays unchanged while it is compressed.
        setRawStream(contents, deflateBytes(QByteArray::fromRawData(m_content.data(), qsizetype(m_content.size()))));
        contents->GetDictionary().AddKey(PdfName::KeyFilter, PdfName("FlateDecode"));

        // Written straight into the result, sized for the whole file: the fonts and images are most
        // of it. Should the estimate fall short, the writer stops and a growing buffer takes over.
        size_t expected = 32 * 1024 + m_content.size();
        for (const PdfFontProgram *program : m_fonts)
            expected += size_t(program->deflated.size());
        for (PdfObject *image : m_images)
            expected += size_t(image->GetStream()->GetLength());
        QByteArray output(qsizetype(expected), Qt::Uninitialized);
        try {
            PdfOutputDevice device(output.data(), expected);
            m_document->Write(&device);
            // The array was made as large as the estimate, so the unused rest is cut off.
            output.truncate(qsizetype(device.GetLength()));
            return output;
        } catch (const PdfError &error) {
            // Just a full buffer leads on to the second attempt. Other errors go to the outer
            // handler, which turns them into Error.
            if (error.GetError() != ePdfError_OutOfMemory)
                throw;
        }
        // The file is written again from its start, and what the first attempt produced is
        // dropped.
        PdfRefCountedBuffer buffer(expected * 2);
        PdfOutputDevice device(&buffer);
        m_document->Write(&device);
        return QByteArray(buffer.GetBuffer(), qsizetype(device.GetLength()));
    } catch (const PdfError &error) {
        throw Error(
            QStringLiteral("Failed to write PDF: ") + QString::fromUtf8(PdfError::ErrorMessage(error.GetError())));
    }
}

} // namespace lumbra::badge
