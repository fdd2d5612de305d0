// On Windows the library emulates the card of the machine description that SIMPC_MACHINE names
// (a Windows path; under Wine a host file is Z:\...), with the host's model. The flash is kept in
// the folder "card" beside the description, so a later run with it finds the firmware written.
// With SIMPC_TRANSCRIPT it records its calls there as the host's transcript does, so that a run
// under Wine can be compared with one on the simulated PC call by call.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <windows.h>

#include "card.h"
#include "simpc/card.h"
#include "simpc/machine.h"
#include "simpc/transcript.h"

namespace {

// A description that cannot be used leaves no card, as on a machine without one; the reason goes
// to the debugger, as the library has no console of its own.
bool make_card() {
    const char* description = std::getenv("SIMPC_MACHINE");
    if (!description) return false;
    try {
        const simpc::Machine machine = simpc::load_machine(description);
        if (const char* transcript = std::getenv("SIMPC_TRANSCRIPT")) simpc::start_transcript(transcript);
        simpc::start_card(machine.card, std::filesystem::absolute(description).parent_path() / "card");
        return true;
    } catch (const simpc::DescriptionError& e) {
        OutputDebugStringA(("nrviodll: " + std::string(e.what())).c_str());
        return false;
    }
}

}  // namespace

bool nrvio::card_ready() {
    static const bool ready = make_card();
    return ready;
}
