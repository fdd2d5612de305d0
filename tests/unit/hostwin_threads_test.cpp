// The program's threads on the host: one runs at a time, and the turn passes where a thread starts
// another, gives it a message or an event, or waits, so a run's calls come in one order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simpc/clock.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

std::vector<std::string> g_done;  // what each thread did, in order

DWORD WINAPI Worker(LPVOID ready) {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    g_done.push_back("worker ready");
    SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) g_done.push_back("worker got " + std::to_string(msg.wParam));
    g_done.push_back("worker ends");
    return 0;
}

class Threads : public MachineTest {};

TEST_F(Threads, TakeTheirTurnWhereTheyAreStartedOrGivenWorkAndNowhereElse) {
    boot();
    g_done.clear();
    const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ready, nullptr);
    DWORD id = 0;
    const HANDLE thread = CreateThread(nullptr, 0, Worker, ready, 0, &id);
    ASSERT_NE(thread, nullptr);
    g_done.push_back("started");
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);  // a manual-reset event stays set

    EXPECT_TRUE(PostThreadMessageA(id, WM_USER, 1, 0));
    g_done.push_back("posted");
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER, 2, 0));
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // it waits for its next message
    EXPECT_TRUE(PostThreadMessageA(id, WM_QUIT, 0, 0));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g_done, (std::vector<std::string>{"worker ready", "started", "worker got 1", "posted", "worker got 2",
                                                "worker ends"}));

    EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 3, 0));  // it has ended
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    EXPECT_FALSE(PostThreadMessageA(id + 1000, WM_USER, 3, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(ready));
}

TEST_F(Threads, AWaitNothingInTheProgramCanEndTimesOutOnTheClockOrFails) {
    boot();
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const uint64_t before = simpc::now_ms();
    EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(simpc::now_ms() - before, 5000u);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);

    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // an auto-reset event took it back
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Named events are shared between processes; none is made here.
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Global\\shared"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
