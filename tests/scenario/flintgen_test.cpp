// The stand-in PD flash tool on its own: what it accepts, what it refuses, what it writes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scenario/program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr char kGoodCheck[] = "0\r\n0\r\n0\r\n1\r\n0\r\n0";

using scenario::read_text;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A current folder with the tool's inputs, and a flash outside it.
struct Bench {
    Bench() {
        std::string pattern = (fs::temp_directory_path() / "flintgen-test-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        fs::create_directory(folder / "cwd");
        write("pd.bin", image);
        write("PDcheck.ini", kGoodCheck);
        write("dummyByte.ini", "0");
    }
    ~Bench() { fs::remove_all(folder); }

    void write(const std::string& name, const std::string& text) const { write_text(folder / "cwd" / name, text); }
    std::string output(const std::string& name) const { return read_text(folder / "cwd" / name); }
    fs::path flash() const { return folder / "pd" / "flash.bin"; }

    // Runs the tool with `args`, with or without a controller to reach; its exit code.
    int run(const std::string& args, bool controller = true, const std::string& fault = "") const {
        std::string environment = "env -u SIMPC_PD_FLASH -u SIMPC_PD_FAULT";
        if (controller) environment += " SIMPC_PD_FLASH='" + flash().string() + "'";
        if (!fault.empty()) environment += " SIMPC_PD_FAULT=" + fault;
        const std::string command = "cd '" + (folder / "cwd").string() + "' && " + environment + " '" +
                                    FLINTGEN_EXE + "' " + args + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder;
    const std::string image = std::string(262144, '\x5A');
};

TEST(Flintgen, WritesTheImageThenVerifiesIt) {
    const Bench bench;
    EXPECT_EQ(bench.run("0x40 1 pd.bin W"), 0);
    EXPECT_EQ(read_text(bench.flash()), bench.image);
    EXPECT_NE(bench.output("out.txt").find("PD controller at 0x40, port 1: image written"), std::string::npos);
    EXPECT_EQ(bench.run("0x4C 0 V"), 0);
    EXPECT_NE(bench.output("out.txt").find("flash verified"), std::string::npos);
}

TEST(Flintgen, RefusesBadInputAndLeavesTheFlashAlone) {
    struct Case {
        const char* what;
        std::string args;
        std::string file;      // written into the current folder before the run
        std::string content;
        bool controller;
        std::string fault;
        int exitCode;
    };
    const Case cases[] = {
        {"unknown mode", "0x40 1 pd.bin X", "", "", true, "", 1},
        {"write without image", "0x40 1 W", "", "", true, "", 1},
        {"verify with image", "0x4C 0 pd.bin V", "", "", true, "", 1},
        {"address not hex", "40 1 pd.bin W", "", "", true, "", 1},
        {"address too large", "0x80 0 V", "", "", true, "", 1},
        {"port 2", "0x40 2 pd.bin W", "", "", true, "", 1},
        {"image missing", "0x40 1 other.bin W", "", "", true, "", 2},
        {"image too short", "0x40 1 pd.bin W", "pd.bin", "short", true, "", 2},
        {"check with a line end after the last", "0x40 1 pd.bin W", "PDcheck.ini", std::string(kGoodCheck) + "\r\n",
         true, "", 2},
        {"check with five lines", "0x4C 0 V", "PDcheck.ini", "0\r\n0\r\n0\r\n1\r\n0", true, "", 2},
        {"dummy byte not 0", "0x40 1 pd.bin W", "dummyByte.ini", "1", true, "", 2},
        {"address with a sign", "0x+40 1 pd.bin W", "", "", true, "", 1},
        {"address with a blank", "'0x 40' 1 pd.bin W", "", "", true, "", 1},
        {"address with a second prefix", "0x0x40 0 V", "", "", true, "", 1},
        {"address without digits", "0x 0 V", "", "", true, "", 1},
        {"port minus zero", "0x4C -0 V", "", "", true, "", 1},
        {"port with a sign", "0x40 +1 pd.bin W", "", "", true, "", 1},
        {"port in hex", "0x40 0x1 pd.bin W", "", "", true, "", 1},
        {"empty image name", "0x40 1 '' W", "", "", true, "", 1},
        {"image outside the folder", "0x40 1 ../cwd/pd.bin W", "", "", true, "", 1},
        {"image by absolute path", "0x40 1 /dev/zero W", "", "", true, "", 1},
        {"no controller", "0x40 1 pd.bin W", "", "", false, "", 3},
        {"controller fault", "0x40 1 pd.bin W", "", "", true, "9", 9},
        {"fault beyond an exit code", "0x40 1 pd.bin W", "", "", true, "256", 255},
        {"fault of 512", "0x4C 0 V", "", "", true, "512", 255},
        {"fault that is no number", "0x40 1 pd.bin W", "", "", true, "x", 255},
        {"nothing to verify", "0x4C 0 V", "", "", true, "", 4},
    };
    for (const Case& c : cases) {
        const Bench bench;
        if (!c.file.empty()) bench.write(c.file, c.content);
        EXPECT_EQ(bench.run(c.args, c.controller, c.fault), c.exitCode) << c.what;
        EXPECT_FALSE(fs::exists(bench.flash())) << c.what;
        const bool usage = bench.output("err.txt").find("usage: Flintgen") != std::string::npos;
        EXPECT_EQ(usage, c.exitCode == 1) << c.what << ": " << bench.output("err.txt");
    }
}

}  // namespace
