// Decode cost per frame of the decoder stand-in at 1280x720, against the
// ffmpeg program decoding the same encoded stream, in one run, for H.264 and
// MJPEG: RTP packets through the depacketiser and libavcodec (and the RGB24
// conversion the display callback gets), against `ffmpeg -threads 1` decoding
// the elementary stream (and converting to rgb24). The stand-in's cost is the
// CPU time of its thread; ffmpeg's is the CPU time of the child process, less
// that of a run that decodes one frame (start-up and probing).
#include <stdio.h>
#include <sys/resource.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "RendoMedia.h"
#include "RendoSdp.h"
#include "RendoStreamDecoder.h"

namespace {

using namespace rendotest;

const int kFrames = 250;

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds()
{
    rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Counts the pictures, and converts each to RGB24 when asked.
class Pictures : public IRendoPictureSink {
public:
    explicit Pictures(bool convert) : m_convert(convert) {}
    void OnPicture(const CRendoVideoDecoder& picture, long long) override
    {
        ++count;
        if (!m_convert)
            return;
        m_rgb.resize(static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()) * 3);
        picture.ToRgb(m_rgb.data());
    }
    int count = 0;

private:
    bool m_convert;
    std::vector<unsigned char> m_rgb;
};

// CPU seconds of the stand-in's decoder for the whole stream; -1 on failure.
double DecodeHere(const Stream& stream, bool convert)
{
    std::string sdp = Sdp(stream);
    RendoStreamDesc desc;
    if (!CRendoSdp::Parse(reinterpret_cast<const unsigned char*>(sdp.data()), sdp.size(), &desc))
        return -1;
    std::shared_ptr<CRendoStreamDecoder> decoder = CRendoStreamDecoder::Create(desc);
    if (!decoder)
        return -1;
    size_t bytes = 0;
    for (const Bytes& p : stream.packets)
        bytes += p.size() + CRendoPacketQueue::kRecordHeader;
    decoder->Work().Reset(bytes);
    for (const Bytes& p : stream.packets)
        decoder->Work().Push(p.data(), p.size());
    Pictures pictures(convert);
    double start = ThreadCpuSeconds();
    decoder->Run(pictures);
    double spent = ThreadCpuSeconds() - start;
    return pictures.count == kFrames ? spent : -1;
}

// CPU seconds of the ffmpeg program for `frames` frames of the stream; -1 on failure.
double DecodeWithFfmpeg(const Stream& stream, bool convert, int frames)
{
    std::string command = std::string("ffmpeg -v error -nostdin -threads 1 -f ") +
                          (stream.codec == Codec::H264 ? "h264" : "mjpeg") + " -i " + stream.elementary +
                          " -frames:v " + std::to_string(frames) +
                          (convert ? " -pix_fmt rgb24 -f rawvideo -y /dev/null" : " -f null -");
    double start = ChildrenCpuSeconds();
    if (!RunBounded(command, 300))
        return -1;
    return ChildrenCpuSeconds() - start;
}

void Compare(const char* name, const Stream& stream)
{
    for (bool convert : {false, true}) {
        double here = DecodeHere(stream, convert);
        double ffmpeg = DecodeWithFfmpeg(stream, convert, kFrames) - DecodeWithFfmpeg(stream, convert, 1);
        if (here < 0 || ffmpeg <= 0) {
            printf("%-6s %-16s failed\n", name, convert ? "decode+rgb24" : "decode");
            continue;
        }
        double hereMs = here * 1000 / kFrames;
        double ffmpegMs = ffmpeg * 1000 / (kFrames - 1);
        printf("%-6s %-16s stand-in %7.3f ms/frame   ffmpeg %7.3f ms/frame   ratio %5.2f\n", name,
               convert ? "decode+rgb24" : "decode", hereMs, ffmpegMs, hereMs / ffmpegMs);
    }
}

}  // namespace

int main()
{
    if (!HasProgram("gst-launch-1.0") || !HasProgram("ffmpeg")) {
        fprintf(stderr, "gst-launch-1.0 and ffmpeg are needed (scripts/deps.sh installs them)\n");
        return 1;
    }
    printf("%d frames of 1280x720, one thread each\n", kFrames);
    const struct {
        const char* name;
        Codec codec;
    } streams[] = {{"H.264", Codec::H264}, {"MJPEG", Codec::Jpeg}};
    for (const auto& s : streams) {
        TempDir dir;
        Stream stream;
        StreamRecipe recipe{s.codec, 1280, 720, kFrames, 25, "smpte horizontal-speed=4", ""};
        if (!MakeStream(recipe, dir, &stream)) {
            fprintf(stderr, "GStreamer could not encode the %s stream\n", s.name);
            return 1;
        }
        Compare(s.name, stream);
    }
    return 0;
}
