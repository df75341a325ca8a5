// SPDX-License-Identifier: MIT
// Reading the audio length a container's header declares, chunk by chunk up to the audio, and comparing it
// with the file's size; for Ogg, finding the page that ends the file and asking whether it ends the
// stream. Only regular files, opened without waiting. [main-thread]
#include "host/engine/DeclaredLength.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Chunks walked before the audio at most: a header of more is taken for no header.
constexpr int kMaxChunks = 4096;
// An Ogg page is at most 27 + 255 + 255 * 255 bytes long.
constexpr std::uint64_t kMaxOggPage = 27 + 255 + 255 * 255;

class File {
  public:
    explicit File(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::uint64_t size() const { return size_; }
    // n bytes at offset, all of them or false.
    bool read(std::uint64_t offset, void* out, std::size_t n) const {
        if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
        auto* to = static_cast<unsigned char*>(out);
        for (std::size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
std::uint64_t big(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}
bool is(const unsigned char* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The audio declared to start at dataStart and run `declared` bytes, against the file's size. A declared
// length of 0 is a writer's "not known yet".
DeclaredLength compare(std::uint64_t dataStart, std::uint64_t declared, std::uint64_t fileSize) {
    if (declared == 0 || dataStart + declared <= fileSize) return {};
    const std::uint64_t present = fileSize > dataStart ? fileSize - dataStart : 0;
    return {true, present ? double(declared) / double(present) : double(declared)};
}

// RIFF WAVE and its relatives: chunks of a four-byte id and a 32-bit size, padded to even lengths; RF64 and
// BW64 give the audio's size in their ds64 chunk when the data chunk says 0xFFFFFFFF.
DeclaredLength riff(const File& f, bool bigEndian, bool sixtyFour) {
    std::uint64_t offset = 12, ds64Data = 0;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        unsigned char h[8];
        if (!f.read(offset, h, sizeof h)) return {};
        const std::uint64_t size = bigEndian ? big(h + 4, 4) : little(h + 4, 4);
        if (sixtyFour && is(h, "ds64")) {
            unsigned char d[16];
            if (f.read(offset + 8, d, sizeof d)) ds64Data = little(d + 8, 8);
        }
        if (is(h, "data")) {
            if (size == 0xFFFFFFFFu)
                return sixtyFour ? compare(offset + 8, ds64Data, f.size()) : DeclaredLength{};
            return compare(offset + 8, size, f.size());
        }
        offset += 8 + size + (size & 1);
    }
    return {};
}

// Wave64: chunks named by 16-byte GUIDs (their first four bytes spell the name) with 64-bit sizes that count
// the 24-byte chunk header, each starting on an 8-byte boundary.
DeclaredLength wave64(const File& f) {
    std::uint64_t offset = 40;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        unsigned char h[24];
        if (!f.read(offset, h, sizeof h)) return {};
        const std::uint64_t size = little(h + 16, 8);
        if (size < 24) return {};
        if (is(h, "data")) return compare(offset + 24, size - 24, f.size());
        offset += (size + 7) & ~std::uint64_t(7);
    }
    return {};
}

// AIFF and AIFF-C: big-endian chunks; the sound data chunk's size counts its offset and block-size fields.
DeclaredLength aiff(const File& f) {
    std::uint64_t offset = 12;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        unsigned char h[8];
        if (!f.read(offset, h, sizeof h)) return {};
        const std::uint64_t size = big(h + 4, 4);
        if (is(h, "SSND")) return size < 8 ? DeclaredLength{} : compare(offset + 16, size - 8, f.size());
        offset += 8 + size + (size & 1);
    }
    return {};
}

// Sun AU: the audio's offset and size in the header; 0xFFFFFFFF is "not known".
DeclaredLength au(const File& f) {
    unsigned char h[12];
    if (!f.read(0, h, sizeof h)) return {};
    const std::uint64_t size = big(h + 8, 4);
    return size == 0xFFFFFFFFu ? DeclaredLength{} : compare(big(h + 4, 4), size, f.size());
}

// Ogg: the file must end with a whole page that carries the end-of-stream flag. Searched from the end for
// a page header whose page ends exactly where the file does.
DeclaredLength ogg(const File& f) {
    const std::uint64_t span = f.size() < kMaxOggPage ? f.size() : kMaxOggPage;
    std::string tail(span, '\0');
    if (!f.read(f.size() - span, tail.data(), span)) return {};
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    for (std::uint64_t at = span >= 27 ? span - 27 + 1 : 0; at-- > 0;) {
        if (!is(t + at, "OggS") || t[at + 4] != 0) continue;
        const std::uint64_t segments = t[at + 26];
        if (at + 27 + segments > span) continue;
        std::uint64_t length = 27 + segments;
        for (std::uint64_t s = 0; s < segments; ++s)
            length += t[at + 27 + s];
        if (at + length != span) continue;
        if (t[at + 5] & 0x04) return {};
        return {true, 0};
    }
    return {true, 0};
}

} // namespace

DeclaredLength DeclaredLength::of(const std::string& path) {
    const File f(path);
    unsigned char h[12];
    if (!f.read(0, h, sizeof h)) return {};
    const bool wave = is(h + 8, "WAVE");
    if (is(h, "RIFF") && wave) return riff(f, false, false);
    if (is(h, "RIFX") && wave) return riff(f, true, false);
    if ((is(h, "RF64") || is(h, "BW64")) && wave) return riff(f, false, true);
    if (is(h, "riff")) {
        unsigned char w[4];
        return f.read(24, w, sizeof w) && is(w, "wave") ? wave64(f) : DeclaredLength{};
    }
    if (is(h, "FORM") && (is(h + 8, "AIFF") || is(h + 8, "AIFC"))) return aiff(f);
    if (is(h, ".snd")) return au(f);
    if (is(h, "OggS")) return ogg(f);
    return {};
}
