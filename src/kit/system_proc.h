// Functions of system DLLs that older Windows versions lack, looked up at run time.
#pragma once

#include <windows.h>

#include <cwchar>
#include <type_traits>

namespace kit {

// The export `name` of a loaded module (by handle or by name) as a pointer of type Fn, or null when the module or the
// export is missing.
// FARPROC stands for any export, so one cast is unavoidable; it goes through void (*)(void), the function type
// that converts to and from every other one without a warning, and never through an object pointer.
template <class Fn>
Fn ModuleProc(HMODULE module, const char* name) {
  static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>, "a function pointer type");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
template <class Fn>
Fn ModuleProc(const wchar_t* module, const char* name) {
  return ModuleProc<Fn>(GetModuleHandleW(module), name);
}

// A DLL of the system folder, loaded from there by its full path (never from the folder the program was started
// from) and kept until the process ends; null when it cannot be loaded. For libraries the program needs only now and
// then, so that a run that never needs them does not load them at all.
inline HMODULE LoadSystemLibrary(const wchar_t* fileName) {
  wchar_t path[MAX_PATH];
  const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
  if (folder == 0 || folder >= MAX_PATH || folder + 1 + std::wcslen(fileName) >= MAX_PATH) return nullptr;
  path[folder] = L'\\';
  std::wcscpy(path + folder + 1, fileName);
  return LoadLibraryW(path);
}

}  // namespace kit

// The system function `function` of `module`, typed from its declaration in the platform headers: its calling
// convention and parameters cannot differ from what the code calls. decltype does not use the function, so the
// program does not import it and still starts where it is missing.
#define VELORA_SYSTEM_PROC(module, function) ::kit::ModuleProc<decltype(&::function)>(module, #function)
