// The failures of the host layer's dispatch table, and the fault plan's answer for each call.
#include <map>
#include <type_traits>

#include "simpc/calls.h"
#include "winplat.h"

namespace hostwin {
namespace {

template <typename T>
intptr_t as_result(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<intptr_t>(value);
    } else {
        return static_cast<intptr_t>(value);
    }
}

struct Row {
    bool canFail;
    CallFailure failure;
};

// The result is the error code: the last error is left alone.
struct KeepLastError {};
constexpr KeepLastError KEEP;

// The failure hands back the function's first argument (LocalFree's handle).
struct FirstArgument {};
constexpr FirstArgument FIRST_ARGUMENT;

template <typename T>
CallFailure failure_of(T result) {
    return {as_result(result), false, 0, false};
}
CallFailure failure_of(FirstArgument) {
    return {0, false, 0, true};
}

CallFailure failure(CallFailure fails, long lastError) {
    fails.setsLastError = true;
    fails.lastError = static_cast<DWORD>(lastError);
    return fails;
}
CallFailure failure(CallFailure fails, KeepLastError) {
    return fails;
}

const std::map<std::string_view, Row, std::less<>>& rows() {
#define HOSTWIN_ROW(name, result, lastError) {#name, Row{true, failure(failure_of(result), lastError)}},
#define HOSTWIN_COUNTED_ROW(name) {#name, Row{false, {}}},
    // Never destroyed: a program's static objects may still call the platform as the process ends.
    static const auto& table = *new std::map<std::string_view, Row, std::less<>>{
        HOSTWIN_CALLS(HOSTWIN_ROW, HOSTWIN_COUNTED_ROW)};
#undef HOSTWIN_ROW
#undef HOSTWIN_COUNTED_ROW
    return table;
}

}  // namespace

void register_calls() {
    static const bool registered = [] {
        for (const auto& [name, row] : rows()) simpc::add_known_call(name, row.canFail);
        return true;
    }();
    (void)registered;
}

const CallFailure* injected_failure(std::string_view name) {
    register_calls();
    if (!simpc::call_fails(name)) return nullptr;
    const CallFailure& failure = rows().find(name)->second.failure;
    if (failure.setsLastError) SetLastError(failure.lastError);
    return &failure;
}

}  // namespace hostwin
