// The opening steps the reliability tests share: a player on a live stream of
// the bundled server, playing until media arrives.
#ifndef SC_RELIABILITY_LIVE_PLAY_H
#define SC_RELIABILITY_LIVE_PLAY_H

#include <gtest/gtest.h>

#include <string>

#include "RtspTestFixture.h"
#include "StreamClient.h"

namespace reliability {

// Creates a player, opens `url` over `linkMode` and plays it until five
// media blocks arrived; the handle, or -1 when a step failed.
inline int PlayLive(IZorClientAdviseSink* sink, std::string url, int linkMode)
{
    rtsptest::Recorder::Get().Reset();
    int h = StreamClient_CreatePlayer(sink, nullptr, rtsptest::OnData, rtsptest::OnMsg, linkMode);
    bool opened = StreamClient_OpenURL(h, &url[0], 0) == 1;
    EXPECT_TRUE(opened) << url;
    bool played = opened && StreamClient_Play(h) == 1;
    EXPECT_TRUE(played) << url;
    bool media = played && rtsptest::Recorder::Get().WaitFor([] { return rtsptest::Recorder::Get().Blocks() >= 5; });
    EXPECT_TRUE(media) << url;
    return media ? h : -1;
}

}  // namespace reliability

#endif
