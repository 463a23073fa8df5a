// The media a server sends, loaded once at start: the packets of a media file
// and the recording a download sends.
#ifndef TESTSRV_MEDIA_CONTENT_H
#define TESTSRV_MEDIA_CONTENT_H

#include <string>
#include <vector>

#include "RtspTestServer.h"

namespace testsrv {

struct MediaContent {
    std::vector<std::string> filePackets;  // empty: synthetic packets
    std::string recording;

    // false when a configured file cannot be read or is not a packet file.
    bool Load(const Config& config);
    // The recording `name` of config.recordingsDir, with its playback
    // packets; false when the name is not a plain file name of the folder.
    bool LoadRecording(const Config& config, const std::string& name);
};

// Reads a whole file (at most 256 MiB); false on failure.
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace testsrv

#endif
