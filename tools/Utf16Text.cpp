// SPDX-License-Identifier: MIT
// Build-time tool: re-encodes a UTF-8 text file as UTF-16 with a byte-order mark, as the view's resources are
// read. Usage: Utf16Text INPUT OUTPUT. Single-threaded.
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Utf16Text: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = in.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) { // a lossy round trip means the input was not valid UTF-8
        std::fprintf(stderr, "Utf16Text: %s is not UTF-8\n", argv[1]);
        return 1;
    }
    // Little-endian, as the home platform writes it on this processor; the mark tells any reader the order.
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(static_cast<char>(u & 0xFF));
        out.append(static_cast<char>(u >> 8));
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        std::fprintf(stderr, "Utf16Text: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
