// SPDX-License-Identifier: MIT
// Base64 for property lists: the writer's lines and the reader's decoding. [any-thread]
#include "CoreFoundation/CFBase64.h"

#include <cstdint>
#include <cstring>

namespace qcf {

namespace {

// Turns bytes into Base64 text and back. Encoding packs three bytes into 24 bits and emits four
// 6-bit alphabet positions; decoding gathers 6 bits per character and emits a byte whenever 8 are
// ready.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string encodeBase64(const std::vector<UInt8>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
        out += kBase64[(chunk >> 18) & 63];
        out += kBase64[(chunk >> 12) & 63];
        // A missing second or third byte becomes '=': the single byte 77 gives "TQ==".
        out += i + 1 < bytes.size() ? kBase64[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
    }
    return out;
}

bool decodeBase64(std::string_view text, std::vector<UInt8>& out) {
    std::uint32_t chunk = 0;
    int bits = 0;
    bool padded = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        const char* at = std::strchr(kBase64, c);
        // strchr also matches the string's terminator, so a NUL character needs its own test.
        if (c == '\0' || at == nullptr || padded) return false;
        chunk = (chunk << 6) | static_cast<std::uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // For "TWE=", T and W hold 12 bits: 77 goes out and 4 bits wait for E, which completes
            // 97.
            out.push_back(static_cast<UInt8>((chunk >> bits) & 0xFF));
        }
    }
    return true;
}

} // namespace qcf
