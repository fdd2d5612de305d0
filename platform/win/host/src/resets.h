// The running state of the host layer that goes when the simulated PC shuts down; each is
// defined beside the state it clears, and joined to the shutdown by hostwin::register_resets.
#pragma once

namespace hostwin {

void close_all_handles();            // handles.cpp
void unload_all_modules();           // kernel_modules.cpp
void close_all_device_info_sets();   // setupapi.cpp
void forget_restart_request();       // advapi_token.cpp
void forget_restart_registration();  // kernel_system.cpp
void forget_new_folder();            // kernel_intruder.cpp

// Hands the simulated PC the actor of the description's intruder (kernel_intruder.cpp).
void register_intruder();
void free_all_local_memory();        // advapi_security.cpp

}  // namespace hostwin
