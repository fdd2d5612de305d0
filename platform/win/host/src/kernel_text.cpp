// ANSI to wide conversion. The simulated PC's ANSI code page is Windows-1252 (the code page of a
// Western European installation): bytes below 0x80 and from 0xA0 are the same code point in
// UTF-16, 0x80-0x9F map through the table below; the five bytes that code page leaves unassigned
// map to the same code point, as the platform's own conversion does.
#include <array>

#include "kernel_internal.h"

namespace {

constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t from_1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : char16_t{byte};
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    using hostwin::fail;
    if (CodePage != CP_ACP || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 ||
        cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr)) {
        return fail(ERROR_INVALID_PARAMETER, 0);
    }
    // -1: the text up to and including its terminating null.
    const size_t count = cbMultiByte == -1 ? std::char_traits<char>::length(lpMultiByteStr) + 1
                                           : static_cast<size_t>(cbMultiByte);
    if (cchWideChar == 0) return static_cast<int>(count);
    if (count > static_cast<size_t>(cchWideChar)) return fail(ERROR_INSUFFICIENT_BUFFER, 0);
    for (size_t i = 0; i < count; ++i) {
        lpWideCharStr[i] = from_1252(static_cast<unsigned char>(lpMultiByteStr[i]));
    }
    return static_cast<int>(count);
}
