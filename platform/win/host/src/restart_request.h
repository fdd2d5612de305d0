// The restart (or shutdown) the program asked the simulated PC for. It is only recorded: the
// machine would act on it after the program has ended.
#pragma once

#include <optional>
#include <string>

#include "winplat.h"

namespace hostwin {

struct RestartRequest {
    std::string message;
    DWORD timeout = 0;  // seconds
    DWORD flags = 0;    // SHUTDOWN_*
};

// The latest request of this boot, if any (advapi_token.cpp).
std::optional<RestartRequest> restart_request();

}  // namespace hostwin
