#include "tools/render/png_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "tools/render/output_file.h"
#include "tools/render/parallel.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourIndexed = 3;
constexpr size_t kPieceBytes = 256 * 1024;  // filtered bytes a piece aims at
constexpr size_t kHistoryBytes = 32 * 1024;  // deflate's window
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;
// The zlib header of a deflate stream with a 32 KiB window at the default level.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilters = 5;
constexpr size_t kMaxSideBytes = static_cast<size_t>(kMaxSide) * 3;  // the longest row

uint8_t PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// What the top row is filtered against: zeros.
const uint8_t* NoRow()
{
    static const std::vector<uint8_t> zeros(kMaxSideBytes, 0);
    return zeros.data();
}

// Writes the filter byte and the filtered row to out. above is null for the top row.
void FilterRow(const uint8_t* row, const uint8_t* above, size_t stride, size_t bpp, Filter filter, uint8_t* out)
{
    if (above == nullptr) above = NoRow();
    out[0] = filter;
    uint8_t* o = out + 1;
    const size_t head = std::min(bpp, stride);  // bytes with no left neighbour
    switch (filter) {
    case kNone:
        std::memcpy(o, row, stride);
        break;
    case kSub:
        std::memcpy(o, row, head);
        for (size_t i = bpp; i < stride; ++i) o[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
        break;
    case kUp:
        for (size_t i = 0; i < stride; ++i) o[i] = static_cast<uint8_t>(row[i] - above[i]);
        break;
    case kAverage:
        for (size_t i = 0; i < head; ++i) o[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
        for (size_t i = bpp; i < stride; ++i) o[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + above[i]) >> 1));
        break;
    case kPaeth:
        for (size_t i = 0; i < head; ++i) o[i] = static_cast<uint8_t>(row[i] - above[i]);
        for (size_t i = bpp; i < stride; ++i) {
            o[i] = static_cast<uint8_t>(row[i] - PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
        }
        break;
    }
}

// The size of a filtered byte as libpng's default filter choice weighs it: read as signed.
inline uint32_t Magnitude(int filtered)
{
    const uint8_t v = static_cast<uint8_t>(filtered);
    return v < 128 ? v : 256u - v;
}

// libpng's default choice for 8-bit RGB: the filter whose bytes, read as signed,
// sum smallest in magnitude, the earlier filter on a tie. Indexed rows stay
// unfiltered, as libpng leaves them.
Filter BestFilter(const uint8_t* row, const uint8_t* above, size_t stride, size_t bpp, bool indexed)
{
    if (indexed) return kNone;
    if (above == nullptr) above = NoRow();
    uint64_t sums[kFilters] = {};
    for (size_t i = 0; i < stride; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upLeft = i >= bpp ? above[i - bpp] : 0;
        const int x = row[i];
        sums[kNone] += Magnitude(x);
        sums[kSub] += Magnitude(x - left);
        sums[kUp] += Magnitude(x - above[i]);
        sums[kAverage] += Magnitude(x - ((left + above[i]) >> 1));
        sums[kPaeth] += Magnitude(x - PaethPredictor(left, above[i], upLeft));
    }
    int best = kNone;
    for (int f = 1; f < kFilters; ++f) {
        if (sums[f] < sums[best]) best = f;
    }
    return static_cast<Filter>(best);
}

struct Piece {
    size_t firstRow;
    size_t rows;
    std::vector<uint8_t> deflated;
    uLong adler;  // of this piece's filtered bytes
    size_t filteredBytes;
};

struct Encoding {
    const RenderedImage* image;
    size_t stride;
    size_t bpp;
    bool indexed;
    size_t rowsPerPiece;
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
        FilterRow(row, above, e.stride, e.bpp, BestFilter(row, above, e.stride, e.bpp, e.indexed),
                  out.data() + r * (e.stride + 1));
    }
}

bool DeflatePiece(const Encoding& e, Piece& piece, bool last)
{
    // The history is what a single stream would have in its window here: the
    // filtered bytes of the rows just before the piece.
    const size_t historyRows = std::min(piece.firstRow, (kHistoryBytes + e.stride) / (e.stride + 1));
    // Kept for the thread's next piece: buffers this size would otherwise be
    // mapped and unmapped each time, and every unmapping stalls all threads.
    thread_local std::vector<uint8_t> filtered;
    thread_local std::vector<uint8_t> out;
    FilterRows(e, piece.firstRow - historyRows, historyRows + piece.rows, filtered);
    const size_t historyBytes = historyRows * (e.stride + 1);
    const uint8_t* data = filtered.data() + historyBytes;
    piece.filteredBytes = filtered.size() - historyBytes;
    piece.adler = adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(piece.filteredBytes));

    z_stream z{};
    const int strategy = e.indexed ? Z_DEFAULT_STRATEGY : Z_FILTERED;  // libpng's defaults
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -kWindowBits, kMemLevel, strategy) != Z_OK) return false;
    std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&z, &deflateEnd);
    if (historyBytes > 0) {
        const size_t used = std::min(historyBytes, kHistoryBytes);
        if (deflateSetDictionary(&z, data - used, static_cast<uInt>(used)) != Z_OK) return false;
    }
    out.resize(deflateBound(&z, piece.filteredBytes) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(piece.filteredBytes);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends the piece on a byte boundary without a final block, so
    // the next piece's blocks can follow it in the same stream.
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) return false;
    piece.deflated.assign(out.data(), out.data() + (out.size() - z.avail_out));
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
    Encoding e{&image, static_cast<size_t>(image.width) * (image.paletteMode ? 1 : 3), image.paletteMode ? 1u : 3u,
               image.paletteMode, 0};
    e.rowsPerPiece = std::max<size_t>(1, kPieceBytes / (e.stride + 1));
    const size_t height = static_cast<size_t>(image.height);
    std::vector<Piece> pieces;
    for (size_t row = 0; row < height; row += e.rowsPerPiece) {
        pieces.push_back(Piece{row, std::min(e.rowsPerPiece, height - row), {}, 0, 0});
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
        adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.filteredBytes));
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
