#pragma once

#include "badge/drawingsurface.h"

#include <QList>
#include <QString>

namespace lumbra::test {

// One call made on a RecordingSurface. Lines keep their end points in x, y and x2, y2.
struct DrawCall {
    enum Kind { Text, Rect, Line, Image };
    Kind kind = Text;
    QString text;
    badge::FontFace font = badge::FontFace::Regular;
    double size = 0;
    double x = 0, y = 0, width = 0, height = 0;
    double x2 = 0, y2 = 0, thickness = 0;
    badge::Rgb color;
    int imageHandle = -1;
};

// A drawing surface that measures with the real Inter metrics and records every drawing call.
class RecordingSurface : public badge::DrawingSurface {
public:
    double textWidth(const QString &text, badge::FontFace font, double size) const override;
    void drawText(
        const QString &text, badge::FontFace font, double size, double x, double y, badge::Rgb color) override;
    void fillRect(double x, double y, double width, double height, badge::Rgb color) override;
    void drawLine(double x1, double y1, double x2, double y2, double thickness, badge::Rgb color) override;
    void drawImage(const badge::EmbeddedImage &image, double x, double y, double width, double height) override;

    QList<DrawCall> calls;

    QList<DrawCall> ofKind(DrawCall::Kind kind) const;
    QList<DrawCall> texts() const { return ofKind(DrawCall::Text); }
    QStringList drawnTexts() const;
    // The first text call with exactly this text; nullptr when there is none.
    const DrawCall *findText(const QString &text) const;
    // The first image call for the handle; nullptr when there is none.
    const DrawCall *findImage(int handle) const;
};

} // namespace lumbra::test
