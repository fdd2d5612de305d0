// How a program's calls reach the host layer: each platform function is called through a dispatch
// that counts it and fails it where the simulated PC's fault plan (SIMPC_FAULTS) says so, giving
// the failure of the table below and changing nothing. Program code names the functions as usual;
// the names below map them to their dispatch, the way the platform's headers map a name to its
// A or W form. The host layer itself (built with HOSTWIN_IMPLEMENTATION) calls the functions
// directly, so that what it does inside a call is not counted as the program's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "hostwin/advapi.h"
#include "hostwin/commctrl.h"
#include "hostwin/kernel.h"
#include "hostwin/msgbox.h"
#include "hostwin/process.h"
#include "hostwin/psapi.h"
#include "hostwin/setupapi.h"
#include "hostwin/shell.h"
#include "hostwin/types.h"
#include "hostwin/user.h"

#define HOSTWIN_CALLS(CALL, COUNTED) \
    CALL(AdjustTokenPrivileges,             FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(BeginPaint,                        NULL,                    ERROR_INVALID_WINDOW_HANDLE) \
    CALL(CM_Disable_DevNode,                CR_FAILURE,              KEEP) \
    CALL(CM_Enable_DevNode,                 CR_FAILURE,              KEEP) \
    CALL(CM_Get_DevNode_Status,             CR_FAILURE,              KEEP) \
    CALL(CM_Get_Device_IDA,                 CR_FAILURE,              KEEP) \
    CALL(CM_Get_Parent,                     CR_FAILURE,              KEEP) \
    CALL(CM_Locate_DevNodeA,                CR_NO_SUCH_DEVNODE,      KEEP) \
    CALL(CM_Reenumerate_DevNode,            CR_FAILURE,              KEEP) \
    CALL(CloseHandle,                       FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(ConvertStringSecurityDescriptorToSecurityDescriptorA, FALSE,                   ERROR_NOT_ENOUGH_MEMORY) \
    CALL(CreateDialogParamA,                NULL,                    ERROR_NOT_ENOUGH_MEMORY) \
    CALL(CreateDirectoryA,                  FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(CreateEventA,                      NULL,                    ERROR_NOT_ENOUGH_MEMORY) \
    CALL(CreateFileA,                       INVALID_HANDLE_VALUE,    ERROR_ACCESS_DENIED) \
    CALL(CreateMutexA,                      NULL,                    ERROR_ACCESS_DENIED) \
    CALL(CreateProcessA,                    FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(CreateThread,                      NULL,                    ERROR_NOT_ENOUGH_MEMORY) \
    CALL(CreateWindowExA,                   NULL,                    ERROR_NOT_ENOUGH_MEMORY) \
    CALL(DeleteFileA,                       FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(DestroyWindow,                     FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(DrawIcon,                          FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(EndDialog,                         FALSE,                   ERROR_INVALID_WINDOW_HANDLE) \
    CALL(EnumProcessModules,                FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(EnumProcesses,                     FALSE,                   ERROR_NOT_ENOUGH_MEMORY) \
    CALL(FindResourceA,                     NULL,                    ERROR_RESOURCE_NAME_NOT_FOUND) \
    CALL(FindResourceExA,                   NULL,                    ERROR_RESOURCE_NAME_NOT_FOUND) \
    CALL(FreeLibrary,                       FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(GetClientRect,                     FALSE,                   ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetCurrentDirectoryA,              0,                       ERROR_ACCESS_DENIED) \
    CALL(GetDlgCtrlID,                      0,                       ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetDlgItem,                        NULL,                    ERROR_CONTROL_ID_NOT_FOUND) \
    CALL(GetExitCodeProcess,                FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(GetFileAttributesA,                INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED) \
    CALL(GetFileSize,                       INVALID_FILE_SIZE,       ERROR_INVALID_HANDLE) \
    CALL(GetFileSizeEx,                     FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(GetMessageA,                       -1,                      ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetModuleBaseNameA,                0,                       ERROR_ACCESS_DENIED) \
    CALL(GetModuleFileNameA,                0,                       ERROR_MOD_NOT_FOUND) \
    CALL(GetModuleHandleA,                  NULL,                    ERROR_MOD_NOT_FOUND) \
    CALL(GetNamedSecurityInfoA,             ERROR_ACCESS_DENIED,     KEEP) \
    CALL(GetNextDlgTabItem,                 NULL,                    ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetParent,                         NULL,                    ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetProcAddress,                    NULL,                    ERROR_PROC_NOT_FOUND) \
    CALL(GetSystemDirectoryA,               0,                       ERROR_ACCESS_DENIED) \
    CALL(GetSystemFirmwareTable,            0,                       ERROR_ACCESS_DENIED) \
    CALL(GetSystemMetrics,                  0,                       KEEP) \
    CALL(GetTempPathA,                      0,                       ERROR_PATH_NOT_FOUND) \
    CALL(GetWindowLongPtrA,                 0,                       ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetWindowTextA,                    0,                       ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetWindowTextLengthA,              0,                       ERROR_INVALID_WINDOW_HANDLE) \
    CALL(GetWindowsDirectoryA,              0,                       ERROR_ACCESS_DENIED) \
    CALL(InitCommonControlsEx,              FALSE,                   KEEP) \
    CALL(InitiateShutdownA,                 ERROR_ACCESS_DENIED,     KEEP) \
    CALL(InvalidateRect,                    FALSE,                   ERROR_INVALID_WINDOW_HANDLE) \
    CALL(IsWellKnownSid,                    FALSE,                   KEEP) \
    CALL(LoadIconA,                         NULL,                    ERROR_RESOURCE_NAME_NOT_FOUND) \
    CALL(LoadLibraryA,                      NULL,                    ERROR_MOD_NOT_FOUND) \
    CALL(LoadResource,                      NULL,                    ERROR_RESOURCE_DATA_NOT_FOUND) \
    CALL(LocalFree,                         FIRST_ARGUMENT,          ERROR_INVALID_HANDLE) \
    CALL(LockResource,                      NULL,                    ERROR_INVALID_HANDLE) \
    CALL(LookupPrivilegeValueA,             FALSE,                   ERROR_NO_SUCH_PRIVILEGE) \
    CALL(MessageBoxA,                       0,                       ERROR_NOT_ENOUGH_MEMORY) \
    CALL(MoveFileA,                         FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(MoveFileExA,                       FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(MultiByteToWideChar,               0,                       ERROR_NO_UNICODE_TRANSLATION) \
    CALL(OpenMutexA,                        NULL,                    ERROR_ACCESS_DENIED) \
    CALL(OpenProcess,                       NULL,                    ERROR_ACCESS_DENIED) \
    CALL(OpenProcessToken,                  FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(PostMessageA,                      FALSE,                   ERROR_INVALID_WINDOW_HANDLE) \
    CALL(PostThreadMessageA,                FALSE,                   ERROR_INVALID_THREAD_ID) \
    CALL(ReadFile,                          FALSE,                   ERROR_READ_FAULT) \
    CALL(RegCloseKey,                       ERROR_INVALID_HANDLE,    KEEP) \
    CALL(RegCreateKeyExW,                   ERROR_ACCESS_DENIED,     KEEP) \
    CALL(RegDeleteValueW,                   ERROR_ACCESS_DENIED,     KEEP) \
    CALL(RegEnumValueW,                     ERROR_ACCESS_DENIED,     KEEP) \
    CALL(RegFlushKey,                       ERROR_ACCESS_DENIED,     KEEP) \
    CALL(RegOpenKeyExW,                     ERROR_ACCESS_DENIED,     KEEP) \
    CALL(RegQueryValueExW,                  ERROR_ACCESS_DENIED,     KEEP) \
    CALL(RegSetValueExW,                    ERROR_ACCESS_DENIED,     KEEP) \
    CALL(RegisterApplicationRestart,        E_FAIL,                  KEEP) \
    CALL(ReleaseMutex,                      FALSE,                   ERROR_NOT_OWNER) \
    CALL(RemoveDirectoryA,                  FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(SetCurrentDirectoryA,              FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(SetEvent,                          FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(SetFileAttributesA,                FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(SetFocus,                          NULL,                    ERROR_INVALID_WINDOW_HANDLE) \
    CALL(SetWindowLongPtrA,                 0,                       ERROR_INVALID_WINDOW_HANDLE) \
    CALL(SetWindowTextA,                    FALSE,                   ERROR_INVALID_WINDOW_HANDLE) \
    CALL(SetupDiDestroyDeviceInfoList,      FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(SetupDiEnumDeviceInfo,             FALSE,                   ERROR_NO_MORE_ITEMS) \
    CALL(SetupDiGetClassDevsA,              INVALID_HANDLE_VALUE,    ERROR_ACCESS_DENIED) \
    CALL(SetupDiGetDeviceInfoListDetailA,   FALSE,                   ERROR_INVALID_HANDLE) \
    CALL(SetupDiGetDeviceInstanceIdA,       FALSE,                   ERROR_INVALID_PARAMETER) \
    CALL(SetupDiGetDeviceRegistryPropertyA, FALSE,                   ERROR_INVALID_DATA) \
    CALL(ShellExecuteA,                     SE_ERR_ACCESSDENIED,     ERROR_ACCESS_DENIED) \
    CALL(SizeofResource,                    0,                       ERROR_RESOURCE_DATA_NOT_FOUND) \
    CALL(TerminateProcess,                  FALSE,                   ERROR_ACCESS_DENIED) \
    CALL(UpdateWindow,                      FALSE,                   KEEP) \
    CALL(WaitForSingleObject,               WAIT_FAILED,             ERROR_INVALID_HANDLE) \
    CALL(WideCharToMultiByte,               0,                       ERROR_NO_UNICODE_TRANSLATION) \
    CALL(WriteFile,                         FALSE,                   ERROR_WRITE_FAULT) \
    COUNTED(CallWindowProcA) \
    COUNTED(DefWindowProcA) \
    COUNTED(DispatchMessageA) \
    COUNTED(EnableWindow) \
    COUNTED(EndPaint) \
    COUNTED(FreeResource) \
    COUNTED(GetCurrentProcess) \
    COUNTED(GetFocus) \
    COUNTED(GetKeyState) \
    COUNTED(GetLastError) \
    COUNTED(GetSystemTime) \
    COUNTED(GetTickCount) \
    COUNTED(IsDialogMessageA) \
    COUNTED(IsIconic) \
    COUNTED(IsWindow) \
    COUNTED(IsWindowEnabled) \
    COUNTED(IsWindowVisible) \
    COUNTED(OutputDebugStringA) \
    COUNTED(PeekMessageA) \
    COUNTED(PostQuitMessage) \
    COUNTED(SendMessageA) \
    COUNTED(SetLastError) \
    COUNTED(ShowWindow) \
    COUNTED(Sleep) \
    COUNTED(TranslateMessage)

namespace hostwin {

template <size_t N>
struct CallName {
    constexpr CallName(const char (&text)[N]) { std::copy_n(text, N, name); }  // NOLINT: implicit by design
    char name[N];
};

// The failure of an injected fault, as the table gives it.
struct CallFailure {
    intptr_t result;
    bool setsLastError;
    DWORD lastError;
    bool returnsFirstArgument;   // the function fails by handing back what it was given
};

// Counts the call; when the fault plan fails it, sets the last error the table gives (if any),
// records the fault and returns the failure, else null.
const CallFailure* injected_failure(std::string_view name);

// Makes the table's names known to the simulated PC's fault plan; once per process.
void register_calls();

template <typename R, typename First, typename... Rest>
R first_argument(First first, Rest...) {
    if constexpr (std::is_convertible_v<First, R>) {
        return first;
    } else {
        return R{};
    }
}

template <typename R>
R failure_result(intptr_t value) {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(value);
    } else {
        return static_cast<R>(value);
    }
}

template <auto Impl, CallName Name>
struct Dispatch;

template <typename R, typename... A, R (*Impl)(A...), CallName Name>
struct Dispatch<Impl, Name> {
    static R call(A... args) {
        if constexpr (std::is_void_v<R>) {
            injected_failure(Name.name);
        } else if (const CallFailure* failure = injected_failure(Name.name)) {
            if constexpr (sizeof...(A) > 0) {
                if (failure->returnsFirstArgument) return first_argument<R>(args...);
            }
            return failure_result<R>(failure->result);
        }
        return Impl(args...);
    }
};

}  // namespace hostwin

// hostwin_CreateFileA and so on: the dispatch of each function.
#define HOSTWIN_DISPATCH(name, ...) \
    inline constexpr auto& hostwin_##name = ::hostwin::Dispatch<&::name, #name>::call;
HOSTWIN_CALLS(HOSTWIN_DISPATCH, HOSTWIN_DISPATCH)
#undef HOSTWIN_DISPATCH

#ifndef HOSTWIN_IMPLEMENTATION
#define AdjustTokenPrivileges hostwin_AdjustTokenPrivileges
#define BeginPaint hostwin_BeginPaint
#define CM_Disable_DevNode hostwin_CM_Disable_DevNode
#define CM_Enable_DevNode hostwin_CM_Enable_DevNode
#define CM_Get_DevNode_Status hostwin_CM_Get_DevNode_Status
#define CM_Get_Device_IDA hostwin_CM_Get_Device_IDA
#define CM_Get_Parent hostwin_CM_Get_Parent
#define CM_Locate_DevNodeA hostwin_CM_Locate_DevNodeA
#define CM_Reenumerate_DevNode hostwin_CM_Reenumerate_DevNode
#define CallWindowProcA hostwin_CallWindowProcA
#define CloseHandle hostwin_CloseHandle
#define ConvertStringSecurityDescriptorToSecurityDescriptorA hostwin_ConvertStringSecurityDescriptorToSecurityDescriptorA
#define CreateDialogParamA hostwin_CreateDialogParamA
#define CreateDirectoryA hostwin_CreateDirectoryA
#define CreateEventA hostwin_CreateEventA
#define CreateFileA hostwin_CreateFileA
#define CreateMutexA hostwin_CreateMutexA
#define CreateProcessA hostwin_CreateProcessA
#define CreateThread hostwin_CreateThread
#define CreateWindowExA hostwin_CreateWindowExA
#define DefWindowProcA hostwin_DefWindowProcA
#define DeleteFileA hostwin_DeleteFileA
#define DestroyWindow hostwin_DestroyWindow
#define DispatchMessageA hostwin_DispatchMessageA
#define DrawIcon hostwin_DrawIcon
#define EnableWindow hostwin_EnableWindow
#define EndDialog hostwin_EndDialog
#define EndPaint hostwin_EndPaint
#define EnumProcessModules hostwin_EnumProcessModules
#define EnumProcesses hostwin_EnumProcesses
#define FindResourceA hostwin_FindResourceA
#define FindResourceExA hostwin_FindResourceExA
#define FreeLibrary hostwin_FreeLibrary
#define FreeResource hostwin_FreeResource
#define GetClientRect hostwin_GetClientRect
#define GetCurrentDirectoryA hostwin_GetCurrentDirectoryA
#define GetCurrentProcess hostwin_GetCurrentProcess
#define GetDlgCtrlID hostwin_GetDlgCtrlID
#define GetDlgItem hostwin_GetDlgItem
#define GetExitCodeProcess hostwin_GetExitCodeProcess
#define GetFileAttributesA hostwin_GetFileAttributesA
#define GetFileSize hostwin_GetFileSize
#define GetFileSizeEx hostwin_GetFileSizeEx
#define GetFocus hostwin_GetFocus
#define GetKeyState hostwin_GetKeyState
#define GetLastError hostwin_GetLastError
#define GetSystemTime hostwin_GetSystemTime
#define GetMessageA hostwin_GetMessageA
#define GetModuleBaseNameA hostwin_GetModuleBaseNameA
#define GetModuleFileNameA hostwin_GetModuleFileNameA
#define GetModuleHandleA hostwin_GetModuleHandleA
#define GetNamedSecurityInfoA hostwin_GetNamedSecurityInfoA
#define GetNextDlgTabItem hostwin_GetNextDlgTabItem
#define GetParent hostwin_GetParent
#define GetProcAddress hostwin_GetProcAddress
#define GetSystemDirectoryA hostwin_GetSystemDirectoryA
#define GetSystemFirmwareTable hostwin_GetSystemFirmwareTable
#define GetSystemMetrics hostwin_GetSystemMetrics
#define GetTempPathA hostwin_GetTempPathA
#define GetTickCount hostwin_GetTickCount
#define GetWindowLongPtrA hostwin_GetWindowLongPtrA
#define GetWindowTextA hostwin_GetWindowTextA
#define GetWindowTextLengthA hostwin_GetWindowTextLengthA
#define GetWindowsDirectoryA hostwin_GetWindowsDirectoryA
#define InitCommonControlsEx hostwin_InitCommonControlsEx
#define InitiateShutdownA hostwin_InitiateShutdownA
#define InvalidateRect hostwin_InvalidateRect
#define IsDialogMessageA hostwin_IsDialogMessageA
#define IsIconic hostwin_IsIconic
#define IsWellKnownSid hostwin_IsWellKnownSid
#define IsWindow hostwin_IsWindow
#define IsWindowEnabled hostwin_IsWindowEnabled
#define IsWindowVisible hostwin_IsWindowVisible
#define LoadIconA hostwin_LoadIconA
#define LoadLibraryA hostwin_LoadLibraryA
#define LoadResource hostwin_LoadResource
#define LocalFree hostwin_LocalFree
#define LockResource hostwin_LockResource
#define LookupPrivilegeValueA hostwin_LookupPrivilegeValueA
#define MessageBoxA hostwin_MessageBoxA
#define MoveFileA hostwin_MoveFileA
#define MoveFileExA hostwin_MoveFileExA
#define MultiByteToWideChar hostwin_MultiByteToWideChar
#define OpenMutexA hostwin_OpenMutexA
#define OpenProcess hostwin_OpenProcess
#define OpenProcessToken hostwin_OpenProcessToken
#define OutputDebugStringA hostwin_OutputDebugStringA
#define PeekMessageA hostwin_PeekMessageA
#define PostMessageA hostwin_PostMessageA
#define PostQuitMessage hostwin_PostQuitMessage
#define PostThreadMessageA hostwin_PostThreadMessageA
#define ReadFile hostwin_ReadFile
#define RegCloseKey hostwin_RegCloseKey
#define RegCreateKeyExW hostwin_RegCreateKeyExW
#define RegDeleteValueW hostwin_RegDeleteValueW
#define RegEnumValueW hostwin_RegEnumValueW
#define RegFlushKey hostwin_RegFlushKey
#define RegOpenKeyExW hostwin_RegOpenKeyExW
#define RegQueryValueExW hostwin_RegQueryValueExW
#define RegSetValueExW hostwin_RegSetValueExW
#define RegisterApplicationRestart hostwin_RegisterApplicationRestart
#define ReleaseMutex hostwin_ReleaseMutex
#define RemoveDirectoryA hostwin_RemoveDirectoryA
#define SendMessageA hostwin_SendMessageA
#define SetCurrentDirectoryA hostwin_SetCurrentDirectoryA
#define SetEvent hostwin_SetEvent
#define SetFileAttributesA hostwin_SetFileAttributesA
#define SetFocus hostwin_SetFocus
#define SetLastError hostwin_SetLastError
#define SetWindowLongPtrA hostwin_SetWindowLongPtrA
#define SetWindowTextA hostwin_SetWindowTextA
#define SetupDiDestroyDeviceInfoList hostwin_SetupDiDestroyDeviceInfoList
#define SetupDiEnumDeviceInfo hostwin_SetupDiEnumDeviceInfo
#define SetupDiGetClassDevsA hostwin_SetupDiGetClassDevsA
#define SetupDiGetDeviceInfoListDetailA hostwin_SetupDiGetDeviceInfoListDetailA
#define SetupDiGetDeviceInstanceIdA hostwin_SetupDiGetDeviceInstanceIdA
#define SetupDiGetDeviceRegistryPropertyA hostwin_SetupDiGetDeviceRegistryPropertyA
#define ShellExecuteA hostwin_ShellExecuteA
#define ShowWindow hostwin_ShowWindow
#define SizeofResource hostwin_SizeofResource
#define Sleep hostwin_Sleep
#define TerminateProcess hostwin_TerminateProcess
#define TranslateMessage hostwin_TranslateMessage
#define UpdateWindow hostwin_UpdateWindow
#define WaitForSingleObject hostwin_WaitForSingleObject
#define WideCharToMultiByte hostwin_WideCharToMultiByte
#define WriteFile hostwin_WriteFile

// Every function of the table is mapped to its dispatch, and nothing else is.
#define HOSTWIN_MAPPED(name, ...) static_assert(&name == &hostwin_##name, "not mapped to its dispatch");
HOSTWIN_CALLS(HOSTWIN_MAPPED, HOSTWIN_MAPPED)
#undef HOSTWIN_MAPPED
#endif
