#include "resets.h"

#include "hostwin/testing.h"
#include "simpc/simpc.h"

namespace hostwin {

void register_resets() {
    register_calls();  // so that the fault plan knows the layer's calls at boot
    // In the order the layer was built up: handles may name modules and sets.
    static const bool registered = [] {
        simpc::on_reset(close_all_handles);
        simpc::on_reset(unload_all_modules);
        simpc::on_reset(close_all_device_info_sets);
        simpc::on_reset(forget_restart_request);
        simpc::on_reset(forget_restart_registration);
        simpc::on_reset(forget_new_folder);
        register_intruder();
        simpc::on_reset(free_all_local_memory);
        return true;
    }();
    (void)registered;
}

}  // namespace hostwin
