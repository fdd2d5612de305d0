// Named mutexes and security descriptors of the host layer over the simulated PC: who may open
// a mutex, who owns it, a listed process that holds one from boot and lets go on the clock or by
// ending, and the descriptor's text form.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simpc/clock.h"
#include "simpc/processes.h"
#include "simpc/sddl.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

using nlohmann::json;

constexpr char kName[] = "Global\\test.mark";

struct SddlCase {
    const char* text;
    bool readable;
    bool admitsProgram;
};

TEST(Sddl, ReadsTheAccessListAndAdmitsTheAdministratorProgramByIt) {
    const SddlCase cases[] = {
        {"D:P(A;;GA;;;SY)(A;;GA;;;BA)", true, true},
        {"O:BAG:SYD:PAI(A;;GA;;;SY)(A;;0x1F0001;;;S-1-5-32-544)", true, true},  // BA by its SID
        {"D:P(A;;GA;;;SY)", true, false},
        {"D:P", true, false},                          // an empty list lets no one in
        {"O:SY", true, true},                          // no list at all lets everyone in
        {"D:(D;;GA;;;WD)(A;;GA;;;BA)", true, false},   // a deny entry for one of its groups wins
        {"D:(A;;GA;;;S-1-5-21-1-2-3-1001)", true, false},
        {"D:(A;;GA;;;SY", false, false},
        {"D:(X;;GA;;;SY)", false, false},
        {"D:(A;;;;;SY)", false, false},                // no rights
        {"Q:BA", false, false},
        {"D:(A;;GA;;;sy)", false, false},
    };
    for (const SddlCase& c : cases) {
        const auto dacl = simpc::read_sddl(c.text);
        EXPECT_EQ(dacl.has_value(), c.readable) << c.text;
        if (dacl) {
            EXPECT_EQ(simpc::admits_program(*dacl), c.admitsProgram) << c.text;
        }
    }
}

class Mutexes : public MachineTest {
protected:
    // Boots with a process 812 that holds kName as `holds` (beyond its name) says.
    void BootHeldBy(json holds) {
        holds["name"] = kName;
        boot(json{{"processes", {{{"pid", 812}, {"name", "other.exe"}, {"holds", holds}}}}}.dump());
    }

    static std::vector<json> Objects() { return simpc::events("object"); }
};

TEST_F(Mutexes, ACreatedOneIsOpenedByNameAndOwnedByOneWaitAtATime) {
    boot();
    const HANDLE missing = OpenMutexA(SYNCHRONIZE, FALSE, kName);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    const HANDLE created = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    const HANDLE again = CreateMutexA(nullptr, TRUE, kName);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Not owned for all the TRUE: the second create opened the first.
    EXPECT_FALSE(ReleaseMutex(again));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(again, INFINITE), WAIT_OBJECT_0);  // the owner waits again
    EXPECT_TRUE(ReleaseMutex(created));
    EXPECT_TRUE(ReleaseMutex(again));
    EXPECT_FALSE(ReleaseMutex(created));

    // Waiting needs SYNCHRONIZE, releasing MUTEX_MODIFY_STATE.
    const HANDLE bare = OpenMutexA(MUTEX_MODIFY_STATE, FALSE, kName);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(WaitForSingleObject(bare, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    for (HANDLE handle : {created, again, bare}) EXPECT_TRUE(CloseHandle(handle));
    // Gone with its last handle.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr);
}

TEST_F(Mutexes, ItsDescriptorDecidesWhoOpensIt) {
    boot();
    PSECURITY_DESCRIPTOR systemOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;GA;;;SY)", SDDL_REVISION_1, &systemOnly,
                                                                     nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, systemOnly, FALSE};
    const HANDLE created = CreateMutexA(&attributes, FALSE, kName);
    ASSERT_NE(created, nullptr);  // the creator keeps its handle
    EXPECT_EQ(LocalFree(systemOnly), nullptr);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Objects().front()["dacl"], json::array({"allow SY"}));

    // A pointer the platform did not hand out is no descriptor, and no memory of its to free.
    int other = 0;
    SECURITY_ATTRIBUTES bogus{sizeof bogus, &other, FALSE};
    EXPECT_EQ(CreateMutexA(&bogus, FALSE, "Global\\other"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
    EXPECT_EQ(LocalFree(&other), &other);
    PSECURITY_DESCRIPTOR unread = nullptr;
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;GA;;;SY)", 2, &unread, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;", SDDL_REVISION_1, &unread, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(CloseHandle(created));
}

TEST_F(Mutexes, AListedHolderLetsGoAtItsTimeOnTheClock) {
    BootHeldBy({{"releaseAtMs", 4000}});
    const HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kName);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(simpc::now_ms(), 1000u);
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(simpc::now_ms(), 4000u);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(CloseHandle(mutex));

    std::vector<std::string> seen;
    for (const json& e : Objects()) {
        seen.push_back(std::string(e["op"]) + (e.contains("result") ? " " + std::string(e["result"]) : "") +
                       (e.contains("pid") ? " by " + e["pid"].dump() : ""));
    }
    const std::vector<std::string> expected{"open",       "wait timeout", "wait timeout", "release by 812",
                                            "wait owned", "release by " + std::to_string(simpc::self_pid())};
    EXPECT_EQ(seen, expected);
    // The holder's handle went with its hold.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr);
}

TEST_F(Mutexes, AHolderThatEndsAbandonsIt) {
    BootHeldBy(json::object());
    const HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kName);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 60000), static_cast<DWORD>(WAIT_TIMEOUT));
    // Held until it ends: a wait without limit would never return.
    EXPECT_THROW(WaitForSingleObject(mutex, INFINITE), std::logic_error);
    const HANDLE holder = OpenProcess(PROCESS_TERMINATE, FALSE, 812);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(TerminateProcess(holder, 1));
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // abandoned once only
    EXPECT_TRUE(CloseHandle(holder));
    EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(Mutexes, InjectedFaultsFailAsThePlatformDocuments) {
    boot("{}", {.faults = "CreateMutexA#1,OpenMutexA#1,ReleaseMutex#1,"
                          "ConvertStringSecurityDescriptorToSecurityDescriptorA#1,LocalFree#1"});
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, kName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const HANDLE mutex = CreateMutexA(nullptr, TRUE, kName);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex));  // the failed release changed nothing
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P", SDDL_REVISION_1, &descriptor, nullptr));
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P", SDDL_REVISION_1, &descriptor, nullptr));
    // LocalFree fails by handing the memory back, still to be freed.
    EXPECT_EQ(LocalFree(descriptor), descriptor);
    EXPECT_EQ(LocalFree(descriptor), nullptr);
    EXPECT_TRUE(CloseHandle(mutex));
}

}  // namespace
