/*
 * Turns each drawing call into a DrawCall appended to one list, so tests can check a layout
 * without rendering it. The queries scan that list from the front, so results come in drawing
 * order. Fields that a kind of call does not use keep their defaults, which is why the kind has to
 * be checked before them.
 */
#include "support/recordingsurface.h"

#include "badge/textshaping.h"

namespace lumbra::test {

using namespace lumbra::badge;

double RecordingSurface::textWidth(const QString &text, FontFace font, double size) const
{
    return measureText(text, font, size);
}

void RecordingSurface::drawText(const QString &text, FontFace font, double size, double x, double y, Rgb color)
{
    DrawCall call;
    call.kind = DrawCall::Text;
    call.text = text;
    call.font = font;
    call.size = size;
    call.x = x;
    call.y = y;
    // The width is measured from the text, while the height is simply the font size, not the
    // extent of the glyphs.
    call.width = textWidth(text, font, size);
    call.height = size;
    call.color = color;
    calls.append(call);
}

void RecordingSurface::fillRect(double x, double y, double width, double height, Rgb color)
{
    DrawCall call;
    call.kind = DrawCall::Rect;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    call.color = color;
    calls.append(call);
}

void RecordingSurface::drawLine(double x1, double y1, double x2, double y2, double thickness, Rgb color)
{
    DrawCall call;
    call.kind = DrawCall::Line;
    call.x = x1;
    call.y = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.thickness = thickness;
    call.color = color;
    calls.append(call);
}

void RecordingSurface::drawImage(const EmbeddedImage &image, double x, double y, double width, double height)
{
    DrawCall call;
    call.kind = DrawCall::Image;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    call.imageHandle = image.handle;
    calls.append(call);
}

QList<DrawCall> RecordingSurface::ofKind(DrawCall::Kind kind) const
{
    QList<DrawCall> result;
    for (const DrawCall &call : calls) {
        if (call.kind == kind)
            result.append(call);
    }
    return result;
}

QStringList RecordingSurface::drawnTexts() const
{
    QStringList result;
    for (const DrawCall &call : calls) {
        if (call.kind == DrawCall::Text)
            result.append(call.text);
    }
    return result;
}

// The pointer leads into the list of calls, so further drawing or clearing the list can invalidate
// it.
const DrawCall *RecordingSurface::findText(const QString &text) const
{
    for (const DrawCall &call : calls) {
        // Without the check of the kind, an empty text would match any rectangle, line or image.
        if (call.kind == DrawCall::Text && call.text == text)
            return &call;
    }
    return nullptr;
}

const DrawCall *RecordingSurface::findImage(int handle) const
{
    for (const DrawCall &call : calls) {
        // Other kinds keep the handle -1, so the kind is needed to tell them from an image with
        // that handle.
        if (call.kind == DrawCall::Image && call.imageHandle == handle)
            return &call;
    }
    return nullptr;
}

} // namespace lumbra::test
