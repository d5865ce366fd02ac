#include "tools/render/png_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "tools/render/output_file.h"
#include "tools/render/parallel.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourIndexed = 3;
// A piece is this share of the rows still to come, within these bounds of
// filtered bytes. Each piece starts from an empty window, so larger ones
// compress better; taken in order by whichever thread is free, the shrinking
// ones at the end keep up to about kShareOfRest threads busy to the last.
constexpr size_t kShareOfRest = 16;
constexpr size_t kMaxPieceBytes = 256 * 1024;
constexpr size_t kMinPieceBytes = 16 * 1024;
constexpr int kLevel = 6;  // libdeflate's default, as zlib's is libpng's
constexpr int kWindowBits = 15;
constexpr size_t kEmptyStoredBlockBytes = 5;  // at most: the header's last bits, LEN, NLEN
// The zlib header of a deflate stream with a 32 KiB window at the default level.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilters = 5;
constexpr size_t kMaxSideBytes = static_cast<size_t>(kMaxSide) * 3;  // the longest row

// The neighbour nearest to a + b - c, the earlier of a, b, c on a tie; written
// without branches so that a row's predictions vectorise.
inline int PaethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// What the top row is filtered against: zeros.
const uint8_t* NoRow()
{
    static const std::vector<uint8_t> zeros(kMaxSideBytes, 0);
    return zeros.data();
}

// The row's bytes filtered one way, to out.
void FilterBytes(Filter filter, const uint8_t* row, const uint8_t* above, size_t stride, size_t bpp, uint8_t* out)
{
    const size_t head = std::min(bpp, stride);  // bytes with no left neighbour
    switch (filter) {
    case kNone:
        std::memcpy(out, row, stride);
        break;
    case kSub:
        std::memcpy(out, row, head);
        for (size_t i = bpp; i < stride; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
        break;
    case kUp:
        for (size_t i = 0; i < stride; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
        break;
    case kAverage:
        for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
        for (size_t i = bpp; i < stride; ++i) out[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + above[i]) >> 1));
        break;
    case kPaeth:
        for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
        for (size_t i = bpp; i < stride; ++i) {
            out[i] = static_cast<uint8_t>(row[i] - PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
        }
        break;
    }
}

// What libpng's default filter choice weighs filtered bytes by: each read as
// signed, summed in magnitude.
uint64_t SignedMagnitude(const uint8_t* bytes, size_t count)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(std::abs(static_cast<int8_t>(bytes[i])));
    return sum;
}

// Writes the filter byte and the filtered row to out, the filter chosen by
// libpng's default rule for 8-bit RGB: the one whose bytes weigh least, the
// earlier on a tie. Indexed rows stay unfiltered, as libpng leaves them. above
// is null for the top row.
void FilterRow(const uint8_t* row, const uint8_t* above, size_t stride, size_t bpp, bool indexed, uint8_t* out)
{
    out[0] = kNone;
    std::memcpy(out + 1, row, stride);
    if (indexed) return;
    if (above == nullptr) above = NoRow();
    thread_local std::vector<uint8_t> trial;
    trial.resize(stride);
    uint64_t least = SignedMagnitude(out + 1, stride);
    for (int f = kSub; f < kFilters; ++f) {
        FilterBytes(static_cast<Filter>(f), row, above, stride, bpp, trial.data());
        const uint64_t weight = SignedMagnitude(trial.data(), stride);
        if (weight < least) {
            least = weight;
            out[0] = static_cast<uint8_t>(f);
            std::memcpy(out + 1, trial.data(), stride);
        }
    }
}

struct Piece {
    size_t firstRow;
    size_t rows;
    std::vector<uint8_t> deflated;
    uint32_t adler;  // of this piece's filtered bytes
    size_t filteredBytes;
};

struct Encoding {
    const RenderedImage* image;
    size_t stride;
    size_t bpp;
    bool indexed;
};

// The filtered bytes of rows [first, first + count).
void FilterRows(const Encoding& e, size_t first, size_t count, std::vector<uint8_t>& out)
{
    out.resize(count * (e.stride + 1));
    const uint8_t* pixels = e.image->pixels.data();
    for (size_t r = 0; r < count; ++r) {
        const size_t y = first + r;
        const uint8_t* row = pixels + y * e.stride;
        const uint8_t* above = y > 0 ? row - e.stride : nullptr;
        FilterRow(row, above, e.stride, e.bpp, e.indexed, out.data() + r * (e.stride + 1));
    }
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One a thread, kept for its next piece.
libdeflate_compressor* ThreadCompressor()
{
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(kLevel));
    return compressor.get();
}

// Turns a whole raw deflate stream of `inflatedBytes` into one that other
// blocks may follow: its last block's BFINAL bit cleared and an empty stored
// block after it, which ends it on a byte boundary as a sync flush would.
// libdeflate does not say where its last block starts or where it ends to the
// bit, so zlib's inflate finds both, stopping at each block's end.
bool OpenLastBlock(std::vector<uint8_t>& stream, size_t size, size_t inflatedBytes)
{
    thread_local std::vector<uint8_t> inflated;
    inflated.resize(inflatedBytes + 1);
    z_stream z{};
    if (inflateInit2(&z, -kWindowBits) != Z_OK) return false;
    std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&z, &inflateEnd);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(size);
    z.next_out = inflated.data();
    z.avail_out = static_cast<uInt>(inflated.size());
    // Each stop between blocks (data_type bit 7) says where the next block
    // starts; the stop in the last block (bit 6) says where the stream ends.
    uint64_t lastStart = 0;  // bits
    int unused = 0;          // bits of the last byte past the end
    for (;;) {
        if (inflate(&z, Z_BLOCK) != Z_OK) return false;
        if ((z.data_type & 128) == 0) continue;
        unused = z.data_type & 7;
        if ((z.data_type & 64) != 0) break;
        lastStart = uint64_t{z.total_in} * 8 - static_cast<uint64_t>(unused);
    }
    if (z.avail_in != 0 || z.total_out != inflatedBytes) return false;
    // What the last byte holds past the end of the stream is padding; zeros
    // make the stored block's three header bits (not final, stored).
    stream[size - 1] &= static_cast<uint8_t>(0xFF >> unused);
    stream[lastStart / 8] &= static_cast<uint8_t>(~(1u << (lastStart % 8)));
    stream.resize(size);
    if (unused < 3) stream.push_back(0);  // the header's other bits, then padding
    stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});  // LEN 0, NLEN its complement
    return true;
}

bool DeflatePiece(const Encoding& e, Piece& piece, bool last)
{
    // Kept for the thread's next piece: buffers this size would otherwise be
    // mapped and unmapped each time, and every unmapping stalls all threads.
    thread_local std::vector<uint8_t> filtered;
    thread_local std::vector<uint8_t> out;
    FilterRows(e, piece.firstRow, piece.rows, filtered);
    piece.filteredBytes = filtered.size();
    piece.adler = libdeflate_adler32(1, filtered.data(), filtered.size());
    libdeflate_compressor* compressor = ThreadCompressor();
    if (compressor == nullptr) return false;
    out.resize(libdeflate_deflate_compress_bound(compressor, filtered.size()) + kEmptyStoredBlockBytes);
    const size_t size =
        libdeflate_deflate_compress(compressor, filtered.data(), filtered.size(), out.data(), out.size());
    if (size == 0) return false;
    if (last) {
        out.resize(size);
    } else if (!OpenLastBlock(out, size, filtered.size())) {
        return false;
    }
    piece.deflated.assign(out.begin(), out.end());
    return true;
}

void PutBigEndian(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// One chunk: length, type, data (in up to two parts), CRC over type and data.
bool WriteChunk(std::FILE* file, const char type[4], const uint8_t* data, size_t size, const uint8_t* more = nullptr,
                size_t moreSize = 0)
{
    uint8_t header[8];
    PutBigEndian(header, static_cast<uint32_t>(size + moreSize));
    std::memcpy(header + 4, type, 4);
    uLong crc = crc32(crc32(0, nullptr, 0), header + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    if (moreSize > 0) crc = crc32(crc, more, static_cast<uInt>(moreSize));
    uint8_t trailer[4];
    PutBigEndian(trailer, static_cast<uint32_t>(crc));
    return std::fwrite(header, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           (moreSize == 0 || std::fwrite(more, 1, moreSize, file) == moreSize) && std::fwrite(trailer, 1, 4, file) == 4;
}

}  // namespace

bool WritePngFile(const std::string& path, const RenderedImage& image, int32_t jobs, Progress& progress,
                  std::string& error)
{
    const Encoding e{&image, static_cast<size_t>(image.width) * (image.paletteMode ? 1 : 3),
                     image.paletteMode ? 1u : 3u, image.paletteMode};
    const size_t rowBytes = e.stride + 1;
    const size_t maxRows = std::max<size_t>(1, kMaxPieceBytes / rowBytes);
    const size_t minRows = std::max<size_t>(1, kMinPieceBytes / rowBytes);
    const size_t height = static_cast<size_t>(image.height);
    std::vector<Piece> pieces;
    for (size_t row = 0; row < height;) {
        const size_t rows = std::min(height - row, std::clamp((height - row) / kShareOfRest, minRows, maxRows));
        pieces.push_back(Piece{row, rows, {}, 0, 0});
        row += rows;
    }
    std::vector<char> deflated(pieces.size(), 0);
    ParallelFor(
        jobs, pieces.size(),
        [&](size_t i) {
            deflated[i] = DeflatePiece(e, pieces[i], i + 1 == pieces.size());
            progress.done += pieces[i].rows;
        },
        [&] { ShowProgress(progress); });
    if (std::find(deflated.begin(), deflated.end(), 0) != deflated.end()) {
        error = CannotWrite(path, "the compressor failed");
        return false;
    }

    OutputFile output;
    if (!OpenOutput(output, path, error)) return false;
    std::FILE* file = output.file;
    uint8_t header[13];
    PutBigEndian(header, static_cast<uint32_t>(image.width));
    PutBigEndian(header + 4, static_cast<uint32_t>(image.height));
    header[8] = kBitDepth;
    header[9] = image.paletteMode ? kColourIndexed : kColourRgb;
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // not interlaced
    bool written = std::fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature &&
                   WriteChunk(file, "IHDR", header, sizeof header);
    if (image.paletteMode) {
        std::vector<uint8_t> palette;
        for (const PaletteEntry& entry : image.palette) {
            palette.insert(palette.end(), {entry.peRed, entry.peGreen, entry.peBlue});
        }
        written = written && WriteChunk(file, "PLTE", palette.data(), palette.size());
    }
    uLong adler = adler32(0, nullptr, 0);
    for (size_t i = 0; i < pieces.size() && written; ++i) {
        Piece& piece = pieces[i];
        adler = adler32_combine(adler, uLong{piece.adler}, static_cast<z_off_t>(piece.filteredBytes));
        const bool first = i == 0;
        written = first ? WriteChunk(file, "IDAT", kZlibHeader, sizeof kZlibHeader, piece.deflated.data(),
                                     piece.deflated.size())
                        : WriteChunk(file, "IDAT", piece.deflated.data(), piece.deflated.size());
        std::vector<uint8_t>().swap(piece.deflated);
    }
    uint8_t checksum[4];
    PutBigEndian(checksum, static_cast<uint32_t>(adler));
    written = written && WriteChunk(file, "IDAT", checksum, sizeof checksum) && WriteChunk(file, "IEND", nullptr, 0);
    if (!written) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    return CommitOutput(output, error);
}
