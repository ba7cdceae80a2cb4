/*
 * Turns SVG signs from the compiled-in resources into pixmaps of a wanted colour, size and pixel
 * ratio. A QIcon made here holds only a name and two colours; when painted, its engine picks the
 * colour for the mode and calls iconPixmap, which takes the SVG text from svgSource, colours it
 * and renders it. Texts and finished pixmaps are kept in static tables without a lock, so calls
 * belong on the GUI thread.
 */
#include "ui/widgets/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

namespace lumbra::ui {

namespace {

QString iconPath(const QString &name)
{
    return QStringLiteral(":/assets/icons/") + name + QStringLiteral(".svg");
}

// Tries each file once; a missing one is stored as empty text, which hasIcon and isNull take for
// an unknown name. The reference points into the hash, so use it before looking up another name:
// an insertion may move the entries.
const QByteArray &svgSource(const QString &name)
{
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(name);
    if (it == sources.end()) {
        QFile file(iconPath(name));
        it = sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

// Scales the alpha already there: an opaque colour gets 0.45, one at 0.5 gets 0.225.
QColor faded(const QColor &color)
{
    QColor c = color;
    c.setAlphaF(color.alphaF() * 0.45);
    return c;
}

// Renders the sign on demand in the colours it was made with, or, without them, in the palette's.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QString name, QColor color, QColor disabled)
        : m_name(std::move(name)), m_color(color), m_disabled(disabled)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The shorter side decides, so 24 x 16 asks for a sign of 16; the state makes no difference.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return iconPixmap(m_name, colorFor(mode), qMin(size.width(), size.height()), scale);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return { side, side };
    }

    QIconEngine *clone() const override { return new TintedIconEngine(m_name, m_color, m_disabled); }
    QString key() const override { return QStringLiteral("lumbra-tinted"); }
    QString iconName() override { return m_name; }
    bool isNull() override { return svgSource(m_name).isEmpty(); }

private:
    // An invalid colour means that none was given. The application palette is read at every call,
    // so such an icon takes up a new palette at its next painting. With a given colour, Selected
    // looks like Normal.
    QColor colorFor(QIcon::Mode mode) const
    {
        const QPalette palette = QGuiApplication::palette();
        if (mode == QIcon::Disabled) {
            if (m_disabled.isValid())
                return m_disabled;
            return m_color.isValid() ? faded(m_color) : palette.color(QPalette::Disabled, QPalette::WindowText);
        }
        if (m_color.isValid())
            return m_color;
        return palette.color(mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
    }

    QString m_name;
    QColor m_color;
    QColor m_disabled;
};

} // namespace

bool hasIcon(const QString &name)
{
    return !svgSource(name).isEmpty();
}

QPixmap iconPixmap(const QString &name, const QColor &color, int logicalSize, qreal dpr)
{
    const QByteArray &source = svgSource(name);
    if (source.isEmpty() || logicalSize <= 0)
        return {};
    // Rounded up to whole pixels: 15 at a ratio of 1.25 is 18.75, so 19.
    const int side = qCeil(logicalSize * dpr);
    // The pixel ratio is part of the key: 32 pixels are a 16 px sign at 2x but a 32 px sign at 1x.
    const QString cacheKey = QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(side).arg(dpr);
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;

    QByteArray svg = source;
    // The SVG gets the colour without its alpha; the painter's opacity below adds that.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This painter must end before the image is moved away, hence the block.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(color.alphaF());
        renderer.render(&p, QRectF(0, 0, side, side));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    // Emptied as a whole once it holds 513 entries; pixmaps already handed out share their data
    // and stay valid.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(cacheKey, pixmap);
    return pixmap;
}

QIcon icon(const QString &name)
{
    return QIcon(new TintedIconEngine(name, {}, {}));
}

QIcon icon(const QString &name, const QColor &color, const QColor &disabled)
{
    return QIcon(new TintedIconEngine(name, color, disabled));
}

} // namespace lumbra::ui
