// The JPEG headers (RFC 2435, appendices A and B) that turn the scan data of
// an RTP/JPEG frame back into a baseline JPEG picture: quantisation tables
// from the Q factor or as sent, the standard Huffman tables, the frame and
// scan headers for 4:2:2 (type 0) or 4:2:0 (type 1), and the restart interval.
#ifndef RENDO_JPEG_HEADER_H
#define RENDO_JPEG_HEADER_H

#include <stddef.h>

// A luma and a chroma quantisation table in zig-zag order, 64 entries of
// 8 or 16 bits (16-bit entries big-endian).
struct RendoJpegTables {
    unsigned char luma[128];
    unsigned char chroma[128];
    bool luma16;
    bool chroma16;
};

class CRendoJpegHeader {
public:
    // Largest header Write produces.
    static constexpr size_t kMaxSize = 1024;

    // The tables of a Q factor of 1 to 127: the standard tables scaled.
    static void ScaledTables(int q, RendoJpegTables* tables);
    // Writes the headers from SOI to SOS into `out` (kMaxSize bytes) and
    // returns their length; 0 for a type other than 0 and 1 or a side
    // outside 1..65535. `restartInterval` 0 writes no DRI.
    static size_t Write(unsigned char* out, int type, int width, int height, const RendoJpegTables& tables,
                        int restartInterval);
};

#endif
