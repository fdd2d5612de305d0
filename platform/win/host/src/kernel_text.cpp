// ANSI and wide text. The simulated PC's ANSI code page is Windows-1252 (the code page of a
// Western European installation): bytes below 0x80 and from 0xA0 are the same code point in
// UTF-16, 0x80-0x9F map through the simulated PC's one table; the five bytes that code page leaves
// unassigned map to the same code point, as the platform's own conversion does.
#include <optional>

#include "kernel_internal.h"
#include "simpc/text.h"

using simpc::ansi_byte_from_utf16;
using simpc::utf16_from_ansi_byte;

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
        lpWideCharStr[i] = utf16_from_ansi_byte(static_cast<unsigned char>(lpMultiByteStr[i]));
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
        const std::optional<char> byte = ansi_byte_from_utf16(lpWideCharStr[i]);
        usedDefault = usedDefault || !byte;
        if (cbMultiByte > 0) lpMultiByteStr[i] = byte.value_or(fallback);
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    return static_cast<int>(count);
}
