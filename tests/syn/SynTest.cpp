/*
 * Checks the lock helpers from Syn.h. A lock from SpinLockInit can be taken twice by its owner and
 * is free for another thread once both guards have gone. An operation the lock rejects writes a
 * fixed assert line to stderr, and GetTickTime advances across MF_Sleep.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Syn.h"

TEST(Syn, LockIsRecursiveAndGuardReleases)
{
    pthread_mutex_t m;
    ASSERT_EQ(SpinLockInit(&m, 4000), &m);
    // A null mutex gives null back instead of being initialised.
    EXPECT_EQ(SpinLockInit(nullptr, 4000), nullptr);
    {
        CSpinGuard a(&m);
        CSpinGuard b(&m);  // the owner may take it again
    }
    bool taken = false;
    // The trylock succeeds only if both guards released the lock, and unlocking again leaves it
    // free for SpinFini.
    std::thread t([&] { taken = pthread_mutex_trylock(&m) == 0; if (taken) pthread_mutex_unlock(&m); });
    t.join();
    EXPECT_TRUE(taken);
    SpinFini(&m);
}

TEST(Syn, InvalidOperationWritesTheAssertLine)
{
    pthread_mutex_t m;
    SpinLockInit(&m, 4000);
    testing::internal::CaptureStderr();
    SpinOperate(&m, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ASSERT DEBUG:QN: lock operation is invalid\n,FILE: src/client/Syn,LINE:157\n");
    SpinFini(&m);
}

TEST(Syn, TickTimeFollowsTheWallClock)
{
    unsigned int a = GetTickTime();
    MF_Sleep(50);
    unsigned int d = GetTickTime() - a;  // unsigned difference, wrap-safe
    // The bounds leave room for scheduler delay on a 50 ms sleep while catching a difference far
    // out of range.
    EXPECT_GE(d, 45u);
    EXPECT_LT(d, 5000u);
}
