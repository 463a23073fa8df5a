// The RTP depacketisers on hand-made packet sequences: H.264 packet kinds,
// frame ends, loss, late packets and sources; JPEG frames made by libjpeg,
// packetised here as RFC 2435 says, must come back as pictures that decode
// exactly like the originals.
#include <gtest/gtest.h>

#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "RendoH264Depacketizer.h"
#include "RendoJpegDepacketizer.h"
#include "RendoMedia.h"

namespace {

using rendotest::Bytes;

// One delivered frame: a copy of the bytes the sink was handed, and the rtpTime value passed with
// them.
struct Frame {
    Bytes data;
    long long rtpTime;
};

// Keeps the frames a depacketiser hands on, checking their padding.
class Frames : public IRendoFrameSink {
public:
    // Reads kPadding bytes past `size`, so every frame handed on must be followed by that many
    // zero bytes in the depacketiser's buffer; a nonzero byte fails the test, but the frame is
    // still recorded.
    void OnFrame(const unsigned char* data, size_t size, long long rtpTime) override
    {
        for (size_t i = 0; i < CRendoRtpDepacketizer::kPadding; ++i)
            EXPECT_EQ(data[size + i], 0) << "padding byte " << i;
        list.push_back(Frame{Bytes(data, data + size), rtpTime});
    }
    // Frames in delivery order; the tests index this list to compare against their expected
    // frames.
    std::vector<Frame> list;
};

struct Packet {
    uint16_t sequence;
    uint32_t timestamp;
    bool marker;
    Bytes payload;
    int payloadType = 96;
    uint32_t ssrc = 0x11223344;
};

// Builds a 12-byte header with no CSRCs, extension or padding: 0x80 first, then the marker in the
// top bit of the second byte with the payload type below it, then sequence, timestamp and SSRC
// big-endian, then the payload. The payload type is not masked, so it must stay below 128.
Bytes Rtp(const Packet& p)
{
    Bytes b = {0x80, static_cast<unsigned char>((p.marker ? 0x80 : 0) | p.payloadType),
               static_cast<unsigned char>(p.sequence >> 8), static_cast<unsigned char>(p.sequence)};
    // Each 32-bit value goes out high byte first: 0x11223344 adds 0x11, 0x22, 0x33, 0x44.
    for (uint32_t v : {p.timestamp, p.ssrc}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<unsigned char>(v >> shift));
    }
    b.insert(b.end(), p.payload.begin(), p.payload.end());
    return b;
}

// Pushes packets strictly in list order, so cases express loss, repeats and lateness only through
// the sequence numbers they list.
void PushAll(CRendoRtpDepacketizer& d, const std::vector<Packet>& packets)
{
    for (const Packet& p : packets) {
        Bytes bytes = Rtp(p);
        d.Push(bytes.data(), bytes.size());
    }
}

// ---- H.264 -------------------------------------------------------------------

const Bytes kSps = {0x67, 0x42, 0x00};
const Bytes kPps = {0x68, 0xce};
// kIdr is the only unit these cases treat as a key frame; frames made only of kSlice are dropped
// until a kIdr has been seen.
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21};
const Bytes kSlice = {0x41, 0x9a, 0x02};
// kDelimiter begins a frame in the loss case below, which lets the frame that follows a gap come
// out whole.
const Bytes kDelimiter = {0x09, 0xf0};

// Plain concatenation with no start codes; used to build one oversized unit whose body is then cut
// into FU-A pieces.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Annex B: each NAL unit after a 4-byte start code.
Bytes AnnexB(std::initializer_list<Bytes> nals)
{
    Bytes out;
    for (const Bytes& n : nals) {
        // A four-byte 0, 0, 0, 1 before every unit, the first included; expected frames are
        // written in this form.
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// Aggregate payload: one header byte 24, then for each unit a 16-bit big-endian size and its
// bytes, so kSps adds 0, 3 and its three bytes. No bits of the units' own headers are copied into
// the first byte.
Bytes StapA(std::initializer_list<Bytes> nals)
{
    Bytes out = {24};
    for (const Bytes& n : nals) {
        out.push_back(static_cast<unsigned char>(n.size() >> 8));
        out.push_back(static_cast<unsigned char>(n.size()));
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// One FU-A piece of `nal`: bytes [from, to) of its body.
Bytes FuA(const Bytes& nal, size_t from, size_t to, bool start, bool end)
{
    // The first byte keeps the top three bits of the unit's header with type 28; the second sets
    // 0x80 on a first piece, 0x40 on a last one, plus the unit's low five bits. The unit's header
    // byte itself is never sent, hence the +1 below: FuA(kIdr, 0, 1, ...) carries only kIdr[1].
    Bytes out = {static_cast<unsigned char>((nal[0] & 0xe0) | 28),
                 static_cast<unsigned char>((start ? 0x80 : 0) | (end ? 0x40 : 0) | (nal[0] & 0x1f))};
    out.insert(out.end(), nal.begin() + 1 + static_cast<long>(from), nal.begin() + 1 + static_cast<long>(to));
    return out;
}

// Each case feeds a fresh depacketiser and expects exactly its listed Annex B frames, in order,
// together with a count of dropped frames.
TEST(RendoH264Depacketizer, PacketKindsLossAndOrder)
{
    const struct {
        const char* what;
        std::vector<Packet> packets;
        std::vector<Bytes> frames;
        // Counts frames thrown away: slices before any key frame, frames broken by loss or bad
        // packets, and frames waiting for the next key frame after such a loss.
        unsigned dropped;
    } cases[] = {
        {"single NAL units, a frame per timestamp",
         {{1, 0, false, kSps}, {2, 0, false, kPps}, {3, 0, true, kIdr}, {4, 3600, true, kSlice}},
         {AnnexB({kSps, kPps, kIdr}), AnnexB({kSlice})},
         0},
        {"aggregate", {{1, 0, true, StapA({kSps, kPps, kIdr})}}, {AnnexB({kSps, kPps, kIdr})}, 0},
        {"fragments", {{1, 0, false, FuA(kIdr, 0, 1, true, false)}, {2, 0, false, FuA(kIdr, 1, 2, false, false)},
                       {3, 0, true, FuA(kIdr, 2, 3, false, true)}},
         {AnnexB({kIdr})}, 0},
        {"a lost marker: the next timestamp ends the frame", {{1, 0, false, kIdr}, {2, 3600, true, kSlice}},
         {AnnexB({kIdr}), AnnexB({kSlice})}, 0},
        {"sequence numbers wrap", {{65535, 0, true, kIdr}, {0, 3600, true, kSlice}},
         {AnnexB({kIdr}), AnnexB({kSlice})}, 0},
        {"nothing before the first key frame", {{1, 0, true, kSlice}, {2, 3600, true, kIdr}}, {AnnexB({kIdr})}, 1},
        {"a lost fragment drops the frame and the next ones up to a key frame",
         {{1, 0, false, FuA(kIdr, 0, 1, true, false)}, {3, 0, true, FuA(kIdr, 2, 3, false, true)},
          {4, 3600, true, kSlice}, {5, 7200, true, kIdr}},
         {AnnexB({kIdr})}, 2},
        {"a loss before a delimiter leaves the next frame whole",
         {{1, 0, false, kIdr}, {3, 3600, false, kDelimiter}, {4, 3600, true, kIdr}},
         {AnnexB({kDelimiter, kIdr})}, 1},
        {"late and repeated packets are ignored",
         {{5, 0, true, kIdr}, {5, 0, true, kSlice}, {4, 3600, true, kSlice}, {6, 3600, true, kSlice}},
         {AnnexB({kIdr}), AnnexB({kSlice})}, 0},
        {"another format of the source takes its sequence number only",
         {{1, 0, true, kIdr}, {2, 0, true, {1, 2, 3}, 97}, {3, 3600, true, kSlice}},
         {AnnexB({kIdr}), AnnexB({kSlice})}, 0},
        {"another source starts at its key frame",
         {{1, 0, true, kIdr}, {900, 5000, true, kSlice, 96, 7}, {901, 8600, true, kIdr, 96, 7}},
         {AnnexB({kIdr}), AnnexB({kIdr})}, 1},
        {"a fragment without its start", {{1, 0, true, FuA(kIdr, 1, 3, false, true)}, {2, 3600, true, kIdr}},
         {AnnexB({kIdr})}, 1},
        {"a fragment cut off by a whole NAL unit",
         {{1, 0, false, FuA(kIdr, 0, 1, true, false)}, {2, 0, true, kSlice}, {3, 3600, true, kIdr}},
         {AnnexB({kIdr})}, 1},
        {"an aggregate size beyond the packet", {{1, 0, true, {24, 0, 9, 0x65, 1}}, {2, 3600, true, kIdr}},
         {AnnexB({kIdr})}, 1},
        {"interleaved-mode and empty packets", {{1, 0, true, {25, 0, 1}}, {2, 3600, true, {}}, {3, 7200, true, kIdr}},
         {AnnexB({kIdr})}, 2},
    };
    // In the lost-fragment case sequence 2 is missing, so the frame at timestamp 0 is dropped, the
    // kSlice at 3600 is dropped while a key frame is awaited, and only the kIdr at 7200 is shown:
    // two drops, one frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frames frames;
        // A new depacketiser per case, so no sequence, source or key-frame state leaks between
        // cases; it accepts payload type 96, which is why the packet of type 97 in one case counts
        // only for its sequence number.
        CRendoH264Depacketizer d(96, frames);
        PushAll(d, c.packets);
        // Fatal on a count mismatch, so the indexing below stays within both lists.
        ASSERT_EQ(frames.list.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(frames.list[i].data, c.frames[i]) << "frame " << i;
        EXPECT_EQ(d.FramesDropped(), c.dropped);
    }
}

// rtpTime is counted from the first packet's timestamp rather than reported raw: starting at
// 0xffffff00, 256 below 2^32, the third frame's timestamp wraps to 0x1b20 yet must come out as
// 7200.
TEST(RendoH264Depacketizer, TimeCountsFromTheFirstPacketAcrossTheWrapAndRestarts)
{
    Frames frames;
    CRendoH264Depacketizer d(96, frames);
    const uint32_t start = 0xffffff00u;
    PushAll(d, {{1, start, true, kIdr}, {2, start + 3600, true, kSlice}, {3, start + 7200, true, kSlice}});
    ASSERT_EQ(frames.list.size(), 3u);
    EXPECT_EQ(frames.list[1].rtpTime, 3600);
    EXPECT_EQ(frames.list[2].rtpTime, 7200);
    // After a restart the time starts again, and so does the wait for a key frame.
    d.Restart();
    // The kSlice at 90000 is dropped because a key frame is awaited again, yet it still sets the
    // new time base: the kIdr at 93600 is reported as 93600 - 90000 = 3600.
    PushAll(d, {{50, 90000, true, kSlice}, {51, 93600, true, kIdr}});
    ASSERT_EQ(frames.list.size(), 4u);
    EXPECT_EQ(frames.list[3].rtpTime, 3600);
}

TEST(RendoH264Depacketizer, HeaderWithCsrcsExtensionAndPaddingAndFramesOverTheBound)
{
    Frames frames;
    CRendoH264Depacketizer d(96, frames);
    // Two CSRCs, a one-word extension, three bytes of padding.
    Bytes p = {0xb2, 0xe0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0xbe, 0xde, 0, 1, 9, 9, 9, 9};
    // The payload follows the 28 header bytes; the appended 0, 0, 3 ends in the padding count 3,
    // so all three bytes must be cut off for the frame to equal kIdr alone.
    p.insert(p.end(), kIdr.begin(), kIdr.end());
    p.insert(p.end(), {0, 0, 3});
    d.Push(p.data(), p.size());
    ASSERT_EQ(frames.list.size(), 1u);
    EXPECT_EQ(frames.list[0].data, AnnexB({kIdr}));
    // Padding longer than the payload, an extension past the end: no packet.
    for (Bytes bad : {Bytes{0xa0, 0xe0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0x65, 40},
                      Bytes{0x90, 0xe0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0xbe, 0xde, 0, 9, 0x65}}) {
        // Each bad packet must be refused as a whole, leaving the one earlier frame as the only
        // output.
        d.Push(bad.data(), bad.size());
        EXPECT_EQ(frames.list.size(), 1u);
    }

    // A frame of more than kMaxFrame bytes is dropped; the next key frame passes.
    Bytes piece(1400, 0x55);
    uint16_t seq = 10;
    // large is 4 + 1400 = 1404 bytes; the first piece carries body bytes 1 to 1400, each later one
    // resends bytes 2 to 1400 (1399 bytes), since only the total size matters here.
    const Bytes large = Cat({kIdr, piece});
    PushAll(d, {{seq++, 3600, false, FuA(large, 0, piece.size(), true, false)}});
    // kMaxFrame / 1400 plus two pieces after the first; only the last one carries the end flag and
    // the marker, so the frame closes at timestamp 3600.
    const size_t pieces = CRendoRtpDepacketizer::kMaxFrame / piece.size() + 2;
    for (size_t i = 0; i < pieces; ++i) {
        bool last = i + 1 == pieces;
        PushAll(d, {{seq++, 3600, last, FuA(large, 1, piece.size(), false, last)}});
    }
    // The oversized frame produced no output and counts as one drop.
    EXPECT_EQ(frames.list.size(), 1u);
    EXPECT_EQ(d.FramesDropped(), 1u);
    // seq follows on from the last piece, so no gap is seen and the key frame at 7200 is shown.
    PushAll(d, {{seq, 7200, true, kIdr}});
    EXPECT_EQ(frames.list.size(), 2u);
}

// ---- JPEG ----------------------------------------------------------------------

// A picture compressed by libjpeg, and its parts as RFC 2435 carries them.
struct JpegSource {
    // The whole libjpeg file, kept so the rebuilt frame can be decoded and compared against it.
    Bytes file;
    int type = 1;  // 0: 4:2:2, 1: 4:2:0
    // Filled from the SOF and DRI segments; restartInterval stays 0 when the file has no DRI
    // segment.
    int width = 0, height = 0, restartInterval = 0;
    Bytes tables;        // luma then chroma, as in the DQT segments
    int precision = 0;   // bit i: table i has 16-bit entries
    Bytes scan;          // entropy-coded data up to EOI
};

// Compresses a 3-component RGB picture into memory. The first component is sampled 2x1, or 2x2
// with h2v2, which Split maps to type 0 or 1; restartRows sets libjpeg's restart interval in rows
// of MCUs, 0 for none.
Bytes Compress(int width, int height, int quality, bool h2v2, int restartRows)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, quality >= 25 ? TRUE : FALSE);  // low qualities need 16-bit tables
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = h2v2 ? 2 : 1;
    cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(static_cast<size_t>(width) * 3);
    // One scanline per call until libjpeg has taken every row of the image.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            // Red grows across, green grows down, and blue is (x ^ y) * 8 cut to a byte, so the
            // picture has varied content.
            row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(x * 255 / width);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(y * 255 / height);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>((x ^ y) * 8);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest left a malloc'd buffer for the caller, so it is copied into a vector and
    // released with free.
    Bytes file(out, out + size);
    free(out);
    return file;
}

// Splits a libjpeg file into what the RTP/JPEG headers carry.
JpegSource Split(const Bytes& file)
{
    JpegSource s;
    s.file = file;
    // Starts past the two-byte SOI; each step reads the marker byte at at + 1 and a 16-bit length
    // that counts itself but not the marker, hence at += 2 + length.
    size_t at = 2;
    while (at + 4 <= file.size()) {
        int marker = file[at + 1];
        size_t length = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
        const unsigned char* body = file.data() + at + 4;
        if (marker == 0xdb) {  // one or more tables: Pq/Tq, entries
            // A DQT segment may hold several tables; each begins with a byte whose high nibble is
            // the precision and low nibble the table number, then 64 one-byte or 128 two-byte
            // entries. The bound is the length minus its own two bytes.
            for (size_t i = 0; i + 1 < length - 2;) {
                bool wide = (body[i] >> 4) != 0;
                // Sets the bit of the table's number, so a 16-bit table 1 gives precision 2.
                s.precision |= wide ? 1 << (body[i] & 15) : 0;
                size_t n = wide ? 128 : 64;
                s.tables.insert(s.tables.end(), body + i + 1, body + i + 1 + n);
                i += 1 + n;
            }
        } else if (marker == 0xc0 || marker == 0xc1) {
            // The SOF body is precision, height, width, component count, then per component an id
            // and a sampling byte; body[7] is the first component's, and 0x22 (2 across, 2 down)
            // gives type 1.
            s.height = body[1] << 8 | body[2];
            s.width = body[3] << 8 | body[4];
            s.type = body[7] == 0x22 ? 1 : 0;
        } else if (marker == 0xdd) {
            s.restartInterval = body[0] << 8 | body[1];
        } else if (marker == 0xda) {
            // Scan data starts right after the SOS header and runs to the end of the file, EOI
            // included; nothing length-prefixed follows, so the walk stops here.
            s.scan.assign(file.begin() + static_cast<long>(at + 2 + length), file.end());
            break;
        }
        at += 2 + length;
    }
    return s;
}

// RTP/JPEG packets of one frame, `fragment` bytes of scan data each. A Q of
// 128 or more carries the tables in the first packet (`tableLength` -1: all
// of them).
std::vector<Packet> Packetize(const JpegSource& s, int q, uint16_t sequence, uint32_t timestamp, size_t fragment,
                              int tableLength = -1)
{
    std::vector<Packet> packets;
    // One packet per `fragment` bytes of scan; an empty scan gives no packets at all.
    for (size_t offset = 0; offset < s.scan.size(); offset += fragment) {
        // Adds 64 to the type when the picture has a restart interval; a restart header then
        // follows the main header in every packet.
        int type = s.type + (s.restartInterval > 0 ? 64 : 0);
        // The 8-byte main header: a zero byte, the 24-bit fragment offset, type, Q, then width and
        // height in units of 8 pixels, so 96x64 is sent as 12 and 8.
        Bytes p = {0, static_cast<unsigned char>(offset >> 16), static_cast<unsigned char>(offset >> 8),
                   static_cast<unsigned char>(offset), static_cast<unsigned char>(type), static_cast<unsigned char>(q),
                   static_cast<unsigned char>(s.width / 8), static_cast<unsigned char>(s.height / 8)};
        if (s.restartInterval > 0)
            p.insert(p.end(), {static_cast<unsigned char>(s.restartInterval >> 8),
                               static_cast<unsigned char>(s.restartInterval), 0xff, 0xff});
        // Only a frame's first packet carries the table header: a zero byte, the precision bits, a
        // 16-bit length, then that many bytes of the tables; with tableLength 0 the length is 0
        // and no table bytes follow.
        if (offset == 0 && q >= 128) {
            size_t length = tableLength < 0 ? s.tables.size() : static_cast<size_t>(tableLength);
            p.insert(p.end(), {0, static_cast<unsigned char>(s.precision), static_cast<unsigned char>(length >> 8),
                               static_cast<unsigned char>(length)});
            p.insert(p.end(), s.tables.begin(), s.tables.begin() + static_cast<long>(length));
        }
        // The last fragment takes what is left of the scan: with 700 scan bytes and fragments of
        // 300, offsets are 0, 300 and 600, and the last packet carries 100 bytes.
        size_t end = std::min(s.scan.size(), offset + fragment);
        p.insert(p.end(), s.scan.begin() + static_cast<long>(offset), s.scan.begin() + static_cast<long>(end));
        // The marker is set on the packet that reaches the end of the scan; payload type 26 is the
        // one the JPEG depacketisers below are built with.
        packets.push_back(Packet{sequence++, timestamp, end == s.scan.size(), p, 26});
    }
    return packets;
}

// The frame decodes (libjpeg) to exactly the pixels of the original file.
void ExpectSamePicture(const Bytes& frame, const Bytes& original)
{
    // Compares decoded sides and pixels rather than file bytes, so the rebuilt headers only have
    // to decode to the same picture as libjpeg's own file.
    rendotest::JpegPicture got = rendotest::DecodeJpeg(frame);
    rendotest::JpegPicture want = rendotest::DecodeJpeg(original);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels) << "the rebuilt picture decodes differently";
}

// With Q below 128 no tables are sent, so identical pixels require the depacketiser to derive from
// Q alone the tables libjpeg made for that quality; the Q 255 cases carry the tables in the first
// packet.
TEST(RendoJpegDepacketizer, RebuiltPicturesDecodeLikeTheOriginals)
{
    const struct {
        const char* what;
        int quality;
        bool h2v2;
        int restartRows;
        int q;  // in the RTP header: the quality itself, or 255 for tables in band
    } cases[] = {
        {"4:2:0, Q 50 scaled tables", 50, true, 0, 50},
        {"4:2:0, Q 90 scaled tables", 90, true, 0, 90},
        {"4:2:0, Q 20 scaled tables", 20, true, 0, 20},
        {"4:2:2, Q 75 scaled tables", 75, false, 0, 75},
        {"4:2:0, tables in band", 80, true, 0, 255},
        {"4:2:0, 16-bit tables in band", 5, true, 0, 255},
        {"4:2:0, restart markers", 75, true, 1, 75},
        {"4:2:2, restart markers, tables in band", 60, false, 2, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A 96x64 picture, sent in 300-byte fragments from sequence 1 at timestamp 0.
        JpegSource source = Split(Compress(96, 64, c.quality, c.h2v2, c.restartRows));
        // An empty scan would give no packets and no frame, so that is stopped here rather than
        // reported as a lost frame.
        ASSERT_FALSE(source.scan.empty());
        Frames frames;
        CRendoJpegDepacketizer d(26, frames);
        PushAll(d, Packetize(source, c.q, 1, 0, 300));
        ASSERT_EQ(frames.list.size(), 1u);
        ExpectSamePicture(frames.list[0].data, source.file);
    }
}

TEST(RendoJpegDepacketizer, DamagedFramesAreDroppedAndTheNextOneShows)
{
    JpegSource source = Split(Compress(96, 64, 75, true, 0));
    // More than 600 scan bytes makes at least three 300-byte packets, so the indices 0 to 2 used
    // below all exist.
    ASSERT_GT(source.scan.size(), 600u);
    // Every frame is one whole picture; the second frame in each case starts at sequence 10 and
    // timestamp 3600, and must be shown whatever happened to the first.
    auto frame = [&](uint16_t seq, uint32_t ts, int q = 75) { return Packetize(source, q, seq, ts, 300); };
    // Takes the list by value and returns a copy without the packet at `index`, leaving the
    // sequence gap that loss would leave.
    auto without = [](std::vector<Packet> packets, size_t index) {
        packets.erase(packets.begin() + static_cast<long>(index));
        return packets;
    };
    auto joined = [](std::vector<Packet> a, const std::vector<Packet>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Packet> wrongOffset = frame(1, 0);
    // Flipping the low bit of the offset's last byte turns the second fragment's offset 300
    // (0x012c) into 301, so it no longer meets the end of the first fragment.
    wrongOffset[1].payload[3] ^= 1;
    std::vector<Packet> badType = frame(1, 0);
    // Packetize only makes types 0, 1, 64 and 65; type 2 is written into the first packet only.
    badType[0].payload[4] = 2;
    const struct {
        const char* what;
        std::vector<Packet> packets;
        size_t shown;
        unsigned dropped;
    } cases[] = {
        {"a lost middle fragment", joined(without(frame(1, 0), 1), frame(10, 3600)), 1, 1},
        {"a lost first fragment", joined(without(frame(1, 0), 0), frame(10, 3600)), 1, 1},
        {"a lost last fragment (its marker)", joined(without(frame(1, 0), 2), frame(10, 3600)), 1, 1},
        {"a fragment at the wrong offset", joined(wrongOffset, frame(10, 3600)), 1, 1},
        {"an unknown type", joined(badType, frame(10, 3600)), 1, 1},
        {"Q 0", joined(frame(1, 0, 0), frame(10, 3600)), 1, 1},
        {"no loss", joined(frame(1, 0), frame(4, 3600)), 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frames frames;
        CRendoJpegDepacketizer d(26, frames);
        PushAll(d, c.packets);
        EXPECT_EQ(frames.list.size(), c.shown);
        EXPECT_EQ(d.FramesDropped(), c.dropped);
        // Whenever a frame came through, the last one must be the undamaged second picture.
        if (!frames.list.empty())
            ExpectSamePicture(frames.list.back().data, source.file);
    }
}

TEST(RendoJpegDepacketizer, TablesSentOnceServeLaterFramesOfTheSameQ)
{
    JpegSource source = Split(Compress(96, 64, 70, true, 0));
    Frames frames;
    CRendoJpegDepacketizer d(26, frames);
    // Q 200: tables in the first frame, length 0 in the next one.
    PushAll(d, Packetize(source, 200, 1, 0, 500));
    // The second frame's header has length 0 and no table bytes, so the depacketiser can only
    // rebuild it with the tables stored from the first frame of the same Q.
    PushAll(d, Packetize(source, 200, 20, 3600, 500, 0));
    ASSERT_EQ(frames.list.size(), 2u);
    ExpectSamePicture(frames.list[1].data, source.file);
    // Another Q, or 255 (tables that may change every frame), cannot refer back.
    PushAll(d, Packetize(source, 201, 40, 7200, 500, 0));
    PushAll(d, Packetize(source, 255, 60, 10800, 500, 0));
    // Both frames that refer back are dropped rather than shown with tables that do not belong to
    // them.
    EXPECT_EQ(frames.list.size(), 2u);
    EXPECT_EQ(d.FramesDropped(), 2u);
}

TEST(RendoJpegDepacketizer, SidesBeyondTheHeaderComeFromTheDescription)
{
    JpegSource source = Split(Compress(96, 64, 75, true, 0));
    std::vector<Packet> packets = Packetize(source, 75, 1, 0, 400);
    for (Packet& p : packets)
        p.payload[6] = 0;  // width not carried
    Frames frames;
    // Sides given at construction as 96 by 64; with the width byte zeroed in every packet, only
    // these give the picture its width.
    CRendoJpegDepacketizer withSize(26, frames, 96, 64);
    PushAll(withSize, packets);
    ASSERT_EQ(frames.list.size(), 1u);
    ExpectSamePicture(frames.list[0].data, source.file);
    // The same sink is reused, so the list still holding one frame shows the second depacketiser
    // delivered nothing and counted a drop.
    CRendoJpegDepacketizer withoutSize(26, frames);
    PushAll(withoutSize, packets);
    EXPECT_EQ(frames.list.size(), 1u);
    EXPECT_EQ(withoutSize.FramesDropped(), 1u);
}

}  // namespace
