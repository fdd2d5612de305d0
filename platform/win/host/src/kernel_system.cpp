// Errors, debugger output, the clock and the restart registration.
#include <ctime>

#include "kernel_internal.h"
#include "hostwin/testing.h"
#include "resets.h"
#include "simpc/clock.h"
#include "simpc/text.h"
#include "simpc/transcript.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// The simulated machine was started a minute before the program.
constexpr uint64_t kUptimeAtStartMs = 60000;

std::optional<hostwin::testing::RestartRegistration>& registration() {
    static std::optional<hostwin::testing::RestartRegistration> registered;
    return registered;
}

}  // namespace

namespace hostwin {

std::optional<testing::RestartRegistration> testing::restart_registration() {
    return registration();
}

void forget_restart_registration() {
    registration().reset();
}

}  // namespace hostwin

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

// The simulated machine's calendar starts at a fixed moment, so that a run's times repeat.
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime == nullptr) return;
    constexpr time_t kBootSeconds = 1767225600;  // 2026-01-01 00:00:00 UTC
    const uint64_t ms = kUptimeAtStartMs + simpc::now_ms();
    const time_t seconds = kBootSeconds + static_cast<time_t>(ms / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    *lpSystemTime = SYSTEMTIME{static_cast<WORD>(utc.tm_year + 1900), static_cast<WORD>(utc.tm_mon + 1),
                               static_cast<WORD>(utc.tm_wday),        static_cast<WORD>(utc.tm_mday),
                               static_cast<WORD>(utc.tm_hour),        static_cast<WORD>(utc.tm_min),
                               static_cast<WORD>(utc.tm_sec),         static_cast<WORD>(ms % 1000)};
}

// Kept for the tests only: the machine would act on it when the program ends unexpectedly, which
// the simulated PC never lets happen.
HRESULT WINAPI RegisterApplicationRestart(PCWSTR pwzCommandline, DWORD dwFlags) {
    registration() = hostwin::testing::RestartRegistration{
        pwzCommandline == nullptr ? std::string() : simpc::utf8_from_utf16(pwzCommandline), dwFlags};
    return S_OK;
}
