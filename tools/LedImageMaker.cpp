// SPDX-License-Identifier: MIT
// Build-time tool: draws the nine LED lamps of the tuner view (round, lit from the upper left) as TIFF files.
// Usage: LedImageMaker OUTPUT_DIRECTORY. Runs once per build, single-threaded.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

namespace {

struct Lamp {
    const char* name; // resource base name, as the view asks for it
    int size;         // pixels, square
    QColor colour;    // the lamp's body colour
};

// Off lamps are a dull grey; the lit ones saturated enough to read at 16 pixels.
const Lamp kLamps[] = {
    {"gray16x16", 16, QColor(0x6e, 0x6e, 0x6e)}, {"green16x16", 16, QColor(0x2c, 0xd0, 0x3a)},
    {"red16x16", 16, QColor(0xe8, 0x26, 0x1e)},  {"yellow16x16", 16, QColor(0xf2, 0xcc, 0x1c)},
    {"gray24x24", 24, QColor(0x6e, 0x6e, 0x6e)}, {"red24x24", 24, QColor(0xe8, 0x26, 0x1e)},
    {"gray28x28", 28, QColor(0x6e, 0x6e, 0x6e)}, {"green28x28", 28, QColor(0x2c, 0xd0, 0x3a)},
    {"blue28x28", 28, QColor(0x2a, 0x6c, 0xf0)},
};

QImage drawLamp(const Lamp& lamp) {
    const qreal s = lamp.size;
    QImage image(lamp.size, lamp.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Body: a radial gradient whose focus sits up and left of the centre, so the lamp reads as a dome.
    const QRectF body(0.75, 0.75, s - 1.5, s - 1.5);
    QRadialGradient shade(QPointF(s * 0.5, s * 0.5), s * 0.5, QPointF(s * 0.36, s * 0.32));
    shade.setColorAt(0.0, lamp.colour.lighter(160));
    shade.setColorAt(0.55, lamp.colour);
    shade.setColorAt(1.0, lamp.colour.darker(190));
    p.setPen(QPen(lamp.colour.darker(260), qMax<qreal>(1.0, s / 16.0)));
    p.setBrush(shade);
    p.drawEllipse(body);

    // Specular highlight: a small soft white spot near the upper left.
    const QPointF spot(s * 0.36, s * 0.32);
    QRadialGradient gloss(spot, s * 0.22);
    gloss.setColorAt(0.0, QColor(255, 255, 255, 200));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawEllipse(spot, s * 0.22, s * 0.22);
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // for the image-format plug-ins
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "LedImageMaker: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Lamp& lamp : kLamps) {
        const QString path = out.filePath(QString::fromLatin1(lamp.name) + ".tif");
        QImageWriter writer(path, "tiff");
        if (!writer.write(drawLamp(lamp))) {
            std::fprintf(stderr, "LedImageMaker: %s: %s\n", qPrintable(path),
                         qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
