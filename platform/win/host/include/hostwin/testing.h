// Test hooks of the host platform; program code never includes this.
#pragma once

#include <cstddef>

namespace hostwin {

// Joins the host layer's resets (open handles, loaded modules, device information sets) to the
// simulated PC's shutdown; once per process, later calls do nothing. The program entry does this;
// a test that boots the simulated PC itself must do it first.
void register_resets();

}  // namespace hostwin

namespace hostwin::testing {

// The program's resources are read from this compiled resource file (.res image) instead of the
// one embedded in the program; null puts the embedded one back. The bytes must outlive their use.
// (A resource is hidden from the program through the machine description: "hiddenResources".)
void use_program_resources(const void* res, size_t size);

}  // namespace hostwin::testing
