// One move-only owner template for handles and host resources alike: the close function is part
// of the type, so a handle can never be closed with the wrong one. Needs no system header.
#pragma once

#include <cstdint>
#include <utility>

namespace winplat {

// How a kind of handle says "none".
struct NullIsInvalid {
    template <typename Handle>
    static Handle value() noexcept { return Handle{}; }
};
struct MinusOneIsInvalid {  // INVALID_HANDLE_VALUE
    template <typename Handle>
    static Handle value() noexcept { return reinterpret_cast<Handle>(static_cast<intptr_t>(-1)); }
};
// A file handle: CreateFile fails with INVALID_HANDLE_VALUE, but NULL names no file either, and
// closing it would only fail.
struct NullOrMinusOneIsInvalid : MinusOneIsInvalid {
    template <typename Handle>
    static bool is_none(Handle handle) noexcept { return handle == Handle{} || handle == value<Handle>(); }
};
// A plain value such as -1 for a file descriptor.
template <auto Value>
struct ValueIsInvalid {
    template <typename Handle>
    static Handle value() noexcept { return Handle(Value); }
};

template <typename Handle, auto Close, typename Invalid = NullIsInvalid>
class unique_any {
public:
    unique_any() noexcept = default;
    explicit unique_any(Handle handle) noexcept : m_handle(handle) {}
    ~unique_any() { reset(); }

    unique_any(unique_any&& other) noexcept : m_handle(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;

    static Handle invalid() noexcept { return Invalid::template value<Handle>(); }
    // Whether `handle` means none: invalid(), or any other value the kind takes for none.
    static bool is_none(Handle handle) noexcept {
        if constexpr (requires { Invalid::template is_none<Handle>(handle); }) {
            return Invalid::template is_none<Handle>(handle);
        } else {
            return handle == invalid();
        }
    }

    Handle get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return !is_none(m_handle); }

    // Closes the handle held, if any, and takes `handle`.
    void reset(Handle handle = invalid()) noexcept {
        const Handle old = std::exchange(m_handle, handle);
        if (!is_none(old)) Close(old);
    }
    // Hands the handle over; the wrapper no longer closes it.
    Handle release() noexcept { return std::exchange(m_handle, invalid()); }
    // For an out-parameter: closes what is held and lets the call store a new handle.
    Handle* put() noexcept {
        reset();
        return &m_handle;
    }

private:
    Handle m_handle = invalid();
};

}  // namespace winplat
