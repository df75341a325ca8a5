// SPDX-License-Identifier: MIT
// Build-time tool: re-encodes a UTF-8 text file as UTF-16 with a byte-order mark, as the view's resources are
// read. Usage: Utf16Text INPUT OUTPUT. Single-threaded.
#include "text/ReplaceError.h"
#include "text/ReplacingWriter.h"
#include "text/Utf16Bytes.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Utf16Text: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        std::fprintf(stderr, "Utf16Text: cannot read %s\n", argv[1]);
        return 1;
    }
    // Little-endian, as the home platform writes it on this processor; the mark tells any reader the order.
    const std::optional<std::string> out = quillane::text::utf16BytesWithMark(bytes);
    if (!out) {
        std::fprintf(stderr, "Utf16Text: %s is not UTF-8\n", argv[1]);
        return 1;
    }
    try {
        quillane::text::ReplacingWriter file("Utf16Text:", argv[2]);
        file.write(out->data(), out->size());
        file.commit();
    } catch (const quillane::text::ReplaceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
