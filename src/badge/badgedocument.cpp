/*
 * Writes a PDF with one page per badge straight to a device, keeping in memory only what the
 * closing parts need: object offsets, page numbers, used glyphs and the numbers of shared images.
 * Object numbers are handed out before the objects are written, so pages can refer to the page
 * tree and fonts that finish() writes once all glyphs are known. BadgeDocumentWriter prepares
 * several pages side by side, with the layout on pool threads, and adds them in the order they
 * were requested. finish() must come last: it also writes the catalog, the cross-reference table
 * and the trailer, without which a reader cannot find the objects.
 */
#include "badge/badgedocument.h"

#include "badge/fontsubset.h"
#include "badge/pdfsyntax.h"
#include "native/error.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <charconv>
#include <cstdio>
#include <optional>

namespace lumbra::badge {

namespace {

std::string ref(int number)
{
    // Generation 0 matches the "0 obj" that beginObject writes.
    return std::to_string(number) + " 0 R";
}

// A page side to the micropoint, as the one-badge PDFs give it, so that pages land exactly alike.
std::string sideLength(double points)
{
    char buffer[48];
    // to_chars ignores the locale, so the decimal sign is a point even where printf would write a
    // comma. 144 becomes "144.000000" and is then trimmed to "144"; 0.5 ends as "0.5".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, points, std::chars_format::fixed, 6);
    std::string text(buffer, error == std::errc() ? end : buffer);
    while (text.size() > 1 && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string imageDictionary(const PdfImageData &image, qsizetype length, int softMask)
{
    std::string dictionary = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height "
        + std::to_string(image.height) + " /ColorSpace /" + image.colorSpace.toStdString() + " /BitsPerComponent "
        + std::to_string(image.bitsPerComponent) + " /Filter /" + image.filter.toStdString();
    // One pair for each of the four CMYK channels, each swapping 0 and 1.
    if (image.invertedCmyk)
        dictionary += " /Decode [1 0 1 0 1 0 1 0]";
    // The compressed rows carry PNG filters. Colors, bits and columns tell the reader how long a
    // row is; wrong values would garble the picture.
    if (image.pngPredictorColors)
        dictionary += " /DecodeParms << /Predictor 15 /Colors " + std::to_string(image.pngPredictorColors)
            + " /BitsPerComponent " + std::to_string(image.bitsPerComponent) + " /Columns "
            + std::to_string(image.width) + " >>";
    // Object numbers start at 1, so 0 can stand for no mask.
    if (softMask)
        dictionary += " /SMask " + ref(softMask);
    return dictionary + " /Length " + std::to_string(length) + " >>";
}

} // namespace

BadgeDocument::BadgeDocument(QIODevice &device) : m_device(device)
{
    m_fonts[0] = &pdfFontProgram(FontFace::Regular);
    m_fonts[1] = &pdfFontProgram(FontFace::Bold);
    // Version 1.4 for soft masks; the comment's high bytes mark the file as binary. The catalog
    // comes last, raising the version when a page marked its text.
    write(std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    // Reserved first, so these are objects 1 to 4. Pages name the page tree and the two fonts long
    // before finish() writes them.
    m_catalog = newObject();
    m_pageTree = newObject();
    m_fontObjects[0] = newObject();
    m_fontObjects[1] = newObject();
}

int BadgeDocument::newObject()
{
    // The number is the new size of the list, so object n has its offset at index n - 1. The -1
    // stays until beginObject, and each number handed out must be begun before the table is
    // written.
    m_objectOffsets.push_back(-1);
    return int(m_objectOffsets.size());
}

void BadgeDocument::beginObject(int number)
{
    // Noted before the header is written, because the cross-reference table has to point at the
    // first byte of "n 0 obj".
    m_objectOffsets[size_t(number - 1)] = m_offset;
    write(std::to_string(number) + " 0 obj\n");
}

void BadgeDocument::write(const char *data, qsizetype size)
{
    // A short write counts as a failure. m_offset is the position counted from the start of the
    // document, so bytes that reached the device by another way would put all later offsets wrong.
    if (m_device.write(data, size) != size)
        throw Error(QStringLiteral("Failed to write PDF: ") + m_device.errorString());
    m_offset += size;
}

// `data` is written as it stands, so it must already be encoded as the dictionary says. The line
// break before "endstream" is not part of the /Length the callers give.
void BadgeDocument::writeStream(int number, const std::string &dictionary, const QByteArray &data)
{
    beginObject(number);
    write(dictionary);
    write(std::string("\nstream\n"));
    writeBytes(data);
    write(std::string("\nendstream\nendobj\n"));
}

int BadgeDocument::writeImage(const PdfImageData &image)
{
    int softMask = 0;
    if (!image.softMask.isEmpty()) {
        // The mask is an image object of its own with the same size in pixels, written first so
        // that the image's dictionary can name it. It gets 0 as its own mask.
        softMask = newObject();
        PdfImageData mask;
        mask.width = image.width;
        mask.height = image.height;
        mask.colorSpace = "DeviceGray";
        mask.filter = "FlateDecode";
        writeStream(softMask, imageDictionary(mask, image.softMask.size(), 0), image.softMask);
    }
    const int number = newObject();
    writeStream(number, imageDictionary(image, image.data.size(), softMask), image.data);
    return number;
}

void BadgeDocument::addPage(const BadgePage &page)
{
    if (m_finished)
        throw Error(QStringLiteral("Failed to write PDF: the document is already finished"));
    // Checked before anything is written, so a size refused here leaves no half page in the file.
    checkPageSize(page.widthPt, page.heightPt);
    std::string xObjects;
    for (size_t i = 0; i < page.images.size(); ++i) {
        const BadgePage::Image &image = page.images[i];
        int number = 0;
        // Images with the same identity are written once: a logo on 300 badges is one object with
        // 300 references. An image without identity is written again for each page.
        if (image.identity) {
            const auto it = m_sharedImages.find(*image.identity);
            number
                = it != m_sharedImages.end() ? it->second : (m_sharedImages[*image.identity] = writeImage(*image.data));
        } else {
            number = writeImage(*image.data);
        }
        // The first image is /Im1, the second /Im2; the page's content has to use these same
        // names.
        xObjects += " /Im" + std::to_string(i + 1) + ' ' + ref(number);
    }
    for (int face = 0; face < 2; ++face)
        m_glyphs[face].insert(page.glyphs[face].begin(), page.glyphs[face].end());
    std::string fonts = " /" + std::string(fontResourceName(FontFace::Regular)) + ' ' + ref(m_fontObjects[0]) + " /"
        + fontResourceName(FontFace::Bold) + ' ' + ref(m_fontObjects[1]);
    for (const PdfShapedText::UsedFont &used : page.fallbackFonts) {
        // Pages that use the same fallback font share one object. Its number is reserved at first
        // use, while its glyphs go on growing until finish().
        auto it = std::find_if(m_fallbackFonts.begin(), m_fallbackFonts.end(),
            [&used](const FallbackFont &font) { return font.font == used.font; });
        if (it == m_fallbackFonts.end())
            it = m_fallbackFonts.insert(m_fallbackFonts.end(), FallbackFont { used.font, newObject(), {} });
        mergeShapedGlyphs(it->glyphs, used.glyphs);
        fonts += " /" + used.resource + ' ' + ref(it->object);
    }
    // One page with marked text is enough to raise the version of the whole document.
    m_markedText = m_markedText || page.markedText;

    const int content = newObject();
    // The content must arrive already deflated, as the filter named here tells the reader to
    // inflate it.
    writeStream(
        content, "<< /Length " + std::to_string(page.content.size()) + " /Filter /FlateDecode >>", page.content);
    const int number = newObject();
    beginObject(number);
    std::string dictionary = "<< /Type /Page /Parent " + ref(m_pageTree) + " /MediaBox [0 0 " + sideLength(page.widthPt)
        + ' ' + sideLength(page.heightPt) + ']';
    if (page.rotation)
        dictionary += " /Rotate " + std::to_string(page.rotation);
    dictionary += " /Resources << /Font <<" + fonts + " >>";
    if (!xObjects.empty())
        dictionary += " /XObject <<" + xObjects + " >>";
    dictionary += " >> /Contents " + ref(content) + " >>\nendobj\n";
    write(dictionary);
    // This list becomes /Kids, so the order of addPage calls is the order of the pages.
    m_pages.push_back(number);
}

// Writes the parts from the inside out, font file, descriptor, CID font and text mapping, so that
// each can name the one before. The outermost font comes last, under the number the pages already
// use.
void BadgeDocument::writeFont(int index)
{
    const PdfFontProgram &program = *m_fonts[index];
    const std::string baseFont = '/' + program.postScriptName.toStdString();

    const int file = newObject();
    // /Length is the compressed size and /Length1 the size of the font file after inflating.
    writeStream(file,
        "<< /Length " + std::to_string(program.deflated.size()) + " /Filter /FlateDecode /Length1 "
            + std::to_string(program.length) + " >>",
        program.deflated);

    const int descriptor = newObject();
    beginObject(descriptor);
    // Bits of the PDF font flags: 32 for nonsymbolic, 1 for fixed pitch, 64 for italic. An upright
    // proportional font gives 32, an italic one 96.
    const int flags = 32 | (program.fixedPitch ? 1 : 0) | (program.italicAngle != 0 ? 64 : 0);
    std::string bbox;
    for (int value : program.bbox) {
        if (!bbox.empty())
            bbox += ' ';
        bbox += std::to_string(value);
    }
    write("<< /Type /FontDescriptor /FontName " + baseFont + " /Flags " + std::to_string(flags) + " /FontBBox [" + bbox
        + "] /ItalicAngle " + pdfNumber(program.italicAngle) + " /Ascent " + std::to_string(program.ascent)
        + " /Descent " + std::to_string(program.descent) + " /CapHeight " + std::to_string(program.capHeight)
        + " /StemV " + std::to_string(index == 1 ? 165 : 90) + " /FontFile2 " + ref(file) + " >>\nendobj\n");

    const int cidFont = newObject();
    beginObject(cidFont);
    // With the identity map and the Identity-H encoding below, the two-byte codes in the page
    // content are glyph numbers of the font file itself.
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + baseFont
        + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
        + ref(descriptor) + " /CIDToGIDMap /Identity /W " + cidWidths(program, m_glyphs[index]) + " >>\nendobj\n");

    const std::string cmap = toUnicodeCMap(m_glyphs[index]);
    // fromRawData does not copy, so `cmap` has to live until the compression is done.
    const QByteArray deflatedCmap = deflateBytes(QByteArray::fromRawData(cmap.data(), qsizetype(cmap.size())));
    const int toUnicode = newObject();
    writeStream(
        toUnicode, "<< /Length " + std::to_string(deflatedCmap.size()) + " /Filter /FlateDecode >>", deflatedCmap);

    beginObject(m_fontObjects[index]);
    write("<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont + " /Encoding /Identity-H /DescendantFonts ["
        + ref(cidFont) + "] /ToUnicode " + ref(toUnicode) + " >>\nendobj\n");
}

// Builds the same chain as writeFont, but from a subset holding the glyphs that were used. Here
// character ids are not glyph numbers of the embedded file, so a map stream between the two is
// added.
void BadgeDocument::writeFallbackFont(int object, const TextFont &font, const ShapedGlyphs &glyphs)
{
    const SubsetCidFont cid = subsetCidFont(font, glyphs);
    const std::string baseFont = '/' + cid.baseFont.toStdString();

    const int file = newObject();
    writeStream(file,
        "<< /Length " + std::to_string(cid.subset->deflated.size()) + " /Filter /FlateDecode /Length1 "
            + std::to_string(cid.subset->length) + " >>",
        cid.subset->deflated);

    const int descriptor = newObject();
    beginObject(descriptor);
    std::string bbox;
    for (int value : font.bbox) {
        if (!bbox.empty())
            bbox += ' ';
        bbox += std::to_string(value);
    }
    write("<< /Type /FontDescriptor /FontName " + baseFont + " /Flags " + std::to_string(cid.flags) + " /FontBBox ["
        + bbox + "] /ItalicAngle " + pdfNumber(font.italicAngle) + " /Ascent " + std::to_string(font.ascent)
        + " /Descent " + std::to_string(font.descent) + " /CapHeight " + std::to_string(font.capHeight) + " /StemV "
        + std::to_string(FALLBACK_STEM_V) + " /FontFile2 " + ref(file) + " >>\nendobj\n");

    const int cidToGid = newObject();
    writeStream(
        cidToGid, "<< /Length " + std::to_string(cid.cidToGidMap.size()) + " /Filter /FlateDecode >>", cid.cidToGidMap);

    const int cidFont = newObject();
    beginObject(cidFont);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + baseFont
        + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
        + ref(descriptor) + " /CIDToGIDMap " + ref(cidToGid) + " /W " + cid.widths + " >>\nendobj\n");

    const int toUnicode = newObject();
    writeStream(
        toUnicode, "<< /Length " + std::to_string(cid.toUnicode.size()) + " /Filter /FlateDecode >>", cid.toUnicode);

    beginObject(object);
    write("<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont + " /Encoding /Identity-H /DescendantFonts ["
        + ref(cidFont) + "] /ToUnicode " + ref(toUnicode) + " >>\nendobj\n");
}

void BadgeDocument::finish()
{
    // A second call does nothing, so the closing parts are not written twice.
    if (m_finished)
        return;
    if (m_pages.empty())
        throw Error(QStringLiteral("Failed to write PDF: no badges to write"));
    // Not possible earlier: each further page could still have added glyphs.
    writeFont(0);
    writeFont(1);
    for (const FallbackFont &font : m_fallbackFonts)
        writeFallbackFont(font.object, *font.font, font.glyphs);

    beginObject(m_pageTree);
    write("<< /Type /Pages /Count " + std::to_string(m_pages.size()) + " /Kids [");
    std::string kids;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (i)
            kids += ' ';
        kids += ref(m_pages[i]);
        // Written in pieces of about 64 KiB, so a long document does not build one huge string.
        // The blank is put before each later reference, so two numbers cannot run together where a
        // piece ends.
        if (kids.size() > 64 * 1024) {
            write(kids);
            kids.clear();
        }
    }
    write(kids + "] >>\nendobj\n");

    beginObject(m_catalog);
    // Text marked with what it stands for (ActualText) came with PDF 1.5.
    write("<< /Type /Catalog" + std::string(m_markedText ? " /Version /1.5" : "") + " /Pages " + ref(m_pageTree)
        + " >>\nendobj\n");

    const qint64 xref = m_offset;
    // The extra entry is object 0, the head of the free list, which the format requires. Five
    // objects give "0 6".
    std::string table = "xref\n0 " + std::to_string(m_objectOffsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qint64 offset : m_objectOffsets) {
        char entry[21];
        // Each entry must be exactly 20 bytes, because readers jump to one by its number. Offset
        // 1234 gives "0000001234 00000 n " and a line feed; the 21st byte of the buffer is for the
        // closing zero.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
        table.append(entry, 20);
        if (table.size() > 64 * 1024) {
            write(table);
            table.clear();
        }
    }
    write(table);
    write("trailer\n<< /Size " + std::to_string(m_objectOffsets.size() + 1) + " /Root " + ref(m_catalog)
        + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    m_finished = true;
}

namespace {

// Carries either a finished page or the text of what went wrong back from the pool thread.
struct PageOutcome {
    BadgePage page;
    std::optional<QString> error;
};

// Runs on a pool thread and lets no standard exception or Error out. preparePage throws the text
// again as Error in the awaiting coroutine, so its callers meet a single type.
PageOutcome runLayout(const BadgeRenderRequest &request, const QList<QPair<QString, LoadedImagePtr>> &images)
{
    PageOutcome outcome;
    try {
        outcome.page = layoutBadgePage(request, images);
    } catch (const Error &error) {
        outcome.error = error.message();
    } catch (const std::exception &error) {
        outcome.error = QStringLiteral("Failed to render badge: ") + QString::fromUtf8(error.what());
    }
    return outcome;
}

// Everything by value: the page goes on when the writer that started it is gone.
QCoro::Task<BadgePage> preparePage(BadgeRenderRequest request)
{
    const QStringList urls = badgeImageUrls(request);
    // All loads start before the first is awaited, so they run side by side.
    std::vector<QCoro::Task<LoadedImagePtr>> loads;
    loads.reserve(size_t(urls.size()));
    for (const QString &url : urls)
        loads.push_back(loadBadgeImage(url));
    QList<QPair<QString, LoadedImagePtr>> images;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        // Awaited in the order of the URLs, so the pairs keep that order whichever load ends
        // first. A failed load that throws ends the page here, before layout starts.
        LoadedImagePtr image = co_await std::move(loads[size_t(i)]);
        images.append({ urls[i], std::move(image) });
    }
    PageOutcome outcome = co_await QtConcurrent::run(runLayout, std::move(request), std::move(images));
    if (outcome.error)
        throw Error(*outcome.error);
    // A member of a local variable is not moved by itself, so without std::move the page would be
    // copied.
    co_return std::move(outcome.page);
}

} // namespace

// The window allows two pages per pool thread, and at least two: with 8 threads up to 16 pages
// wait or are being prepared.
BadgeDocumentWriter::BadgeDocumentWriter(QIODevice &device)
    : m_document(device), m_window(size_t(std::max(2, QThreadPool::globalInstance()->maxThreadCount() * 2)))
{
}

BadgeDocumentWriter::~BadgeDocumentWriter() = default;

QCoro::Task<> BadgeDocumentWriter::writeOldest()
{
    QCoro::Task<BadgePage> oldest = std::move(m_inFlight.front());
    // Taken off the queue before the await, so a page that fails is not awaited again.
    m_inFlight.pop_front();
    // An error in a page surfaces here, in a later add() or in finish(), and not necessarily in
    // the add() that started it.
    const BadgePage page = co_await std::move(oldest);
    m_document.addPage(page);
}

QCoro::Task<> BadgeDocumentWriter::add(BadgeRenderRequest request)
{
    // The page starts at once; add() waits only when the window is exceeded. With a window of 16,
    // the 17th call waits until the first page is written, which bounds the pages held in memory.
    m_inFlight.push_back(preparePage(std::move(request)));
    while (m_inFlight.size() > m_window)
        co_await writeOldest();
}

QCoro::Task<> BadgeDocumentWriter::finish()
{
    // The pages still in flight must be written before the document is closed, since addPage
    // refuses any after that.
    while (!m_inFlight.empty())
        co_await writeOldest();
    m_document.finish();
}

QCoro::Task<QByteArray> renderBadgeDocumentPdf(QList<BadgeRenderRequest> requests)
{
    QByteArray pdf;
    {
        // The buffer writes into `pdf`, so the inner block ends it and the writer before the bytes
        // are returned. An empty list of requests makes finish() throw.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        BadgeDocumentWriter writer(buffer);
        for (BadgeRenderRequest &request : requests)
            co_await writer.add(std::move(request));
        co_await writer.finish();
    }
    co_return pdf;
}

} // namespace lumbra::badge
