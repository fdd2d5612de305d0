// Image bytes to the result code of one controller's update: the header fields, the silicon fit,
// the version order and the CRC-32, read from the image file as the update reads it. The IO
// library is not bound, so a sound image ends at the write. velt's CRC-32 must also equal the
// simulated card's byte-wise one for every input.
#include <cstdint>
#include <fstream>

#include "fuzz/fuzz_support.h"
#include "simpc/card.h"
#include "simpc/disk.h"
#include "update/Crc32.h"
#include "update/FlashWriting.h"
#include "update/ImageChecks.h"
#include "update/UpdateRun.h"

namespace {

constexpr char kImagePath[] = "C:\\Tools\\fuzz.rom";
constexpr BYTE kRunningVersion[10] = {0x0F, 0x25, 0x07, 0x08, 0x20, 0x00};

// 0: the person kept the newer firmware, nothing was written.
bool documented(int32_t code) {
    for (int32_t known : {0, int32_t{update::kUpdatePass}, int32_t{update::kUpdateFail}, int32_t{update::kCannotOpen},
                          int32_t{update::kNoMemory}, int32_t{update::kCrcFail}}) {
        if (code == known) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    fuzz::check(update::dwCrc32(data, size) == simpc::bytes_crc32(data, size),
                "the sliced CRC-32 differs from the byte-wise one");

    std::ofstream(*simpc::host_path(kImagePath), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ControllerRecord record{};
    record.strChipRev = "A1";
    std::copy(std::begin(kRunningVersion), std::end(kRunningVersion), record.abFwVer);
    // Goes on when asked, so that the checks after the question run too.
    flash_writing::Mark mark("image_checks", "fuzz");
    update::vUpdate(CLoadDLL{}, record, kImagePath, mark,
                    [](const char*, UINT type) { return type == MB_YESNO ? IDYES : IDOK; });
    fuzz::check(documented(record.nResult), "a result code outside the documented set");
    fuzz::check(record.nResult != update::kUpdatePass, "an update passed without an IO library");
    return 0;
}
