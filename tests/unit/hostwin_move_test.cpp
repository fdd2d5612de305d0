// Renaming a file on the simulated PC: what is replaced, what is refused, and links taken as links.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

namespace fs = std::filesystem;

// Fixture: each test boots a machine holding a hidden file, a plain file, a read-only file, an
// empty folder and a file link into C:\Data, so each rename meets one kind of existing name.
class Move : public MachineTest {
protected:
    void SetUp() override {
        boot(R"({"files": [{"path": "C:\\Tools\\new.txt", "text": "new", "hidden": true},
                           {"path": "C:\\Tools\\old.txt", "text": "old"},
                           {"path": "C:\\Tools\\ro.txt", "text": "ro", "readOnly": true},
                           {"path": "C:\\Tools\\dir\\"},
                           {"path": "C:\\Data\\theirs.txt", "text": "theirs"}],
                 "links": [{"path": "C:\\Tools\\link.txt", "target": "C:\\Data\\theirs.txt"}]})");
    }
    // Reads the host copy under the drive's folder directly rather than through the simulated
    // calls, so the test sees the bytes a rename left behind; hostPath uses forward slashes
    // relative to drive C.
    std::string text(const char* hostPath) const {
        std::ifstream in(root_ / "C" / hostPath);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

// Every refusal runs against the untouched fixture: without MOVEFILE_REPLACE_EXISTING an existing
// name gives ERROR_ALREADY_EXISTS, while a read-only file or a folder is refused even with it, and
// flag value 4 is rejected as a parameter.
TEST_F(Move, ReplacesOnlyWhenAskedAndNeverAFolderOrALockedFile) {
    const struct {
        const char* from;
        const char* to;
        DWORD flags;
        DWORD error;
    } refused[] = {
        {"C:\\Tools\\new.txt", "C:\\Tools\\old.txt", 0, ERROR_ALREADY_EXISTS},
        {"C:\\Tools\\new.txt", "C:\\Tools\\ro.txt", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\Tools\\new.txt", "C:\\Tools\\dir", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\Tools\\none.txt", "C:\\Tools\\old.txt", MOVEFILE_REPLACE_EXISTING, ERROR_FILE_NOT_FOUND},
        {"C:\\Tools\\new.txt", "C:\\No\\Such\\x.txt", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND},
        {"C:\\Tools\\new.txt", "C:\\Tools\\old.txt", 4 /* MOVEFILE_DELAY_UNTIL_REBOOT */, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(MoveFileExA(c.from, c.to, c.flags)) << c.from << " -> " << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.from << " -> " << c.to;
    }
    // After all six refusals the source and the plain target keep their first text, so no refused
    // call moved or truncated anything.
    EXPECT_EQ(text("Tools/new.txt"), "new");
    EXPECT_EQ(text("Tools/old.txt"), "old");

    // Open without leave to delete, the file keeps its name.
    const winplat::unique_hfile open(
        CreateFileA("C:\\Tools\\old.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle was opened with share mode 0, so renaming old.txt is a sharing violation and
    // replacing it with new.txt is access denied; unique_hfile closes the handle at scope end.
    ASSERT_TRUE(open);
    EXPECT_FALSE(MoveFileExA("C:\\Tools\\old.txt", "C:\\Tools\\other.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExA("C:\\Tools\\new.txt", "C:\\Tools\\old.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Move, ALinkAtTheNewNameIsReplacedItselfAndTheFileKeepsItsAttributes) {
    const DWORD attributes = GetFileAttributesA("C:\\Tools\\new.txt");
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    // Replacing link.txt takes the host symlink itself: afterwards it is a regular file holding
    // "new", theirs.txt behind the link still reads "theirs", and the hidden attribute read before
    // the move travels with the file.
    ASSERT_TRUE(MoveFileExA("C:\\Tools\\new.txt", "C:\\Tools\\link.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    // The move event carries the source under "path" and the new name under "to".
    EXPECT_EQ(simpc::events("file").back(), (nlohmann::json{{"ev", "file"}, {"op", "move"}, {"path", "C:\\Tools\\new.txt"},
                                                            {"ok", true}, {"to", "C:\\Tools\\link.txt"}}));
    EXPECT_FALSE(fs::is_symlink(root_ / "C" / "Tools" / "link.txt"));
    EXPECT_EQ(text("Tools/link.txt"), "new");
    EXPECT_EQ(text("Data/theirs.txt"), "theirs");
    EXPECT_EQ(GetFileAttributesA("C:\\Tools\\link.txt"), attributes);
    EXPECT_EQ(GetFileAttributesA("C:\\Tools\\new.txt"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
