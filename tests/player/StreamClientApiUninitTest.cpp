// The flat API before InitStreamClientLib: nothing here initialises it.
#include <gtest/gtest.h>

#include <string>

#include "ApiCalls.h"

namespace {

// A non-null callback makes CreatePlayer fail on capacity rather than on a missing callback.
int Msg(int, int, int, int) { return 0; }

TEST(ApiBeforeInit, EveryHandleFunctionRefuses)
{
    // Handle 0 is in range, yet before init every call is refused. OpenURL and Play print code 1
    // here, where after init an out-of-range handle gives 2 and an empty one 3.
    for (const ApiCall& call : HandleCalls()) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(call.call(0), RefusedResult(call)) << call.name;
        std::string out = testing::internal::GetCapturedStdout();
        std::string name = call.name;
        std::string expected = name == "OpenURL" || name == "Play" ? "kqv--------client StreamClient_" + name + " failed 1\n" : "";
        EXPECT_EQ(out, expected) << call.name;
    }
    // The DDraw functions return 0 even without init.
    EXPECT_EQ(StreamClient_SetDDrawDevice(0), 0);
    EXPECT_EQ(StreamClient_InitDDrawDevice(0), 0);
    StreamClient_ReleaseDDrawDevice(0);
}

TEST(ApiBeforeInit, CreatePlayerFindsNoCapacity)
{
    testing::internal::CaptureStdout();
    // With no engine set up there is no free handle, which gives code 2.
    EXPECT_EQ(StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kqv--------client StreamClient_CreatePlayer failed 2\n");
    testing::internal::CaptureStdout();
    // A null callback is reported with code 1 before capacity is looked at.
    EXPECT_EQ(ZORS_CreatePlayer(nullptr, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kqv--------client StreamClient_CreatePlayer failed 1\n");
}

TEST(ApiBeforeInit, ArgumentChecksComeFirst)
{
    // Out-of-range values and null pointers return -1 before any handle check. FiniStreamClientLib
    // returns 0 even without a prior init.
    EXPECT_EQ(StreamClient_SetVideoParams(0, 256, 0, 0, 0), -1);
    EXPECT_EQ(StreamClient_SetVideoParams(0, 0, 0, 0, 1000), -1);
    EXPECT_EQ(StreamClient_GrabPic(0, nullptr, 0), -1);
    EXPECT_EQ(StreamClient_GetCurTime(0, nullptr), -1);
    EXPECT_FALSE(StreamClient_PTZSelZoomIn(0, nullptr));
    EXPECT_EQ(FiniStreamClientLib(), 0);
}

}  // namespace
