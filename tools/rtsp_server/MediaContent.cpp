/*
 * Loads the media the test server sends: an optional packet file split into length-prefixed
 * packets, and a recording read whole from a download file or a recordings folder, or made by
 * RtspTestServer::Recording. A recording from the folder is also cut into RTP packets so a stream
 * can play it.
 */
#include "MediaContent.h"

#include <cstdio>
#include <memory>

namespace testsrv {

namespace {

// Files above 256 MiB are refused before any memory is allocated for them.
constexpr long kMaxFile = 256L << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Records of a 2-byte big-endian length and that many bytes; none may be empty.
bool SplitPackets(const std::string& data, std::vector<std::string>& out)
{
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 2)
            return false;
        // The two bytes 0x01 0x2C give a length of 300.
        std::size_t len = (static_cast<unsigned char>(data[pos]) << 8) | static_cast<unsigned char>(data[pos + 1]);
        pos += 2;
        // A zero length or a record running past the end invalidates the whole file, and an empty
        // file fails because no packet was found.
        if (len == 0 || data.size() - pos < len)
            return false;
        out.push_back(data.substr(pos, len));
        pos += len;
    }
    return !out.empty();
}

// Cuts `data` into RTP packets (the synthetic packets' header) of at most
// `payload` bytes each.
void Packetize(const std::string& data, std::size_t payload, std::vector<std::string>& out)
{
    const unsigned kSsrc = 0x5354524D;
    const unsigned kTimestampStep = 3600;
    // A packetSize of 0 falls back to 1000 payload bytes; 2500 bytes then give payloads of 1000,
    // 1000 and 500, each after a 12-byte header.
    if (payload == 0)
        payload = 1000;
    for (std::size_t off = 0, index = 0; off < data.size(); off += payload, ++index) {
        // The sequence number wraps at 65536 while the timestamp grows by a fixed step per packet,
        // the same fields MediaStream::BuildSynthetic writes.
        unsigned seq = static_cast<unsigned>(index & 0xFFFF);
        unsigned ts = static_cast<unsigned>(index * kTimestampStep);
        char header[12] = {static_cast<char>(0x80), 96, static_cast<char>(seq >> 8), static_cast<char>(seq & 0xFF),
                           static_cast<char>(ts >> 24), static_cast<char>(ts >> 16), static_cast<char>(ts >> 8),
                           static_cast<char>(ts), static_cast<char>(kSsrc >> 24), static_cast<char>(kSsrc >> 16),
                           static_cast<char>(kSsrc >> 8), static_cast<char>(kSsrc)};
        out.push_back(std::string(header, sizeof header) + data.substr(off, payload));
    }
}

bool PlainName(const std::string& name)
{
    // Rejecting '/', "." and ".." keeps the name inside recordingsDir.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out)
{
    // "rb" reads bytes unchanged; the glibc "e" flag sets close-on-exec.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rbe"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0)
        return false;
    long size = std::ftell(f.get());
    // The size is the ftell position after seeking to the end; a negative result or a size over
    // the cap fails.
    if (size < 0 || size > kMaxFile || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return false;
    out.assign(static_cast<std::size_t>(size), '\0');
    // A short read fails the whole load.
    return std::fread(&out[0], 1, out.size(), f.get()) == out.size();
}

bool MediaContent::Load(const Config& config)
{
    if (!config.mediaFile.empty()) {
        std::string data;
        if (!ReadWholeFile(config.mediaFile, data) || !SplitPackets(data, filePackets))
            return false;
    }
    // A download file replaces the generated recording; its failure fails Load.
    if (!config.downloadFile.empty())
        return ReadWholeFile(config.downloadFile, recording);
    recording = RtspTestServer::Recording(config);
    return true;
}

bool MediaContent::LoadRecording(const Config& config, const std::string& name)
{
    if (!PlainName(name) || !ReadWholeFile(config.recordingsDir + "/" + name, recording))
        return false;
    Packetize(recording, config.packetSize, filePackets);
    return !filePackets.empty();
}

}  // namespace testsrv
