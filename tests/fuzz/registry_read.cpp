// A registry value of any type and bytes, read back into a caller's buffer of any size: the type
// and the size needed are reported either way, the bytes are copied whole into a buffer that holds
// them and never past its end, and a smaller buffer gets ERROR_MORE_DATA.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "winplat.h"

namespace {

const WCHAR kKey[] = u"SOFTWARE\\Fuzz";
const WCHAR kValue[] = u"Value";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    fuzz::Input input(data, size);
    const DWORD dwType = input.dword();
    const BYTE byShare = input.byte();
    const size_t bufferSize = byShare * input.rest().size() / 255;  // often the whole size, sometimes short
    const std::vector<BYTE> abData(input.rest().begin(), input.rest().end());

    winplat::unique_hkey key;
    fuzz::check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) ==
                    ERROR_SUCCESS,
                "the key cannot be created");
    fuzz::check(RegSetValueExW(key.get(), kValue, 0, dwType, abData.data(), static_cast<DWORD>(abData.size())) ==
                    ERROR_SUCCESS,
                "the value cannot be set");

    DWORD cbNeeded = 0;
    fuzz::check(RegQueryValueExW(key.get(), kValue, nullptr, nullptr, nullptr, &cbNeeded) == ERROR_SUCCESS &&
                    cbNeeded == abData.size(),
                "the size query does not give the value's size");

    const auto abBuffer = std::make_unique<BYTE[]>(bufferSize);  // never null, even when empty
    DWORD dwReadType = ~dwType;
    DWORD cbData = static_cast<DWORD>(bufferSize);
    const LSTATUS status = RegQueryValueExW(key.get(), kValue, nullptr, &dwReadType, abBuffer.get(), &cbData);
    fuzz::check(dwReadType == dwType, "the type read differs from the type set");
    fuzz::check(cbData == abData.size(), "the size reported differs from the size set");
    if (bufferSize < abData.size()) {
        fuzz::check(status == ERROR_MORE_DATA, "a short buffer is not reported");
    } else {
        fuzz::check(status == ERROR_SUCCESS, "a buffer that holds the value is refused");
        fuzz::check(std::equal(abData.begin(), abData.end(), abBuffer.get()), "the bytes read differ from the bytes set");
    }
    return 0;
}
