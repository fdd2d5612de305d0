// ANSI and wide text. The simulated PC's ANSI code page is Windows-1252 (the code page of a
// Western European installation): bytes below 0x80 and from 0xA0 are the same code point in
// UTF-16, 0x80-0x9F map through the table below; the five bytes that code page leaves unassigned
// map to the same code point, as the platform's own conversion does. Both directions read the one
// table.
#include <array>
#include <optional>

#include "kernel_internal.h"

namespace {

constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each unit maps back to one byte, or none.
constexpr bool one_byte_each() {
    for (size_t i = 0; i < kHigh1252.size(); ++i) {
        if (kHigh1252[i] < 0x80 || (kHigh1252[i] >= 0xA0 && kHigh1252[i] <= 0xFF)) return false;
        for (size_t j = 0; j < i; ++j) {
            if (kHigh1252[i] == kHigh1252[j]) return false;
        }
    }
    return true;
}
static_assert(one_byte_each());

char16_t from_1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : char16_t{byte};
}

std::optional<char> to_1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (size_t i = 0; i < kHigh1252.size(); ++i) {
        if (kHigh1252[i] == unit) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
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

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                               int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    using hostwin::fail;
    if (CodePage != CP_ACP || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
        return fail(ERROR_INVALID_PARAMETER, 0);
    }
    // -1: the text up to and including its terminating null.
    const size_t count = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                           : static_cast<size_t>(cchWideChar);
    // Every unit is one byte of this code page, so the size needed is the count.
    if (cbMultiByte > 0 && count > static_cast<size_t>(cbMultiByte)) return fail(ERROR_INSUFFICIENT_BUFFER, 0);
    const char fallback = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    bool usedDefault = false;
    for (size_t i = 0; i < count; ++i) {
        const std::optional<char> byte = to_1252(lpWideCharStr[i]);
        usedDefault = usedDefault || !byte;
        if (cbMultiByte > 0) lpMultiByteStr[i] = byte.value_or(fallback);
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    return static_cast<int>(count);
}
