// The program's own resources, read from the compiled resource file (.res) that the build embeds
// in the program. The file is a sequence of entries, each a header (data size, header size, type,
// name, DWORD alignment, data version, memory flags, language, version, characteristics) and the
// data, DWORD-aligned. Types and names are an ordinal (0xFFFF and a WORD) or a UTF-16 text.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hostwin/testing.h"
#include "kernel_internal.h"
#include "simpc/simpc.h"

extern "C" {
// Defined by the program's embedded resources; absent (null) in a binary without any.
extern const unsigned char simpc_program_res[] __attribute__((weak));
extern const unsigned char simpc_program_res_end[] __attribute__((weak));
}

namespace {

using hostwin::fail;

struct ResourceId {
    WORD ordinal = 0;
    std::u16string text;  // empty for an ordinal
};

struct Resource {
    ResourceId type;
    ResourceId name;
    WORD language = 0;
    const unsigned char* data = nullptr;
    DWORD size = 0;
};

class ResFile {
public:
    ResFile(const unsigned char* begin, const unsigned char* end) : begin_(begin), end_(end) {}

    std::vector<Resource> entries() {
        std::vector<Resource> found;
        const unsigned char* at = begin_;
        while (end_ - at >= 32) {
            const DWORD dataSize = dword(at);
            const DWORD headerSize = dword(at + 4);
            if (headerSize < 32 || headerSize > static_cast<size_t>(end_ - at) ||
                dataSize > static_cast<size_t>(end_ - at) - headerSize) {
                break;  // a damaged file: what came before stays usable
            }
            const unsigned char* field = at + 8;
            const unsigned char* headerEnd = at + headerSize;
            Resource r;
            if (!read_id(field, headerEnd, r.type) || !read_id(field, headerEnd, r.name)) break;
            field = aligned(field);
            if (headerEnd - field < 16) break;
            r.language = word(field + 6);
            r.data = headerEnd;
            r.size = dataSize;
            // The file opens with an empty entry (type 0, no data) that only marks the format.
            if (!(r.type.text.empty() && r.type.ordinal == 0)) found.push_back(std::move(r));
            at = aligned(headerEnd + dataSize);
        }
        return found;
    }

private:
    static WORD word(const unsigned char* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
    static DWORD dword(const unsigned char* p) { return word(p) | static_cast<DWORD>(word(p + 2)) << 16; }

    const unsigned char* aligned(const unsigned char* p) const {
        const size_t offset = static_cast<size_t>(p - begin_);
        const size_t padded = (offset + 3) & ~size_t{3};
        return padded >= static_cast<size_t>(end_ - begin_) ? end_ : begin_ + padded;
    }

    static bool read_id(const unsigned char*& p, const unsigned char* end, ResourceId& id) {
        if (end - p < 2) return false;
        if (word(p) == 0xFFFF) {
            if (end - p < 4) return false;
            id.ordinal = word(p + 2);
            p += 4;
            return true;
        }
        for (; end - p >= 2; p += 2) {
            if (word(p) == 0) {
                p += 2;
                return true;
            }
            id.text.push_back(static_cast<char16_t>(word(p)));
        }
        return false;
    }

    const unsigned char* begin_;
    const unsigned char* end_;
};

struct Resources {
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    std::optional<std::vector<Resource>> list;
};

Resources& resources() {
    static Resources state{simpc_program_res, simpc_program_res_end, std::nullopt};
    return state;
}

const std::vector<Resource>& all_resources() {
    Resources& r = resources();
    if (!r.list) r.list = r.begin == nullptr ? std::vector<Resource>{} : ResFile(r.begin, r.end).entries();
    return *r.list;
}

// A type or name as the calls give it: an ordinal (MAKEINTRESOURCE or "#131") or a text.
struct Wanted {
    explicit Wanted(LPCSTR id) {
        if (IS_INTRESOURCE(id)) {
            ordinal = LOWORD(id);
        } else if (id[0] == '#') {
            ordinal = static_cast<WORD>(std::strtoul(id + 1, nullptr, 10));
        } else {
            text = id;
        }
    }
    explicit Wanted(const std::string& id) : Wanted(id.c_str()) {}

    // Texts compare without regard to case, as the platform's resource look-up does.
    bool matches(const ResourceId& id) const {
        if (ordinal) return id.text.empty() && id.ordinal == *ordinal;
        if (id.text.size() != text.size()) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (upper(id.text[i]) != upper(static_cast<unsigned char>(text[i]))) return false;
        }
        return true;
    }

    static char32_t upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

    std::optional<WORD> ordinal;
    std::string text;
};

bool hidden(const Resource& r) {
    for (const auto& h : simpc::machine().hiddenResources) {
        if (Wanted(h.type).matches(r.type) && Wanted(h.name).matches(r.name)) return true;
    }
    return false;
}

const Resource* resource_of(HRSRC handle) {
    const auto& list = all_resources();
    for (const Resource& r : list) {
        if (reinterpret_cast<HRSRC>(const_cast<Resource*>(&r)) == handle) return &r;
    }
    return nullptr;
}

bool own_module(HMODULE module) {
    return module == nullptr || module == hostwin::program_module();
}

HRSRC find(HMODULE module, LPCSTR type, LPCSTR name, std::optional<WORD> language) {
    if (!own_module(module)) return fail(ERROR_RESOURCE_DATA_NOT_FOUND, HRSRC{});
    const Wanted wantedType(type);
    const Wanted wantedName(name);
    bool typeSeen = false;
    bool nameSeen = false;
    const Resource* neutral = nullptr;
    for (const Resource& r : all_resources()) {
        if (hidden(r) || !wantedType.matches(r.type)) continue;
        typeSeen = true;
        if (!wantedName.matches(r.name)) continue;
        nameSeen = true;
        if (!language || r.language == *language) return reinterpret_cast<HRSRC>(const_cast<Resource*>(&r));
        if (r.language == 0 && neutral == nullptr) neutral = &r;
    }
    if (neutral != nullptr) return reinterpret_cast<HRSRC>(const_cast<Resource*>(neutral));
    return fail(!typeSeen   ? ERROR_RESOURCE_TYPE_NOT_FOUND
                : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                            : ERROR_RESOURCE_LANG_NOT_FOUND,
                HRSRC{});
}

}  // namespace

namespace hostwin::testing {

void use_program_resources(const void* res, size_t size) {
    const auto* begin = static_cast<const unsigned char*>(res);
    resources() = res == nullptr ? Resources{simpc_program_res, simpc_program_res_end, std::nullopt}
                                 : Resources{begin, begin + size, std::nullopt};
}

}  // namespace hostwin::testing

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return find(hModule, lpType, lpName, std::nullopt);
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
    return find(hModule, lpType, lpName, wLanguage);
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* r = own_module(hModule) ? resource_of(hResInfo) : nullptr;
    if (r == nullptr) return fail(ERROR_RESOURCE_DATA_NOT_FOUND, HGLOBAL{});
    return const_cast<unsigned char*>(r->data);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* r = own_module(hModule) ? resource_of(hResInfo) : nullptr;
    return r == nullptr ? fail(ERROR_RESOURCE_DATA_NOT_FOUND, DWORD{0}) : r->size;
}

BOOL WINAPI FreeResource(HGLOBAL) {
    return FALSE;  // resources stay loaded with their module
}
