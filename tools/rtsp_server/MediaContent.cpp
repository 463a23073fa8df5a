#include "MediaContent.h"

#include <cstdio>
#include <memory>

namespace testsrv {

namespace {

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
        std::size_t len = (static_cast<unsigned char>(data[pos]) << 8) | static_cast<unsigned char>(data[pos + 1]);
        pos += 2;
        if (len == 0 || data.size() - pos < len)
            return false;
        out.push_back(data.substr(pos, len));
        pos += len;
    }
    return !out.empty();
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rbe"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0)
        return false;
    long size = std::ftell(f.get());
    if (size < 0 || size > kMaxFile || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return false;
    out.assign(static_cast<std::size_t>(size), '\0');
    return std::fread(&out[0], 1, out.size(), f.get()) == out.size();
}

bool MediaContent::Load(const Config& config)
{
    if (!config.mediaFile.empty()) {
        std::string data;
        if (!ReadWholeFile(config.mediaFile, data) || !SplitPackets(data, filePackets))
            return false;
    }
    if (!config.downloadFile.empty())
        return ReadWholeFile(config.downloadFile, recording);
    recording = RtspTestServer::Recording(config);
    return true;
}

}  // namespace testsrv
