#pragma once

#include "badge/badgeimages.h"
#include "badge/pdfsurface.h"
#include "badge/renderer.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace lumbra::badge {

// One badge laid out as a page of a document of many: its content already deflated, the glyphs it
// uses, the fallback fonts it names and the images its resource names /Im1, /Im2, ... stand for.
struct BadgePage {
    double widthPt = 0;
    double heightPt = 0;
    int rotation = 0;
    QByteArray content;
    std::map<quint16, char32_t> glyphs[2]; // Regular, Bold
    // Under the page's own resource names; the fonts live for the whole run.
    std::vector<PdfShapedText::UsedFont> fallbackFonts;
    bool markedText = false; // text marked with what it stands for (PDF 1.5)
    // The image's source as loaded, its colour mode and decoding box: pages that draw the same image
    // share one embedded copy (the event logo, a company logo). The document keeps only this, not
    // the image. The loaded sources live in the image cache for the whole run, so it names one
    // image only.
    using ImageIdentity = std::tuple<const void *, bool, int, int>;
    struct Image {
        std::shared_ptr<const PdfImageData> data;
        std::optional<ImageIdentity> identity; // none: embedded for this page alone (its QR code)
    };
    std::vector<Image> images;
};

// Lays out one badge as a page, as renderBadgePdf would draw it, from its images as loaded (a null
// image is left off). A pure function of its inputs for the worker pool. Throws Error like
// renderBadgePdf; an image that cannot be used is left off with the warning "Failed to embed image".
BadgePage layoutBadgePage(const BadgeRenderRequest &request, const QList<QPair<QString, LoadedImagePtr>> &images);

// A PDF of many badges written to a device as the pages come: each page exactly its label's size
// with its own rotation, the two Inter fonts embedded once for the whole document, each fallback
// font once, subset to the glyphs of all pages, and an image drawn by several pages embedded once. Only the byte
// offsets of what was written stay in memory. The device must be open for writing; nothing is read back. Used on one
// thread.
class BadgeDocument {
public:
    // Writes the header. Throws Error when the device cannot be written.
    explicit BadgeDocument(QIODevice &device);
    BadgeDocument(const BadgeDocument &) = delete;
    BadgeDocument &operator=(const BadgeDocument &) = delete;

    // Writes the page and the images it is the first to draw. Throws Error.
    void addPage(const BadgePage &page);
    // Writes the fonts, the page tree, the catalog and the cross-reference table. Throws Error, also for a
    // document without pages.
    void finish();

    int pageCount() const { return int(m_pages.size()); }
    qint64 bytesWritten() const { return m_offset; }

private:
    int newObject();
    void beginObject(int number);
    void write(const char *data, qsizetype size);
    void write(const std::string &text) { write(text.data(), qsizetype(text.size())); }
    void writeBytes(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    void writeStream(int number, const std::string &dictionary, const QByteArray &data);
    int writeImage(const PdfImageData &image);
    void writeFont(int index);
    void writeFallbackFont(int object, const TextFont &font, const ShapedGlyphs &glyphs);

    QIODevice &m_device;
    qint64 m_offset = 0;
    std::vector<qint64> m_objectOffsets; // by object number - 1; -1 until written
    int m_catalog = 0;
    int m_pageTree = 0;
    int m_fontObjects[2] = { 0, 0 };
    const PdfFontProgram *m_fonts[2] = { nullptr, nullptr };
    std::map<quint16, char32_t> m_glyphs[2];
    // In the order first drawn; the object number is the Type0 font's, given out at first use.
    struct FallbackFont {
        const TextFont *font;
        int object;
        ShapedGlyphs glyphs;
    };
    std::vector<FallbackFont> m_fallbackFonts;
    bool m_markedText = false;
    std::vector<int> m_pages;
    std::map<BadgePage::ImageIdentity, int> m_sharedImages;
    bool m_finished = false;
};

// Renders badges into one BadgeDocument, taking them one at a time: each badge's images load on the
// interface thread and its page is laid out on the worker pool while the pages before it are still
// being laid out or written; pages are written in the order added. At most a few pages per worker
// are in flight, so memory stays bounded however many badges go in. Used on the interface thread.
class BadgeDocumentWriter {
public:
    explicit BadgeDocumentWriter(QIODevice &device);
    ~BadgeDocumentWriter();
    BadgeDocumentWriter(const BadgeDocumentWriter &) = delete;
    BadgeDocumentWriter &operator=(const BadgeDocumentWriter &) = delete;

    // Starts the badge's page; waits only while too many pages are in flight. Throws Error from a
    // page before it (a badge that cannot be drawn or a failed write): the document is then unusable.
    QCoro::Task<> add(BadgeRenderRequest request);
    // Writes the pages still in flight and the end of the document. Throws Error.
    QCoro::Task<> finish();

    int pagesWritten() const { return m_document.pageCount(); }
    qint64 bytesWritten() const { return m_document.bytesWritten(); }

private:
    QCoro::Task<> writeOldest();

    BadgeDocument m_document;
    std::deque<QCoro::Task<BadgePage>> m_inFlight;
    size_t m_window;
};

// The badges as one multi-page PDF in memory, for a print job of a few dozen badges.
QCoro::Task<QByteArray> renderBadgeDocumentPdf(QList<BadgeRenderRequest> requests);

} // namespace lumbra::badge
