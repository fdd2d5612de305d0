#include "simpc/objects.h"

#include <map>
#include <stdexcept>

#include "processes_internal.h"
#include "simpc/clock.h"
#include "simpc/processes.h"
#include "simpc/transcript.h"

namespace simpc {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kAccessViolation = 0xC0000005;  // the exit code of a crashed process

struct Mutex {
    std::string name;
    Dacl dacl;
    uint32_t owner = 0;          // pid; 0: free
    uint32_t count = 0;          // the owner's recursive waits
    bool abandoned = false;      // its owner ended without releasing it
    std::optional<uint64_t> releaseAt;  // a listed owner's time to let go; unset: when it ends
    bool crashes = false;               // it ends at that time instead
    uint32_t handles = 0;
};

struct Objects {
    std::map<uint32_t, Mutex> mutexes;
    uint32_t lastId = 0;

    uint32_t add(Mutex mutex) {
        mutexes.emplace(++lastId, std::move(mutex));
        return lastId;
    }
};

std::optional<Objects>& objects_slot() {
    static std::optional<Objects> slot;
    return slot;
}

Objects initial_objects() {
    Objects objects;
    for (const ProcessDesc& desc : proc::setup().processes) {
        if (!desc.holds) continue;
        Mutex mutex;
        mutex.name = desc.holds->name;
        mutex.dacl = read_sddl(desc.holds->sddl).value_or(Dacl{});
        mutex.owner = desc.pid;
        mutex.count = 1;
        mutex.releaseAt = desc.holds->releaseAtMs;
        mutex.crashes = desc.holds->crashes;
        objects.add(std::move(mutex));
    }
    return objects;
}

Objects& objects() {
    auto& slot = objects_slot();
    if (!slot) slot.emplace(initial_objects());
    return *slot;
}

void record_object(const std::string& op, const Mutex& mutex, nlohmann::json fields) {
    fields["ev"] = "object";
    fields["op"] = op;
    fields["name"] = mutex.name;
    record(std::move(fields));
}

// Another process that owns it lets go when its time has come, or abandons it when it has ended.
void settle(Mutex& mutex) {
    if (mutex.owner == 0 || mutex.owner == self_pid()) return;
    proc::ProcState* holder = proc::state_of(mutex.owner);
    const bool due = mutex.releaseAt && now_ms() >= *mutex.releaseAt;
    if (due && mutex.crashes && holder && holder->info.running) proc::mark_exited(*holder, kAccessViolation);
    const bool ended = !holder || !holder->info.running;
    if (!ended && !due) return;
    record_object("release", mutex, {{"pid", mutex.owner}, {"abandoned", ended}, {"ms", now_ms()}});
    mutex.abandoned = ended;
    mutex.owner = 0;
    mutex.count = 0;
    mutex.releaseAt.reset();
}

// A listed holder's handle goes with its hold: one let go of that no one else has open is gone.
Mutex* by_name(const std::string& name) {
    if (name.empty()) return nullptr;
    auto& mutexes = objects().mutexes;
    for (auto it = mutexes.begin(); it != mutexes.end(); ++it) {
        if (it->second.name != name) continue;
        settle(it->second);
        if (it->second.handles == 0 && it->second.owner == 0) {
            mutexes.erase(it);
            return nullptr;
        }
        return &it->second;
    }
    return nullptr;
}

uint32_t id_of(const Mutex& mutex) {
    for (const auto& [id, m] : objects().mutexes) {
        if (&m == &mutex) return id;
    }
    return 0;
}

Opened open_existing(Mutex& mutex) {
    if (!admits_program(mutex.dacl)) return {0, kErrorAccessDenied, true};
    ++mutex.handles;
    return {id_of(mutex), 0, true};
}

void record_opened(const std::string& op, const std::string& name, const Opened& opened, nlohmann::json fields) {
    fields["ev"] = "object";
    fields["op"] = op;
    fields["name"] = name;
    fields["ok"] = opened.id != 0;
    if (opened.id == 0) fields["error"] = opened.error;
    record(std::move(fields));
}

nlohmann::json dacl_json(const Dacl& dacl) {
    if (!dacl) return nullptr;
    nlohmann::json entries = nlohmann::json::array();
    for (const Ace& ace : *dacl) entries.push_back((ace.allow ? "allow " : "deny ") + ace.trustee);
    return entries;
}

Waited take(Mutex& mutex, uint64_t waitedMs) {
    const Waited result = mutex.abandoned ? Waited::abandoned : Waited::owned;
    mutex.abandoned = false;
    mutex.owner = self_pid();
    ++mutex.count;
    record_object("wait", mutex, {{"result", result == Waited::owned ? "owned" : "abandoned"}, {"ms", waitedMs}});
    return result;
}

}  // namespace

Opened create_mutex(const std::string& name, const Dacl& dacl, bool initialOwner) {
    Opened opened;
    if (Mutex* existing = by_name(name)) {
        opened = open_existing(*existing);
    } else {
        Mutex mutex;
        mutex.name = name;
        mutex.dacl = dacl;
        mutex.handles = 1;
        if (initialOwner) {
            mutex.owner = self_pid();
            mutex.count = 1;
        }
        opened.id = objects().add(std::move(mutex));
    }
    if (!name.empty()) {
        record_opened("create", name, opened, {{"existed", opened.existed}, {"dacl", dacl_json(dacl)}});
    }
    return opened;
}

Opened open_mutex(const std::string& name) {
    Mutex* existing = by_name(name);
    Opened opened{0, kErrorFileNotFound, false};
    if (existing) opened = open_existing(*existing);
    record_opened("open", name, opened, nlohmann::json::object());
    return opened;
}

Waited wait_mutex(uint32_t id, std::optional<uint32_t> timeoutMs) {
    Mutex& mutex = objects().mutexes.at(id);
    settle(mutex);
    if (mutex.owner == 0 || mutex.owner == self_pid()) return take(mutex, 0);
    const uint64_t start = now_ms();
    if (mutex.releaseAt && (!timeoutMs || start + *timeoutMs >= *mutex.releaseAt)) {
        busy_ms(static_cast<uint32_t>(*mutex.releaseAt - start));
        settle(mutex);
        return take(mutex, now_ms() - start);
    }
    if (!timeoutMs) {
        throw std::logic_error("the program waits without limit for the mutex \"" + mutex.name + "\", which process " +
                               std::to_string(mutex.owner) + " holds until it ends");
    }
    busy_ms(*timeoutMs);
    record_object("wait", mutex, {{"result", "timeout"}, {"ms", *timeoutMs}});
    return Waited::timeout;
}

bool release_mutex(uint32_t id) {
    Mutex& mutex = objects().mutexes.at(id);
    if (mutex.owner != self_pid()) return false;
    if (--mutex.count == 0) {
        mutex.owner = 0;
        record_object("release", mutex, {{"pid", self_pid()}, {"abandoned", false}, {"ms", now_ms()}});
    }
    return true;
}

void close_object(uint32_t id) {
    auto& slot = objects_slot();
    if (!slot) return;
    const auto found = slot->mutexes.find(id);
    if (found == slot->mutexes.end()) return;
    Mutex& mutex = found->second;
    if (mutex.handles > 0) --mutex.handles;
    if (mutex.handles == 0 && mutex.owner == 0) slot->mutexes.erase(found);
}

void reset_objects() {
    objects_slot().reset();
}

}  // namespace simpc
