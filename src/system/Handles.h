// Small owners for Win32 handles: each handle has exactly one owner and is
// closed once, when the owner goes out of scope.
#pragma once

#include <windows.h>

#include <utility>

namespace oldscan {

// Owner of a handle-like value whose "empty" values and close function are
// given by the traits.
template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept : m_value(Traits::Empty()) {}
    explicit UniqueResource(Type value) noexcept : m_value(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : m_value(other.Release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~UniqueResource() { Reset(); }

    Type Get() const noexcept { return m_value; }
    bool IsValid() const noexcept { return Traits::IsValid(m_value); }
    explicit operator bool() const noexcept { return IsValid(); }

    // For out-parameters of the API that fills the handle.
    Type* Put() noexcept
    {
        Reset();
        return &m_value;
    }

    Type Release() noexcept { return std::exchange(m_value, Traits::Empty()); }

    void Reset(Type value = Traits::Empty()) noexcept
    {
        Type old = std::exchange(m_value, value);
        if (Traits::IsValid(old)) {
            Traits::Close(old);
        }
    }

private:
    Type m_value;
};

struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::CloseHandle(h); }
};

// The four predefined roots the run works under: the only roots the registry
// operations accept (system/Registry.h), and never closed.
inline bool IsPredefinedRegistryRoot(HKEY h)
{
    return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE || h == HKEY_USERS;
}

struct RegistryKeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr && !IsPredefinedRegistryRoot(h); }
    static void Close(Type h) { ::RegCloseKey(h); }
};

struct ModuleTraits {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::FreeLibrary(h); }
};

struct FindHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::FindClose(h); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueHKey = UniqueResource<RegistryKeyTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;
using UniqueFindHandle = UniqueResource<FindHandleTraits>;

// The two handles that CreateProcessW hands back.
struct UniqueProcessInformation {
    UniqueHandle process;
    UniqueHandle thread;
    DWORD processId = 0;

    UniqueProcessInformation() = default;
    explicit UniqueProcessInformation(const PROCESS_INFORMATION& pi)
        : process(pi.hProcess), thread(pi.hThread), processId(pi.dwProcessId)
    {
    }
};

}  // namespace oldscan
