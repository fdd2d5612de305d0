// The owning handle template: each handle is closed once, by the owner that holds it last.
#include <gtest/gtest.h>

#include <vector>

#include "winplat.h"

namespace {

std::vector<int> closed;
void close_fake(int* handle) { closed.push_back(*handle); }
using unique_fake = winplat::unique_any<int*, &close_fake>;

int a = 1, b = 2;

TEST(UniqueAny, ClosesOnceWhateverPathTheHandleTakes) {
    closed.clear();
    {
        unique_fake first(&a);
        unique_fake second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
        unique_fake third;
        third = std::move(second);
        *third.put() = &b;  // put closes what was held before the call stores anew
        EXPECT_EQ(closed, std::vector<int>{1});
        unique_fake kept(&a);
        int* handedOver = kept.release();
        EXPECT_EQ(handedOver, &a);
    }
    EXPECT_EQ(closed, (std::vector<int>{1, 2}));
}

TEST(UniqueAny, InvalidValueOfTheKindIsNeverClosed) {
    closed.clear();
    using unique_minus_one = winplat::unique_any<int*, &close_fake, winplat::MinusOneIsInvalid>;
    { unique_minus_one none(unique_minus_one::invalid()); EXPECT_FALSE(none); }
    { unique_minus_one zero(nullptr); EXPECT_TRUE(zero); zero.release(); }
    EXPECT_TRUE(closed.empty());
    EXPECT_FALSE(winplat::unique_hdevinfo{});
}

// A file handle is none both as INVALID_HANDLE_VALUE, which CreateFile fails with, and as NULL.
TEST(UniqueAny, FileHandleTakesNullAndMinusOneForNone) {
    closed.clear();
    using unique_file_like = winplat::unique_any<int*, &close_fake, winplat::NullOrMinusOneIsInvalid>;
    for (int* none : {static_cast<int*>(nullptr), unique_file_like::invalid()}) {
        unique_file_like held(none);
        EXPECT_FALSE(held);
        held.reset(&a);
        EXPECT_TRUE(held);
    }
    { unique_file_like filled; *filled.put() = nullptr; }
    EXPECT_EQ(closed, (std::vector<int>{1, 1})) << "only the real handles are closed";
    EXPECT_FALSE(winplat::unique_hfile(nullptr));
    EXPECT_FALSE(winplat::unique_hfile(INVALID_HANDLE_VALUE));
    EXPECT_EQ(winplat::unique_hfile{}.release(), INVALID_HANDLE_VALUE);
}

}  // namespace
