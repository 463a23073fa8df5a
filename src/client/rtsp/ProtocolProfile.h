// Which RTSP dialogue a stream source speaks, as the host chose it for its
// player: the media server's own dialect, the standard one (RFC 2326), or
// the standard one when a DESCRIBE shows the server speaks it.
#ifndef SC_PROTOCOL_PROFILE_H
#define SC_PROTOCOL_PROFILE_H

enum protocol_profile : int {
    PROFILE_DIALECT = 0,
    PROFILE_STANDARD = 1,
    PROFILE_AUTO = 2,
};

struct protocol_choice {
    protocol_profile profile = PROFILE_DIALECT;
    bool audio = false;  // the standard profile also sets up the first audio track

    static bool Valid(int profile) { return profile >= PROFILE_DIALECT && profile <= PROFILE_AUTO; }
};

#endif
