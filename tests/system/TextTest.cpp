/*
 * Checks that Format takes wide strings for %s and returns output of several thousand characters
 * uncut.
 */
#include <gtest/gtest.h>

#include "system/Text.h"

using namespace oldscan;

TEST(Format, PercentSTakesWideText)
{
    EXPECT_EQ(L"code:{ABC} n:42", Format(L"code:%s n:%d", L"{ABC}", 42));
    EXPECT_EQ(L"-7", Format(L"%d", -7));
}

TEST(Format, GrowsForLongOutput)
{
    const std::wstring big(5000, L'x');
    EXPECT_EQ(big + L"!", Format(L"%s!", big.c_str()));
}
