#include "badge/qrcode.h"

#include "native/error.h"

#include <QBuffer>
#include <QImage>

#include <qrcodegen.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace lumbra::badge {

namespace {

static_assert(QR_IMAGE_WIDTH % 8 == 0, "the one-bit rows are whole bytes");

std::vector<qrcodegen::QrSegment> segmentsOf(const QString &link)
{
    return qrcodegen::QrSegment::makeSegments(link.toUtf8().constData());
}

// The modules of a code, one byte each, row by row, with the mask that the encoder would choose.
// The encoder tries all eight masks on its own module grid at about 0.6 ms a code, more than the
// rest of a badge; here the eight are scored on a flat copy, with the encoder's own penalty rules,
// so the symbol is the very one the encoder makes.
class ModuleGrid {
public:
    explicit ModuleGrid(const qrcodegen::QrCode &unmasked) : m_size(unmasked.getSize())
    {
        m_dark.resize(size_t(m_size * m_size));
        for (int y = 0; y < m_size; ++y)
            for (int x = 0; x < m_size; ++x)
                m_dark[size_t(y * m_size + x)] = unmasked.getModule(x, y);
        markFunctionModules(unmasked.getVersion());
    }

    int size() const { return m_size; }
    bool dark(int x, int y) const { return m_dark[size_t(y * m_size + x)]; }

    void removeMask(int mask) { xorMask(mask); }

    // Applies the best mask: the lowest penalty, the first of equals.
    void applyBestMask()
    {
        const std::vector<uchar> unmasked = m_dark;
        long best = std::numeric_limits<long>::max();
        int chosen = 0;
        for (int mask = 0; mask < 8; ++mask) {
            applyMask(mask);
            const long penalty = penaltyScore();
            if (penalty < best) {
                best = penalty;
                chosen = mask;
            }
            m_dark = unmasked;
        }
        applyMask(chosen);
    }

private:
    static constexpr long PENALTY_N1 = 3, PENALTY_N2 = 3, PENALTY_N3 = 40, PENALTY_N4 = 10;

    void setFunction(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < m_size && y < m_size)
            m_function[size_t(y * m_size + x)] = 1;
    }

    void markFunctionModules(int version)
    {
        m_function.assign(size_t(m_size * m_size), 0);
        for (int i = 0; i < m_size; ++i) {
            setFunction(6, i);
            setFunction(i, 6);
        }
        // Finder patterns with their separators.
        for (const auto &[cx, cy] : { std::pair(3, 3), std::pair(m_size - 4, 3), std::pair(3, m_size - 4) })
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    setFunction(cx + dx, cy + dy);
        if (version > 1) {
            const int count = version / 7 + 2;
            const int step = (version * 8 + count * 3 + 5) / (count * 4 - 4) * 2;
            std::vector<int> positions { 6 };
            for (int i = 0, at = m_size - 7; i < count - 1; ++i, at -= step)
                positions.insert(positions.begin() + 1, at);
            const int last = count - 1;
            for (int i = 0; i < count; ++i)
                for (int j = 0; j < count; ++j) {
                    if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0))
                        continue;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx)
                            setFunction(positions[size_t(i)] + dx, positions[size_t(j)] + dy);
                }
        }
        for (int i = 0; i <= 8; ++i) {
            setFunction(8, i);
            setFunction(i, 8);
        }
        for (int i = 0; i < 8; ++i)
            setFunction(m_size - 1 - i, 8);
        for (int i = 0; i < 8; ++i)
            setFunction(8, m_size - 8 + i);
        if (version >= 7)
            for (int i = 0; i < 18; ++i) {
                setFunction(m_size - 11 + i % 3, i / 3);
                setFunction(i / 3, m_size - 11 + i % 3);
            }
    }

    template<int Mask> static bool inverts(int x, int y)
    {
        if constexpr (Mask == 0)
            return (x + y) % 2 == 0;
        else if constexpr (Mask == 1)
            return y % 2 == 0;
        else if constexpr (Mask == 2)
            return x % 3 == 0;
        else if constexpr (Mask == 3)
            return (x + y) % 3 == 0;
        else if constexpr (Mask == 4)
            return (x / 3 + y / 2) % 2 == 0;
        else if constexpr (Mask == 5)
            return x * y % 2 + x * y % 3 == 0;
        else if constexpr (Mask == 6)
            return (x * y % 2 + x * y % 3) % 2 == 0;
        else
            return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }

    template<int Mask> void xorMaskWith()
    {
        for (int y = 0; y < m_size; ++y) {
            uchar *dark = m_dark.data() + size_t(y * m_size);
            const uchar *function = m_function.data() + size_t(y * m_size);
            for (int x = 0; x < m_size; ++x)
                dark[x] ^= uchar(!function[x] && inverts<Mask>(x, y));
        }
    }

    // Masks only the data modules; the format bits are drawn by applyMask.
    void xorMask(int mask)
    {
        switch (mask) {
        case 0:
            return xorMaskWith<0>();
        case 1:
            return xorMaskWith<1>();
        case 2:
            return xorMaskWith<2>();
        case 3:
            return xorMaskWith<3>();
        case 4:
            return xorMaskWith<4>();
        case 5:
            return xorMaskWith<5>();
        case 6:
            return xorMaskWith<6>();
        default:
            return xorMaskWith<7>();
        }
    }

    void applyMask(int mask)
    {
        xorMask(mask);
        drawFormatBits(mask);
    }

    void put(int x, int y, bool dark) { m_dark[size_t(y * m_size + x)] = dark; }

    void drawFormatBits(int mask)
    {
        const int data = 0 << 3 | mask; // level M has the format bits 00
        int rem = data;
        for (int i = 0; i < 10; ++i)
            rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const int bits = (data << 10 | rem) ^ 0x5412;
        const auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
        for (int i = 0; i <= 5; ++i)
            put(8, i, bit(i));
        put(8, 7, bit(6));
        put(8, 8, bit(7));
        put(7, 8, bit(8));
        for (int i = 9; i < 15; ++i)
            put(14 - i, 8, bit(i));
        for (int i = 0; i < 8; ++i)
            put(m_size - 1 - i, 8, bit(i));
        for (int i = 8; i < 15; ++i)
            put(8, m_size - 15 + i, bit(i));
        put(8, m_size - 8, true);
    }

    using History = std::array<int, 7>;

    void addHistory(int run, History &history) const
    {
        if (history[0] == 0)
            run += m_size; // the light border before the first run
        // Shifted by hand: std::copy_backward becomes a call to memmove for these six.
        for (int i = 6; i > 0; --i)
            history[size_t(i)] = history[size_t(i - 1)];
        history[0] = run;
    }

    static int finderLikePatterns(const History &history)
    {
        const int n = history[1];
        const bool core = n > 0 && history[2] == n && history[3] == n * 3 && history[4] == n && history[5] == n;
        return (core && history[0] >= n * 4 && history[6] >= n ? 1 : 0)
            + (core && history[6] >= n * 4 && history[0] >= n ? 1 : 0);
    }

    // Runs of one colour and finder-like patterns along one line of modules, `step` apart.
    long linePenalty(const uchar *line, int step) const
    {
        long result = 0;
        bool runColor = false;
        int run = 0;
        History history {};
        for (int i = 0; i < m_size; ++i, line += step) {
            const bool color = *line != 0;
            if (color == runColor) {
                ++run;
                result += (run == 5 ? PENALTY_N1 : 0) + (run > 5 ? 1 : 0);
            } else {
                addHistory(run, history);
                if (!runColor)
                    result += finderLikePatterns(history) * PENALTY_N3;
                runColor = color;
                run = 1;
            }
        }
        if (runColor) {
            addHistory(run, history);
            run = 0;
        }
        addHistory(run + m_size, history); // the light border after the last run
        return result + finderLikePatterns(history) * PENALTY_N3;
    }

    long penaltyScore() const
    {
        long result = 0;
        const uchar *dark = m_dark.data();
        for (int y = 0; y < m_size; ++y)
            result += linePenalty(dark + size_t(y * m_size), 1);
        for (int x = 0; x < m_size; ++x)
            result += linePenalty(dark + x, m_size);
        // Without branches, so that the compiler can take many at once: random modules would
        // defeat any prediction.
        long blocks = 0;
        for (int y = 0; y + 1 < m_size; ++y) {
            const uchar *row = dark + size_t(y * m_size);
            const uchar *below = row + m_size;
            for (int x = 0; x + 1 < m_size; ++x)
                blocks += (row[x] == row[x + 1]) & (row[x] == below[x]) & (row[x] == below[x + 1]);
        }
        result += blocks * PENALTY_N2;
        long darkCount = 0;
        for (uchar module : m_dark)
            darkCount += module;
        const long total = long(m_size) * m_size;
        const long k = (std::abs(darkCount * 20 - total * 10) + total - 1) / total - 1;
        return result + k * PENALTY_N4;
    }

    int m_size;
    std::vector<uchar> m_dark;
    std::vector<uchar> m_function;
};

ModuleGrid encode(const QString &link)
{
    using qrcodegen::QrCode;
    try {
        // encodeText would raise the level when it costs no extra version; the level stays M here.
        // Mask 0 is only the starting point: the grid takes it off and chooses its own.
        const QrCode masked = QrCode::encodeSegments(segmentsOf(link), QrCode::Ecc::MEDIUM, 1, 40, 0, false);
        ModuleGrid grid(masked);
        grid.removeMask(0);
        grid.applyBestMask();
        return grid;
    } catch (const std::exception &error) {
        throw Error(QStringLiteral("Failed to encode QR code: ") + QString::fromUtf8(error.what()));
    }
}

// Calls row(y, dark) for every pixel row, dark[x] telling whether pixel x is dark. Nearest module for
// every pixel: 512 is rarely a multiple of the module count. Each module row is worked out once and
// handed on for every pixel row it covers, so the callers copy rather than recompute.
template<typename RowSink> void forEachPixelRow(const ModuleGrid &code, RowSink &&row)
{
    const int modules = code.size();
    std::array<int, QR_IMAGE_WIDTH> moduleAt;
    for (int pixel = 0; pixel < QR_IMAGE_WIDTH; ++pixel)
        moduleAt[pixel] = pixel * modules / QR_IMAGE_WIDTH;
    std::array<bool, QR_IMAGE_WIDTH> dark;
    int moduleRow = -1;
    for (int y = 0; y < QR_IMAGE_WIDTH; ++y) {
        const bool sameAsAbove = moduleAt[y] == moduleRow;
        if (!sameAsAbove) {
            moduleRow = moduleAt[y];
            for (int x = 0; x < QR_IMAGE_WIDTH; ++x)
                dark[x] = code.dark(moduleAt[x], moduleRow);
        }
        row(y, dark, sameAsAbove);
    }
}

} // namespace

QImage qrCodeImage(const QString &link)
{
    const ModuleGrid code = encode(link);
    QImage image(QR_IMAGE_WIDTH, QR_IMAGE_WIDTH, QImage::Format_Grayscale8);
    if (image.isNull())
        throw Error(QStringLiteral("Failed to allocate the QR code image"));
    forEachPixelRow(code, [&image](int y, const std::array<bool, QR_IMAGE_WIDTH> &dark, bool sameAsAbove) {
        uchar *line = image.scanLine(y);
        if (sameAsAbove) {
            memcpy(line, image.constScanLine(y - 1), QR_IMAGE_WIDTH);
            return;
        }
        for (int x = 0; x < QR_IMAGE_WIDTH; ++x)
            line[x] = dark[x] ? 0 : 255;
    });
    return image;
}

QByteArray qrCodeBits(const QString &link)
{
    const ModuleGrid code = encode(link);
    constexpr int rowBytes = QR_IMAGE_WIDTH / 8;
    QByteArray bits(qsizetype(rowBytes) * QR_IMAGE_WIDTH, Qt::Uninitialized);
    forEachPixelRow(code, [&bits](int y, const std::array<bool, QR_IMAGE_WIDTH> &dark, bool sameAsAbove) {
        char *line = bits.data() + qsizetype(rowBytes) * y;
        if (sameAsAbove) {
            memcpy(line, line - rowBytes, rowBytes);
            return;
        }
        for (int byte = 0; byte < rowBytes; ++byte) {
            uchar value = 0;
            for (int bit = 0; bit < 8; ++bit)
                value = uchar(value << 1 | (dark[byte * 8 + bit] ? 0 : 1));
            line[byte] = char(value);
        }
    });
    return bits;
}

QByteArray qrCodePng(const QString &link)
{
    const QImage image = qrCodeImage(link);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Error(QStringLiteral("Failed to encode QR code as PNG"));
    return png;
}

} // namespace lumbra::badge
