/*
 * Builds the JPEG headers that go in front of RTP/JPEG scan data. ScaledTables derives zig-zag
 * ordered quantisation tables from a Q factor. Write lays out, through SegmentWriter, the start
 * marker, both quantisation tables, an optional restart interval, the frame header, four standard
 * Huffman tables and the scan header, in that order. No state is kept between calls.
 */
#include "RendoJpegHeader.h"

#include <string.h>

#include <algorithm>

namespace {

// Tables K.1 and K.2 of the JPEG standard, in natural order.
const unsigned char kLumaQuantizer[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const unsigned char kChromaQuantizer[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Natural position of each zig-zag entry.
const unsigned char kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Tables K.3 to K.6: code counts per length, then the symbols.
const unsigned char kLumaDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const unsigned char kChromaDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const unsigned char kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char kLumaAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const unsigned char kLumaAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const unsigned char kChromaAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const unsigned char kChromaAcSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Appends marker segments to a buffer that is large enough for all of them.
class SegmentWriter {
public:
    // It writes at a running offset without checking room, so the caller must size the buffer.
    explicit SegmentWriter(unsigned char* out) : m_out(out) {}

    void Byte(unsigned value) { m_out[m_at++] = static_cast<unsigned char>(value); }
    // The high byte goes first; Byte keeps only the low 8 bits of what it gets.
    void Word(unsigned value)
    {
        Byte(value >> 8);
        Byte(value);
    }
    void Bytes(const unsigned char* data, size_t size)
    {
        memcpy(m_out + m_at, data, size);
        m_at += size;
    }
    void Marker(unsigned code) { Word(0xff00 | code); }
    size_t Size() const { return m_at; }

    // The length counts itself (2), the precision and id byte (1) and the table, giving 67 for
    // 8-bit entries and 131 for 16-bit ones, which set the high nibble to 1.
    void Quantizer(int id, const unsigned char* table, bool wide)
    {
        size_t size = wide ? 128 : 64;
        Marker(0xdb);
        Word(static_cast<unsigned>(2 + 1 + size));
        Byte((wide ? 0x10 : 0x00) | id);
        Bytes(table, size);
    }
    // The length is 2 + 1 + 16 code counts + the symbols: 31 for a DC table with 12 symbols, 181
    // for an AC table with 162. The class goes in the high nibble and the id in the low.
    void Huffman(int tableClass, int id, const unsigned char* bits, const unsigned char* symbols, size_t count)
    {
        Marker(0xc4);
        Word(static_cast<unsigned>(2 + 1 + 16 + count));
        Byte(tableClass << 4 | id);
        Bytes(bits, 16);
        Bytes(symbols, count);
    }

private:
    unsigned char* m_out;
    size_t m_at = 0;
};

}  // namespace

void CRendoJpegHeader::ScaledTables(int q, RendoJpegTables* tables)
{
    // A Q below 1 acts as 1 and a Q from 99 up acts as 99, so Q 100 to 127 all give the smallest
    // entries.
    int factor = std::clamp(q, 1, 99);
    // Q 50 gives scale 100, which leaves the standard tables unchanged. Q 25 gives 200, doubling
    // the entries, and Q 75 gives 50, halving them.
    int scale = q < 50 ? 5000 / factor : 200 - factor * 2;
    for (int i = 0; i < 64; ++i) {
        // Reading through kZigzag stores the entries in zig-zag order, and +50 rounds. The clamp
        // keeps each entry in 1..255, so Q 1 (scale 5000) turns an entry of 16 into 255 and Q 99
        // (scale 2) turns it into 1.
        tables->luma[i] = static_cast<unsigned char>(std::clamp((kLumaQuantizer[kZigzag[i]] * scale + 50) / 100, 1, 255));
        tables->chroma[i] =
            static_cast<unsigned char>(std::clamp((kChromaQuantizer[kZigzag[i]] * scale + 50) / 100, 1, 255));
    }
    tables->luma16 = tables->chroma16 = false;
}

size_t CRendoJpegHeader::Write(unsigned char* out, int type, int width, int height, const RendoJpegTables& tables,
                               int restartInterval)
{
    if ((type != 0 && type != 1) || width < 1 || height < 1 || width > 0xffff || height > 0xffff ||
        restartInterval < 0 || restartInterval > 0xffff)
        return 0;
    // The worst case, with 16-bit tables and a restart interval, is 739 bytes, which fits within
    // kMaxSize.
    SegmentWriter w(out);
    w.Marker(0xd8);  // SOI
    w.Quantizer(0, tables.luma, tables.luma16);
    w.Quantizer(1, tables.chroma, tables.chroma16);
    // An interval of 0 leaves the DRI segment out; otherwise the segment has length 4 followed by
    // the interval.
    if (restartInterval > 0) {
        w.Marker(0xdd);  // DRI
        w.Word(4);
        w.Word(static_cast<unsigned>(restartInterval));
    }
    // Frame header: baseline, or extended when a table has 16-bit entries.
    w.Marker(tables.luma16 || tables.chroma16 ? 0xc1 : 0xc0);
    // 17 is the length field (2), precision (1), height (2), width (2), component count (1) and 3
    // bytes for each of the 3 components.
    w.Word(17);
    w.Byte(8);
    w.Word(static_cast<unsigned>(height));
    w.Word(static_cast<unsigned>(width));
    w.Byte(3);
    // Y sampled 2x1 (4:2:2) or 2x2 (4:2:0) against Cb and Cr.
    const unsigned char lumaSampling = type == 0 ? 0x21 : 0x22;
    // Each entry holds a component id, its sampling factors (horizontal in the high nibble,
    // vertical in the low) and its quantisation table; only Y uses table 0.
    const unsigned char components[3][3] = {{0, lumaSampling, 0}, {1, 0x11, 1}, {2, 0x11, 1}};
    for (const auto& c : components)
        w.Bytes(c, 3);
    // Class 0 is DC and class 1 is AC, with id 0 for luma and id 1 for chroma, which the scan
    // selectors below refer to. Both DC tables share kDcSymbols.
    w.Huffman(0, 0, kLumaDcBits, kDcSymbols, sizeof(kDcSymbols));
    w.Huffman(1, 0, kLumaAcBits, kLumaAcSymbols, sizeof(kLumaAcSymbols));
    w.Huffman(0, 1, kChromaDcBits, kDcSymbols, sizeof(kDcSymbols));
    w.Huffman(1, 1, kChromaAcBits, kChromaAcSymbols, sizeof(kChromaAcSymbols));
    // Scan header: the three components, Y with tables 0, Cb and Cr with tables 1.
    w.Marker(0xda);
    // 12 is the length (2), the count (1), two bytes for each of 3 components, and the three bytes
    // written after the loop.
    w.Word(12);
    w.Byte(3);
    // The second byte puts the DC table in the high nibble and the AC table in the low.
    const unsigned char selectors[3][2] = {{0, 0x00}, {1, 0x11}, {2, 0x11}};
    for (const auto& s : selectors)
        w.Bytes(s, 2);
    w.Byte(0);
    w.Byte(63);
    w.Byte(0);
    return w.Size();
}
