// ShellExecuteA and the built-in powershell.exe: the USB4 removal launch takes the devices its
// script names out of the tree, and re-enumerating the tree brings them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "simpc/devices.h"
#include "simpc/disk.h"
#include "simpc/processes.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "unit/removal_launch.h"
#include "winplat.h"

namespace {

using nlohmann::json;

constexpr char kWorkFolder[] = "C:\\Users\\John Smith\\AppData\\Local\\Temp\\Norvane\\";
// The full powershell.exe path in the system folder, which both the launch and the expected
// command lines use.
constexpr const char* kPowerShell = test::kSystemPowerShell;

// Builds a PCI instance id from a device part and an instance part: id("6D43", "1") gives
// "PCI\VEN_1E7C&DEV_6D43&SUBSYS_00011E7C&REV_01\1".
std::string id(const char* function, const char* instance) {
    return std::string("PCI\\VEN_1E7C&DEV_") + function + "&SUBSYS_00011E7C&REV_01\\" + instance;
}

// Fixture for launching the removal script through ShellExecuteA and reading back which devices it
// took out.
class Shell : public MachineTest {
protected:
    // The removal script as the program carries it, put into the work folder.
    static void PlaceScript(const std::string& folder = kWorkFolder) {
        // The script is read from the program's own resources, so the test runs exactly the bytes
        // the program would place.
        HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(IDR_EXFLIE_SCRIPT), "EXFLIE");
        ASSERT_NE(found, nullptr);
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
        // host_path maps the simulated path onto a real host file; its parent folders are created
        // first because the work folder does not exist yet on a fresh boot.
        const auto host = simpc::host_path(folder + "RemoteUSB4.ps1");
        std::filesystem::create_directories(host->parent_path());
        // Written in binary mode with the resource's exact size, so no line endings are changed
        // and no terminator is added.
        std::ofstream(*host, std::ios::binary).write(bytes, SizeofResource(nullptr, found));
    }
    static intptr_t Launch(const std::string& params, const char* verb = "open", const char* file = kPowerShell,
                           const char* folder = nullptr) {
        // ShellExecuteA returns its result as an HINSTANCE; values above 32 mean success, and
        // smaller values are SE_ERR codes.
        return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, verb, file, params.c_str(), folder, SW_HIDE));
    }
    static std::vector<std::string> Removed() {
        std::vector<std::string> ids;
        for (const json& event : simpc::events("device")) {
            // Only "remove" events are kept, in the order they were logged.
            if (event["op"] == "remove") ids.push_back(event["instanceId"]);
        }
        return ids;
    }
    static bool Present(const std::string& instanceId) {
        // Dereferences find_device without a check, so only ids that the description contains may
        // be passed.
        return simpc::device_state(*simpc::find_device(instanceId)) != simpc::DeviceState::removed;
    }
    static DEVINST Root() {
        DEVINST root = 0;
        EXPECT_EQ(CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), static_cast<CONFIGRET>(CR_SUCCESS));
        return root;
    }
};

constexpr char kHub[] = "USB\\ROOT_HUB30\\5&2A9F6C1&0&0";

TEST_F(Shell, RemovalLaunchOnTheDefaultMachineTakesOutTheUsb4FunctionsUntilTheTreeIsSearchedAgain) {
    boot();
    PlaceScript();
    // Builds the parameters the program passes to powershell.exe for this work folder.
    const std::string params = test::launch_params(kWorkFolder, true);
    EXPECT_GT(Launch(params), 32);

    EXPECT_EQ(simpc::events("shell"),
              std::vector<json>({{{"ev", "shell"}, {"verb", "open"}, {"file", kPowerShell}, {"params", params},
                                  {"show", SW_HIDE}}}));
    // The six functions the script removes, in the order it removes them; the test needs this
    // exact order.
    const std::vector<std::string> removed = {
        id("6D43", "4&2B5C0F3&0&0108"), id("6D43", "4&16E4A92&0&0110"), id("6D45", "4&2B5C0F3&0&0308"),
        id("6D45", "4&16E4A92&0&0310"), id("6D46", "4&2B5C0F3&0&0208"), id("6D46", "4&16E4A92&0&0210"),
    };
    EXPECT_EQ(Removed(), removed);
    // An upstream port and a function from another vendor stay present after the script runs.
    for (const char* kept : {"PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0008",
                             "PCI\\VEN_8086&DEV_A352&SUBSYS_86941043&REV_10\\3&11583659&0&B8"}) {
        EXPECT_TRUE(Present(kept)) << kept;
    }
    // The xHCI function's root hub went with it.
    EXPECT_FALSE(Present(kHub));

    // The shell's powershell.exe started the elevated one in the system folder; both ended well.
    const auto processes = simpc::events("process");
    // Two starts and two exits: the shell's powershell.exe and the elevated one it started.
    ASSERT_EQ(processes.size(), 4u);
    EXPECT_EQ(processes[0]["cmdline"], std::string("\"") + kPowerShell + "\" " + params);
    // The elevated process first changes to C:\Tools, then runs the script from the work folder
    // with RemoteSigned policy.
    EXPECT_EQ(processes[1]["cmdline"], std::string("\"") + kPowerShell +
                                           "\" -ExecutionPolicy RemoteSigned -Command Set-Location -LiteralPath "
                                           "\"'C:\\Tools'\";& \"'" + kWorkFolder + "RemoteUSB4.ps1'\"");
    EXPECT_EQ(simpc::find_process(processes[1]["pid"].get<uint32_t>())->parentPid, processes[0]["pid"].get<uint32_t>());
    // Events 2 and 3 are the two exits, each with code 0.
    for (const size_t exit : {2u, 3u}) {
        EXPECT_EQ(processes[exit]["op"], "exit");
        EXPECT_EQ(processes[exit]["exitCode"], 0);
    }

    DEVINST router = 0;
    EXPECT_EQ(CM_Locate_DevNodeA(&router, const_cast<char*>(removed[0].c_str()), CM_LOCATE_DEVNODE_NORMAL),
              static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    // The node number is still known to find_device, but the configuration manager treats it as
    // gone.
    EXPECT_EQ(CM_Disable_DevNode(*simpc::find_device(removed[0]), 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));

    // Re-enumerating from the root brings back all six functions and the hub under the xHCI
    // function.
    EXPECT_EQ(CM_Reenumerate_DevNode(Root(), CM_REENUMERATE_NORMAL), static_cast<CONFIGRET>(CR_SUCCESS));
    for (const std::string& device : removed) EXPECT_TRUE(Present(device)) << device;
    EXPECT_TRUE(Present(kHub));
    EXPECT_EQ(CM_Locate_DevNodeA(&router, const_cast<char*>(removed[0].c_str()), CM_LOCATE_DEVNODE_NORMAL),
              static_cast<CONFIGRET>(CR_SUCCESS));
}

// pnputil cannot remove what the description keeps, and hardware that is not there stays away.
TEST_F(Shell, ScriptLeavesWhatItMayNotRemoveAndAbsentHardwareStaysAway) {
    // Four cases: one the script may remove, one the description keeps, one not present, and one
    // marked removable that the script still leaves in place.
    const json devices = json::array({
        {{"instanceId", id("6D43", "1")}, {"removedByScript", true}},
        {{"instanceId", id("6D45", "1")}, {"removedByScript", false}},
        {{"instanceId", id("6D46", "1")}, {"removedByScript", true}, {"present", false}},
        {{"instanceId", "PCI\\VEN_1E7C&DEV_6D47\\1"}, {"removedByScript", true}},
    });
    boot(json{{"devices", devices}}.dump());
    const std::string work = "C:\\Users\\user\\AppData\\Local\\Temp\\Norvane\\";
    PlaceScript(work);
    // The false argument gives launch_params its older form of the script path.
    EXPECT_GT(Launch(test::launch_params(work, false)), 32) << "the bare path of old";
    EXPECT_EQ(Removed(), std::vector<std::string>{id("6D43", "1")});
    EXPECT_TRUE(Present(id("6D45", "1")));
    EXPECT_TRUE(Present("PCI\\VEN_1E7C&DEV_6D47\\1"));

    // Re-enumerating brings back the removed function, but the function described as not present
    // stays away.
    EXPECT_EQ(CM_Reenumerate_DevNode(Root(), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_TRUE(Present(id("6D43", "1")));
    EXPECT_FALSE(Present(id("6D46", "1")));
}

// A failed ShellExecuteA, and a launch whose script is not there, leave the tree alone.
TEST_F(Shell, FailedLaunchesRunNothing) {
    struct Case {
        const char* what;
        std::string faults;
        const char* verb;
        const char* file;
        const char* folder;
        // Checked only for the failing cases; the last case has no error and is checked by its
        // process events instead.
        intptr_t result;  // 33: any success
        DWORD error;
    };
    const Case cases[] = {
        {"injected failure", "ShellExecuteA#1", "open", "powershell.exe", nullptr, SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {"no such program", "", "open", "pwsh.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {"no such folder", "", "open", "C:\\Nowhere\\powershell.exe", nullptr, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"a verb programs lack", "", "print", "powershell.exe", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {"a document", "", nullptr, "C:\\Tools\\notes.txt", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {"a working folder that is not there", "", "open", "powershell.exe", "C:\\Nowhere\\", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"no script in the work folder", "", nullptr, "powershell.exe", nullptr, 33, 0},
    };
    for (const Case& c : cases) {
        // Each case boots a fresh machine with a notes file; "ShellExecuteA#1" makes the first
        // ShellExecuteA call fail.
        boot(R"({"files": [{"path": "C:\\Tools\\notes.txt", "text": "notes"}]})", {.faults = c.faults});
        if (c.error != 0) PlaceScript();
        // Cleared so that an error left from boot or placing the script cannot be mistaken for the
        // launch's own error.
        SetLastError(ERROR_SUCCESS);
        const intptr_t result = Launch(test::launch_params(c.error != 0 ? kWorkFolder : "C:\\Temp\\", true), c.verb,
                                       c.file, c.folder);
        if (c.error == 0) {
            EXPECT_GT(result, 32) << c.what;
            EXPECT_EQ(simpc::events("process").back()["exitCode"], 0) << "the first one did start the second";
            // The elevated process exits first with code 1, then its parent exits with code 0, so
            // they are the last two process events.
            EXPECT_EQ(simpc::events("process").end()[-2]["exitCode"], 1) << "which found no script";
        } else {
            EXPECT_EQ(result, c.result) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        EXPECT_TRUE(Removed().empty()) << c.what;
        // A shell event is recorded for every launch that was not failed by injection, even when
        // the launch itself fails, and the fault event is logged only for the injected failure.
        EXPECT_EQ(simpc::events("shell").size(), c.faults.empty() ? 1u : 0u) << c.what;
        EXPECT_EQ(simpc::events("fault").size(), c.faults.empty() ? 0u : 1u) << c.what;
        if (!c.faults.empty()) {
            EXPECT_TRUE(simpc::events("process").empty()) << "nothing started";
        }
        // The machine is shut down before the next case boots its own.
        simpc::shutdown(0);
    }
}

}  // namespace
