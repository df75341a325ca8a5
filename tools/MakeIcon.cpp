// SPDX-License-Identifier: MIT
// Build-time tool: draws the unit's icon (an LED tuning meter over a dark tile) and writes it as an ICNS
// file with one 128 x 128 PNG entry ('ic07'), or as a PNG of SIZE pixels square for the desktop's icon theme.
// Usage: QuillaneAUIconMaker OUTPUT.icns | QuillaneAUIconMaker OUTPUT.png SIZE
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray bigEndian32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

QImage drawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 128.0;

    // The tile.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4 * s, 4 * s, 120 * s, 120 * s), 22 * s, 22 * s);
    p.fillPath(tile, QColor(0x22, 0x26, 0x2E));

    // Eleven LEDs on an arc, as on the view's tuning meter: red at the ends, green in the middle.
    const QPointF centre(64 * s, 92 * s);
    const double radius = 52 * s;
    for (int i = 0; i < 11; ++i) {
        const double angle = M_PI * (0.85 - 0.07 * i);
        const QPointF at(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
        const int distance = std::abs(i - 5);
        const QColor colour = distance == 0  ? QColor(0x3C, 0xE0, 0x5A)
                              : distance < 3 ? QColor(0xF2, 0xC2, 0x3A)
                                             : QColor(0xE8, 0x4A, 0x3A);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(at, 5.5 * s, 5.5 * s);
    }

    // The needle, pointing at the centre LED.
    p.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 4 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, QPointF(centre.x(), centre.y() - radius + 12 * s));
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawEllipse(centre, 6 * s, 6 * s);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const QString output = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool wantPng = output.endsWith(".png");
    const int size = wantPng && argc == 3 ? std::atoi(argv[2]) : 128;
    if (argc != (wantPng ? 3 : 2) || size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: %s OUTPUT.icns | %s OUTPUT.png SIZE (16 to 1024)\n", argv[0], argv[0]);
        return 2;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!drawIcon(size).save(&buffer, "PNG")) {
        std::fprintf(stderr, "%s: cannot encode the icon as PNG\n", argv[0]);
        return 1;
    }
    // ICNS: 'icns', total length, then entries of type, length (with its 8-byte header) and data.
    QByteArray entry = QByteArray("ic07") + bigEndian32(quint32(8 + png.size())) + png;
    QByteArray icns = QByteArray("icns") + bigEndian32(quint32(8 + entry.size())) + entry;
    const QByteArray& bytes = wantPng ? png : icns;
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
