// Injected faults (SIMPC_FAULTS) and the count of the program's calls, through the host layer and
// the stand-in IO library alike.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostwin/testing.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

using nlohmann::json;

// Each test boots a machine with a fault plan, then checks the failing call and the "fault" events
// the transcript records for it. The IO library is opened by LoadDriver only when a test needs it,
// and it is closed after the machine has been torn down.
class Faults : public MachineTest {
protected:
    void SetUp() override { hostwin::register_resets(); }
    void TearDown() override {
        MachineTest::TearDown();
        if (library_ != nullptr) dlclose(library_);
    }
    // Opens the library at STANDIN_NRVIODLL with its symbols kept local, then returns what its
    // LoadNrvIODriver entry gives; later calls in the same test reuse the open handle.
    uint8_t LoadDriver() {
        if (library_ == nullptr) library_ = dlopen(STANDIN_NRVIODLL, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library_, nullptr) << dlerror();
        return reinterpret_cast<uint8_t (*)()>(dlsym(library_, "LoadNrvIODriver"))();
    }
    // The fault events in the order they happened; each names the call and which call of that
    // name, counted from 1, was made to fail.
    static std::vector<json> Faulted() { return simpc::events("fault"); }

    void* library_ = nullptr;
};

TEST_F(Faults, AFailedCallGivesItsFailureAndChangesNothing) {
    // The card answers its first two driver loads with 2 and then 1. The plan fails the first
    // CreateFileA, every RegSetValueExW, and the first LoadNrvIODriver.
    boot(R"({"card": {"loadDriverResults": [2, 1]}})",
         {.faults = "CreateFileA#1, RegSetValueExW#*, LoadNrvIODriver#1"});

    // Cleared so the check below shows that the failed call itself set ERROR_ACCESS_DENIED.
    SetLastError(ERROR_SUCCESS);
    const auto create = [] {
        return CreateFileA("C:\\Tools\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    EXPECT_EQ(create(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A refused creation leaves no file under the drive folder and records no file event, only the
    // fault event.
    EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "Tools" / "new.txt"));
    EXPECT_TRUE(simpc::events("file").empty());
    const HANDLE second = create();
    EXPECT_NE(second, INVALID_HANDLE_VALUE) << "#1 fails the first call only";
    CloseHandle(second);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD value = 1;
    // The * plan fails every call, so the second attempt is refused the same way as the first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(RegSetValueExW(key, u"Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_ACCESS_DENIED);
    }
    // Neither refused set stored the value, so the query finds none, and no registry event was
    // recorded.
    EXPECT_EQ(RegQueryValueExW(key, u"Flag", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(simpc::events("registry").empty());

    // The injected failure answers 0 in place of the card's first described result.
    EXPECT_EQ(LoadDriver(), 0);
    EXPECT_EQ(LoadDriver(), 2) << "the failed call used up no described result";

    // Faulted calls appear in call order; the second CreateFileA is absent because only its first
    // call was planned to fail.
    EXPECT_EQ(Faulted(), (std::vector<json>{
                             {{"ev", "fault"}, {"call", "CreateFileA"}, {"nth", 1}},
                             {{"ev", "fault"}, {"call", "RegSetValueExW"}, {"nth", 1}},
                             {{"ev", "fault"}, {"call", "RegSetValueExW"}, {"nth", 2}},
                             {{"ev", "fault"}, {"call", "LoadNrvIODriver"}, {"nth", 1}},
                         }));
}

TEST_F(Faults, TheNthCallFailsAndEveryCallIsCountedBeforeTheExit) {
    // Only the second GetFileAttributesA is planned to fail.
    boot("{}", {.faults = "GetFileAttributesA#2"});
    const DWORD first = GetFileAttributesA("C:\\Tools");
    EXPECT_EQ(GetFileAttributesA("C:\\Tools"), INVALID_FILE_ATTRIBUTES);
    // The calls on either side of the failure give the same real attributes, so the fault changes
    // only the one call it names.
    EXPECT_EQ(GetFileAttributesA("C:\\Tools"), first);
    EXPECT_NE(first, INVALID_FILE_ATTRIBUTES);
    Sleep(1);
    // Shutting down appends the per-name call counts and then the exit event, so these are the
    // last two entries. The count of 3 includes the failed call.
    simpc::shutdown(0);
    const auto& events = simpc::transcript();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2],
              (json{{"ev", "calls"}, {"counts", {{"GetFileAttributesA", 3}, {"Sleep", 1}}}}));
    EXPECT_EQ(events.back()["ev"], "exit");
    EXPECT_EQ(Faulted(), (std::vector<json>{{{"ev", "fault"}, {"call", "GetFileAttributesA"}, {"nth", 2}}}));
}

TEST_F(Faults, AFaultPlanThatCannotBeUsedEndsTheProgramBeforeItStarts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NoSuchCall#1", "SIMPC_FAULTS: \"NoSuchCall#1\": unknown call NoSuchCall\n"},
        {"Sleep#1", "SIMPC_FAULTS: \"Sleep#1\": Sleep cannot fail\n"},
        // The IO library's contract gives a link no failure that its caller could see.
        {"LinkNrvIODriver#1", "SIMPC_FAULTS: \"LinkNrvIODriver#1\": LinkNrvIODriver cannot fail\n"},
        {"CreateFileA#0", "SIMPC_FAULTS: \"CreateFileA#0\": expected a call number from 1, or *\n"},
        {"CreateFileA", "SIMPC_FAULTS: \"CreateFileA\": expected Name#N or Name#*\n"},
    };
    // run_program reads SIMPC_FAULTS before it starts the body. Each bad plan must stop it with
    // code 2 and one stderr line quoting the plan, and the body must never run.
    for (const auto& [plan, line] : cases) {
        setenv("SIMPC_FAULTS", plan.c_str(), 1);
        bool ran = false;
        ::testing::internal::CaptureStderr();
        const int code = hostwin::run_program("/build/pdloader", [&] {
            ran = true;
            return 0;
        });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
        EXPECT_EQ(code, 2) << plan;
        EXPECT_FALSE(ran) << plan;
    }
    // Cleared so later tests boot without a plan.
    unsetenv("SIMPC_FAULTS");
}

}  // namespace
