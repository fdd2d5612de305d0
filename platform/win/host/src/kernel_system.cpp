// Errors, debugger output, the clock and the restart registration.
#include "kernel_internal.h"
#include "simpc/clock.h"
#include "simpc/text.h"
#include "simpc/transcript.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// The simulated machine was started a minute before the program.
constexpr uint64_t kUptimeAtStartMs = 60000;

}  // namespace

DWORD WINAPI GetLastError(void) {
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    lastError = dwErrCode;
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString != nullptr) simpc::record({{"ev", "debug"}, {"text", simpc::text_from_ansi(lpOutputString)}});
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    simpc::sleep_ms(dwMilliseconds);
}

DWORD WINAPI GetTickCount(void) {
    return static_cast<DWORD>(kUptimeAtStartMs + simpc::now_ms());
}

HRESULT WINAPI RegisterApplicationRestart(PCWSTR, DWORD) {
    return S_OK;
}
