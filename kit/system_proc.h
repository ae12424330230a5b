// Functions of system DLLs that older Windows versions lack, looked up at run time.
#pragma once

#include <windows.h>

#include <type_traits>

namespace kit {

// The export `name` of a loaded module as a pointer of type Fn, or null when the module or the export is missing.
// FARPROC stands for any export, so one cast is unavoidable; it goes through void (*)(void), the function type
// that converts to and from every other one without a warning, and never through an object pointer.
template <class Fn>
Fn ModuleProc(const wchar_t* module, const char* name) {
  static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>, "a function pointer type");
  const HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

}  // namespace kit

// The system function `function` of `module`, typed from its declaration in the platform headers: its calling
// convention and parameters cannot differ from what the code calls. decltype does not use the function, so the
// program does not import it and still starts where it is missing.
#define VELORA_SYSTEM_PROC(module, function) ::kit::ModuleProc<decltype(&::function)>(module, #function)
