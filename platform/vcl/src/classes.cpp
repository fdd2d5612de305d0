#include "vcl/classes.h"

#include <string>

namespace {

// A resource name or type as its report shows it: the text, or "#" and the number.
std::string resource_id(const char* id) {
    return IS_INTRESOURCE(id) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(id)) : "\"" + std::string(id) + "\"";
}

}  // namespace

TResourceStream::TResourceStream(HINSTANCE instance, const char* resName, const char* resType) {
    HRSRC resource = FindResourceA(instance, resName, resType);
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    memory_ = loaded ? LockResource(loaded) : nullptr;
    if (!memory_) {
        throw EResNotFound("Resource " + resource_id(resName) + " of type " + resource_id(resType) + " not found");
    }
    size_ = SizeofResource(instance, resource);
}

void TResourceStream::SaveToFile(const char* fileName) const {
    const winplat::unique_hfile file(CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        throw EFCreateError("Cannot create file \"" + std::string(fileName) + "\" (error " +
                            std::to_string(GetLastError()) + ")");
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), memory_, size_, &written, nullptr) || written != size_) {
        throw EWriteError("Stream write error on \"" + std::string(fileName) + "\" (error " +
                          std::to_string(GetLastError()) + ")");
    }
}
