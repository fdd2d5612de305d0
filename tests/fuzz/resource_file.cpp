// A compiled resource file as the program's own resources, looked up by an ordinal type and name
// and by a named type: whatever is found lies wholly inside the file's bytes.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hostwin/testing.h"
#include "winplat.h"

namespace {

void check_found(HRSRC found, const std::vector<BYTE>& file) {
    if (found == nullptr) return;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    const DWORD dwSize = SizeofResource(nullptr, found);
    const BYTE* begin = file.data();
    const BYTE* end = begin + file.size();
    fuzz::check(data != nullptr && data >= begin && data <= end && dwSize <= static_cast<size_t>(end - data),
                "a resource lies outside the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    fuzz::Input input(data, size);
    const WORD wType = static_cast<WORD>(input.dword());
    const WORD wName = static_cast<WORD>(input.dword());
    const std::vector<BYTE> file(input.rest().begin(), input.rest().end());  // exactly its size on the heap
    hostwin::testing::use_program_resources(file.data(), file.size());
    check_found(FindResourceA(nullptr, MAKEINTRESOURCEA(wName), MAKEINTRESOURCEA(wType)), file);
    check_found(FindResourceA(nullptr, MAKEINTRESOURCEA(wName), "EXFLIE"), file);
    hostwin::testing::use_program_resources(nullptr, 0);
    return 0;
}
