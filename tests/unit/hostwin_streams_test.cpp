// The program's standard streams in the transcript: each line it writes to std::cout or std::cerr
// is an event of the running program and still reaches the real stream; the simulated PC's own
// messages are not taken for the program's.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hostwin/testing.h"
#include "simpc/processes.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

using nlohmann::json;

// Each test captures the real streams with gtest before writing, so it can check both what reached
// them and what the transcript recorded.
class Streams : public MachineTest {
protected:
    // Replaces the fixture's own set-up without calling it; the first, second and fourth tests
    // call boot themselves, and the third goes through hostwin::run_program without one.
    void SetUp() override { hostwin::register_resets(); }

    // The events of the kinds that matter here, in order, without the pid.
    static std::vector<json> Lines() {
        std::vector<json> lines;
        // event is a copy, so erasing its pid leaves the transcript itself untouched.
        for (json event : simpc::transcript()) {
            // Other kinds, such as calls and exit, are dropped.
            if (event["ev"] != "stdout" && event["ev"] != "stderr" && event["ev"] != "debug") continue;
            event.erase("pid");
            lines.push_back(event);
        }
        return lines;
    }
};

TEST_F(Streams, EachLineIsAnEventInOrderAndStillReachesTheStream) {
    boot();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // std::endl ends the line, so the text is recorded without its newline.
    std::cout << "found " << 2 << " controllers" << std::endl;
    // The debug event lands between the two stream lines, so events of all three kinds share one
    // order, the order of the calls.
    OutputDebugStringA("between");
    std::cerr << "no card" << std::endl;
    // \r\n ends a line just as \n does, and the \r is not kept; the empty line between them
    // records as ""; "last" has no end yet.
    std::cout << "first\nsecond\r\n\nlast";
    // Flushing does not end a line: "last" is still absent from the transcript below.
    std::cout.flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The real stream still gets the bytes unchanged, \r included.
    EXPECT_EQ(out, "found 2 controllers\nfirst\nsecond\r\n\nlast");
    EXPECT_EQ(err, "no card\n");
    EXPECT_EQ(Lines(), (std::vector<json>{{{"ev", "stdout"}, {"text", "found 2 controllers"}},
                                          {{"ev", "debug"}, {"text", "between"}},
                                          {{"ev", "stderr"}, {"text", "no card"}},
                                          {{"ev", "stdout"}, {"text", "first"}},
                                          {{"ev", "stdout"}, {"text", "second"}},
                                          {{"ev", "stdout"}, {"text", ""}}}))
        << "\"last\" is not ended yet";
    // The pid that Lines removes is that of the running program.
    for (const json& event : simpc::events("stdout")) EXPECT_EQ(event["pid"], simpc::self_pid());
}

TEST_F(Streams, AnUnfinishedLineIsRecordedAtShutdownAndLaterOutputIsNot) {
    boot();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Neither write ends its line.
    std::cout << "Updating 1 of 2";
    std::cerr << "half";
    // In call order, the debug text comes after both open lines.
    OutputDebugStringA("done");
    // Shutting down records the two open lines after "done", then the calls and exit events.
    simpc::shutdown(0);
    // Written after shutdown: it reaches the stream but makes no event.
    std::cout << "after the machine\n" << std::flush;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Updating 1 of 2after the machine\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "half");
    const auto& events = simpc::transcript();
    // The last five events are the debug line, the two open lines, calls and exit.
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[events.size() - 5], (json{{"ev", "debug"}, {"text", "done"}}));
    EXPECT_EQ(events[events.size() - 4]["text"], "Updating 1 of 2");
    EXPECT_EQ(events[events.size() - 3]["text"], "half");
    EXPECT_EQ(events[events.size() - 3]["ev"], "stderr");
    EXPECT_EQ(events[events.size() - 2]["ev"], "calls");
    EXPECT_EQ(events.back()["ev"], "exit");

    boot();  // the next boot records again
    ::testing::internal::CaptureStdout();
    std::cout << "again" << std::endl;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "again\n");
    EXPECT_EQ(Lines(), (std::vector<json>{{{"ev", "stdout"}, {"text", "again"}}}));
}

TEST_F(Streams, TheAbnormalEndIsOneLineAfterWhatTheProgramWrote) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The name at the front of the abnormal-end line is the last part of this path, "tool".
    const int code = hostwin::run_program("/build/tool", [] {
        std::cout << "working";
        // std::endl ends "warning" at once, so it is recorded before the unfinished "working".
        std::cerr << "warning" << std::endl;
        // The exception ends the program with code 3 and one stderr line naming it.
        throw std::runtime_error("boom");
        return 0;
    });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning\ntool: abnormal end: boom\n");
    EXPECT_EQ(out, "working");
    EXPECT_EQ(code, 3);
    // "working" was never ended; it is recorded when the program ends, just before the
    // abnormal-end line.
    EXPECT_EQ(Lines(), (std::vector<json>{{{"ev", "stderr"}, {"text", "warning"}},
                                          {{"ev", "stdout"}, {"text", "working"}},
                                          {{"ev", "stderr"}, {"text", "tool: abnormal end: boom"}}}));
}

TEST_F(Streams, TheSimulatedPcsOwnMessagesAreNotThePrograms) {
    // The script answers the message box with "maybe", which names no button.
    boot("{}", {.script = "maybe"});
    ::testing::internal::CaptureStderr();
    // Despite the bad answer, the call returns IDOK.
    EXPECT_EQ(MessageBoxA(nullptr, "Continue?", "tool", MB_OK), IDOK);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("simpc: script: \"maybe\" is not a button"), std::string::npos) << err;
    EXPECT_EQ(simpc::events("msgbox").at(0)["scriptError"], "maybe");
    // The complaint did reach the real stderr, but as the simulated PC's own message it makes no
    // stderr event.
    EXPECT_TRUE(simpc::events("stderr").empty());
}

}  // namespace
