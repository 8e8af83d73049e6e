// A test program that ends its own process half-way with exit code 0: the
// harness must report it as failed, not as passed.
#include <windows.h>

#include <gtest/gtest.h>

TEST(AbruptEnd, EndsTheProcessWithExitCodeZero)
{
    ::ExitProcess(0);
}

TEST(AbruptEnd, RunsToTheEnd)
{
    EXPECT_EQ(2, 1 + 1);
}
