// Helpers for the tests and the benchmark of the real decoder: encoded
// streams made by GStreamer (RTP packets and the same elementary stream),
// reference pictures decoded by the ffmpeg program, picture files read back,
// and PSNR.
#ifndef RENDO_TEST_MEDIA_H
#define RENDO_TEST_MEDIA_H

#include <jpeglib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace rendotest {

using Bytes = std::vector<unsigned char>;

inline bool HasProgram(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Runs a shell command, killed after `seconds`; true when it exits with 0.
inline bool RunBounded(const std::string& command, int seconds = 120)
{
    std::string bounded = "timeout -k 5 " + std::to_string(seconds) + " sh -c '" + command + "' >/dev/null 2>&1";
    return system(bounded.c_str()) == 0;
}

inline Bytes ReadAll(const std::string& path)
{
    Bytes bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

// A folder of its own under the test temp folder, removed at the end.
class TempDir {
public:
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rendo_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr)
            m_path = name.data();
    }
    ~TempDir()
    {
        if (!m_path.empty())
            system(("rm -rf '" + m_path + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

enum class Codec { H264, Jpeg };

// One encoded test stream: its RTP packets in order, the same stream as an
// elementary stream file, and what an SDP needs.
struct Stream {
    Codec codec = Codec::H264;
    int width = 0;
    int height = 0;
    int fps = 25;
    std::vector<Bytes> packets;
    std::string elementary;  // path
    std::string sprop;       // H.264 parameter sets, base64, for the SDP
};

struct StreamRecipe {
    Codec codec;
    int width;
    int height;
    int frames;
    int keyInterval;       // H.264 only
    const char* pattern;   // videotestsrc pattern
    const char* payOptions;  // extra payloader properties
};

// RFC 4571 framing, as rtpstreampay writes it: a 16-bit length before each packet.
inline std::vector<Bytes> SplitFramed(const Bytes& file)
{
    std::vector<Bytes> packets;
    size_t at = 0;
    while (at + 2 <= file.size()) {
        size_t length = static_cast<size_t>(file[at]) << 8 | file[at + 1];
        if (at + 2 + length > file.size())
            break;
        packets.emplace_back(file.begin() + static_cast<long>(at + 2), file.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    return packets;
}

inline std::string Base64(const unsigned char* data, size_t size)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        unsigned v = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// The first SPS and PPS of an Annex B stream, as sprop-parameter-sets.
inline std::string SpropFromAnnexB(const Bytes& es)
{
    std::string sps, pps;
    size_t i = 0;
    auto startAt = [&](size_t at) { return at + 3 <= es.size() && es[at] == 0 && es[at + 1] == 0 && es[at + 2] == 1; };
    while (i < es.size() && (sps.empty() || pps.empty())) {
        if (!startAt(i)) {
            ++i;
            continue;
        }
        size_t begin = i + 3, end = begin;
        while (end < es.size() && !startAt(end))
            ++end;
        size_t last = end;
        while (last > begin && es[last - 1] == 0)  // the zero of a 4-byte start code
            --last;
        int type = begin < es.size() ? es[begin] & 0x1f : 0;
        if (type == 7 && sps.empty())
            sps = Base64(es.data() + begin, last - begin);
        if (type == 8 && pps.empty())
            pps = Base64(es.data() + begin, last - begin);
        i = end;
    }
    return sps + "," + pps;
}

// Encodes `recipe` with GStreamer into `dir`: RTP packets through the payloader
// and, from the same encoder, the elementary stream. False when it failed.
inline bool MakeStream(const StreamRecipe& recipe, const TempDir& dir, Stream* stream)
{
    const bool h264 = recipe.codec == Codec::H264;
    std::string rtp = dir / "stream.rtp";
    stream->codec = recipe.codec;
    stream->width = recipe.width;
    stream->height = recipe.height;
    stream->elementary = dir / (h264 ? "stream.h264" : "stream.mjpeg");
    std::string encoder = h264 ? "x264enc speed-preset=ultrafast key-int-max=" + std::to_string(recipe.keyInterval) +
                                     " ! video/x-h264,stream-format=byte-stream,alignment=au"
                               : std::string("jpegenc quality=85");
    std::string payloader = h264 ? "rtph264pay config-interval=1 mtu=1400 " : "rtpjpegpay mtu=1400 ";
    std::string pipeline = "gst-launch-1.0 -q videotestsrc pattern=" + std::string(recipe.pattern) +
                           " num-buffers=" + std::to_string(recipe.frames) + " ! video/x-raw,format=I420,width=" +
                           std::to_string(recipe.width) + ",height=" + std::to_string(recipe.height) +
                           ",framerate=" + std::to_string(stream->fps) + "/1 ! " + encoder +
                           " ! tee name=t ! queue ! " + payloader + recipe.payOptions +
                           " ! rtpstreampay ! filesink location=" + rtp + " t. ! queue ! filesink location=" +
                           stream->elementary;
    if (!RunBounded(pipeline))
        return false;
    stream->packets = SplitFramed(ReadAll(rtp));
    if (h264)
        stream->sprop = SpropFromAnnexB(ReadAll(stream->elementary));
    return !stream->packets.empty();
}

// The SDP a standard RTSP server would describe the stream with.
inline std::string Sdp(const Stream& s)
{
    std::string media = s.codec == Codec::H264
                            ? "m=video 0 RTP/AVP 96\r\n"
                              "a=rtpmap:96 H264/90000\r\n"
                              "a=fmtp:96 packetization-mode=1;profile-level-id=42c01f;sprop-parameter-sets=" +
                                  s.sprop + "\r\n"
                            : "m=video 0 RTP/AVP 26\r\n"
                              "a=rtpmap:26 JPEG/90000\r\n";
    return "v=0\r\n"
           "o=- 1188340656180883 1 IN IP4 127.0.0.1\r\n"
           "s=Session streamed with GStreamer\r\n"
           "i=rtsp-server\r\n"
           "t=0 0\r\n"
           "a=tool:GStreamer\r\n"
           "a=type:broadcast\r\n"
           "a=range:npt=0-\r\n"
           "a=control:rtsp://127.0.0.1:8554/test\r\n" +
           media + "a=framerate:" + std::to_string(s.fps) + "\r\na=control:stream=0\r\n";
}

// Every picture of the elementary stream as RGB24, decoded by the ffmpeg program.
inline std::vector<Bytes> ReferencePictures(const Stream& s, const TempDir& dir)
{
    std::string raw = dir / "reference.rgb";
    std::string command = std::string("ffmpeg -v error -y -f ") + (s.codec == Codec::H264 ? "h264" : "mjpeg") +
                          " -i " + s.elementary + " -f rawvideo -pix_fmt rgb24 " + raw;
    std::vector<Bytes> pictures;
    if (!RunBounded(command))
        return pictures;
    Bytes all = ReadAll(raw);
    size_t size = static_cast<size_t>(s.width) * s.height * 3;
    for (size_t at = 0; at + size <= all.size(); at += size)
        pictures.emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + size));
    return pictures;
}

// PSNR in dB of two pictures of the same size (99 when equal, 0 when the sizes differ).
inline double Psnr(const unsigned char* a, const unsigned char* b, size_t size)
{
    if (size == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < size; ++i) {
        double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(size) / sum);
}

inline double Psnr(const Bytes& a, const Bytes& b)
{
    return a.size() == b.size() ? Psnr(a.data(), b.data(), a.size()) : 0;
}

inline unsigned Le(const Bytes& b, size_t at, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

// A 24-bit bottom-up BMP file as RGB24 rows top-down; empty when it is none.
inline Bytes ReadBmp(const std::string& path, int* width, int* height)
{
    Bytes file = ReadAll(path);
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || Le(file, 28, 2) != 24)
        return Bytes();
    *width = static_cast<int>(Le(file, 18, 4));
    *height = static_cast<int>(Le(file, 22, 4));
    size_t offset = Le(file, 10, 4);
    size_t rowBytes = (static_cast<size_t>(*width) * 3 + 3) & ~static_cast<size_t>(3);
    if (offset + rowBytes * static_cast<size_t>(*height) > file.size())
        return Bytes();
    Bytes rgb(static_cast<size_t>(*width) * *height * 3);
    for (int y = 0; y < *height; ++y) {
        const unsigned char* src = file.data() + offset + rowBytes * static_cast<size_t>(*height - 1 - y);
        unsigned char* dst = rgb.data() + static_cast<size_t>(y) * *width * 3;
        for (int x = 0; x < *width; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    return rgb;
}

struct JpegPicture {
    int width = 0, height = 0, components = 0;
    Bytes pixels;
};

// Decodes a JPEG file's bytes with libjpeg (RGB for colour pictures).
inline JpegPicture DecodeJpeg(const Bytes& bytes)
{
    JpegPicture pic;
    if (bytes.empty())
        return pic;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    pic.width = static_cast<int>(cinfo.output_width);
    pic.height = static_cast<int>(cinfo.output_height);
    pic.components = cinfo.output_components;
    size_t stride = static_cast<size_t>(pic.width) * pic.components;
    pic.pixels.resize(stride * pic.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pic.pixels.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pic;
}

}  // namespace rendotest

#endif
