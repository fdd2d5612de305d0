// The host layer's running state goes with the simulated PC: open handles and device information
// sets left open by a program are closed at shutdown, and a later boot does not know them.
#include <gtest/gtest.h>

#include "hostwin/testing.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

// The unit tests boot the simulated PC themselves, without the program entry.
class HostResets : public ::testing::Environment {
public:
    void SetUp() override { hostwin::register_resets(); }
};

[[maybe_unused]] ::testing::Environment* const kHostResets = ::testing::AddGlobalTestEnvironment(new HostResets);

class Resets : public MachineTest {};

TEST_F(Resets, ShutdownClosesWhatTheProgramLeftOpen) {
    boot();
    HANDLE file = CreateFileA("C:\\Tools\\left-open.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    simpc::shutdown(0);
    const auto& events = simpc::transcript();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3]["op"], "write") << "the file is closed, and recorded, before the exit";
    EXPECT_EQ(events.back()["ev"], "exit");

    boot();
    EXPECT_FALSE(CloseHandle(file)) << "the handle went with the first boot";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set)) << "the set went with the first boot";
}

}  // namespace
