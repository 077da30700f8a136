/*
 * Finds a picture's width and height from its header and turns them into a memory estimate for
 * rendering it. ProbeImageSize opens the file, reads its first 32 bytes and picks a parser by
 * their signature: PNG is answered from those bytes, JPEG and TIFF read on in the same open file,
 * and other content goes to HeaderPictureSize. No answer is an ordinary result, which
 * EstimatedRenderBytes accepts and replaces with an assumed size.
 */
#include "ImageProbe.h"

#include "ImageOps.h"
#include "Platform.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

// Widened to 32 bits so that Be32 can shift the result left by 16 without overflowing a signed
// int.
uint32_t Be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t Be32(const uint8_t* p) {
    return Be16(p) << 16 | Be16(p + 2);
}

// The caller vouches for 8 bytes only, so the length is tested here: the name is at 12, the width
// at 16 and the height at 20, ending at 24.
std::optional<ProbedSize> ProbePng(const QByteArray& head) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (head.size() < 24 || std::memcmp(head.constData() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    return ProbedSize{Be32(p + 16), Be32(p + 20)};
}

std::optional<ProbedSize> ProbeJpeg(QFile& file) {
    // Walk the markers up to the first start-of-frame.
    if (!file.seek(2))
        return std::nullopt;
    // Starts after the two-byte start marker; the count bounds the work on a file made of endless
    // small segments.
    for (int guard = 0; guard < 1000; ++guard) {
        uint8_t m[4];
        if (file.read(reinterpret_cast<char*>(m), 2) != 2)
            return std::nullopt;
        if (m[0] != 0xFF)
            return std::nullopt;
        uint8_t marker = m[1];
        // A marker may be preceded by any number of 0xFF fill bytes; the first other byte is its
        // code.
        while (marker == 0xFF) {
            if (file.read(reinterpret_cast<char*>(&marker), 1) != 1)
                return std::nullopt;
        }
        // These markers stand alone, with no length after them; reading one would swallow the next
        // marker.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (file.read(reinterpret_cast<char*>(m), 2) != 2)
            return std::nullopt;
        const uint32_t length = Be16(m);
        // The length includes its own two bytes. A length of 0 would make the seek below go back
        // to the length field.
        if (length < 2)
            return std::nullopt;
        // C4, C8 and CC lie in the same range but do not start a frame.
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            uint8_t f[5];
            if (file.read(reinterpret_cast<char*>(f), 5) != 5)
                return std::nullopt;
            // After one byte of precision comes the height, then the width, hence the offsets 1
            // and 3.
            return ProbedSize{Be16(f + 3), Be16(f + 1)};
        }
        if (!file.seek(file.pos() + length - 2))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ProbedSize> ProbeTiff(QFile& file, bool little) {
    auto u16 = [little](const uint8_t* p) {
        return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : Be16(p);
    };
    auto u32 = [little, &u16](const uint8_t* p) {
        return little ? u16(p) | u16(p + 2) << 16 : Be32(p);
    };
    uint8_t h[8];
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(h), 8) != 8)
        return std::nullopt;
    // Only the first directory is read; its offset is at byte 4 of the header.
    if (!file.seek(u32(h + 4)))
        return std::nullopt;
    uint8_t c[2];
    if (file.read(reinterpret_cast<char*>(c), 2) != 2)
        return std::nullopt;
    const uint32_t count = u16(c);
    ProbedSize size;
    for (uint32_t i = 0; i < count && i < 512; ++i) {
        uint8_t e[12];
        if (file.read(reinterpret_cast<char*>(e), 12) != 12)
            return std::nullopt;
        const uint32_t tag = u16(e);
        const uint32_t type = u16(e + 2);
        // A 16-bit value (type 3) fills the first two bytes of its four-byte field. In a
        // big-endian file 4000 is 0F A0 00 00, which read as 32 bits would be 262144000.
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256)
            size.width = value;
        if (tag == 257)
            size.height = value;
    }
    if (size.width <= 0 || size.height <= 0)
        return std::nullopt;
    return size;
}

} // namespace

std::optional<ProbedSize> ProbeImageSize(const QString& path) {
    // Only regular files: opening a named pipe would wait for a writer (the
    // decoder refuses such inputs with a message of its own).
    const int fd = ::open(Platform::PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QFile file;
    // Tests the opened descriptor, so the file judged is the one read. Until file.open succeeds
    // the descriptor must be closed by hand; after that file closes it on each return.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray head = file.read(32);
    if (head.size() < 8)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    // The read above has moved the file position, so each branch that reads on seeks first.
    std::optional<ProbedSize> size;
    if (p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G')
        size = ProbePng(head);
    else if (p[0] == 0xFF && p[1] == 0xD8)
        size = ProbeJpeg(file);
    else if (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0)
        size = ProbeTiff(file, true);
    else if (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)
        size = ProbeTiff(file, false);
    else if (file.seek(0)) {
        // Photoshop, BMP, GIF, WebP and HEIF/AVIF say their size near the start.
        const QByteArray start = file.read(64 << 10);
        int64_t width = 0, height = 0;
        if (HeaderPictureSize(reinterpret_cast<const uint8_t*>(start.constData()),
                              size_t(start.size()), &width, &height))
            size = ProbedSize{width, height};
    }
    // A zero size, as a PNG or JPEG header may state, counts as unknown, so the estimate does not
    // shrink to the textures alone.
    if (size && (size->width <= 0 || size->height <= 0))
        return std::nullopt;
    return size;
}

// Four bytes a pixel, four times over: 6000 x 4000 gives 384,000,000 bytes plus 134,217,728 for
// textures, the same 518,217,728 as for an unknown size.
int64_t EstimatedRenderBytes(const std::optional<ProbedSize>& size) {
    constexpr int64_t kTextures = 128ll << 20;
    constexpr int64_t kUnknown = 24'000'000ll * 4 * 4;
    if (!size)
        return kUnknown + kTextures;
    // Two negative sides would multiply to a believable positive size.
    if (size->width < 0 || size->height < 0)
        return INT64_MAX;
    int64_t bytes = 0;
    // Each step works on the result of the one before, and the chain stops at the first overflow.
    if (__builtin_mul_overflow(size->width, size->height, &bytes) ||
        __builtin_mul_overflow(bytes, int64_t(16), &bytes) ||
        __builtin_add_overflow(bytes, kTextures, &bytes))
        return INT64_MAX;
    return bytes;
}
