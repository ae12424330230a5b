// The pieces of the C++ runtime that the programs replace, linked into each program as an object of its own (an
// archive member would come too late to take the default's place).
//
// The static runtime's own versions throw, and with them comes the whole exception machinery (the unwinder, the
// personality routine, about 35 KiB): its operator new reports an allocation that fails with an exception, the guard
// of a function's static reports a recursive initialisation with one, and its default terminate handler prints a
// pending exception's type and links the symbol demangler (about 45 KiB) for that. These programs throw nothing and
// carry no type information, so an allocation that fails ends the process at once, as the exception would have,
// uncaught, and so does a call to the terminate handler.
#include <windows.h>

#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) std::abort();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// The guard of a function's static (the C++ ABI's __cxa_guard_*): its first byte says "initialised"; the word after
// it is held by the one thread that initialises, while any other waits. Initialising a static again from within its
// own initialisation is undefined behaviour, and waits for ever here.
namespace {
struct Guard {
  volatile char done;
  char pad[3];
  volatile LONG busy;
};
static_assert(sizeof(Guard) == 8, "the ABI's guard is 64 bits");
}  // namespace

extern "C" int __cxa_guard_acquire(Guard* guard) {
  for (;;) {
    if (guard->done != 0) return 0;
    if (InterlockedCompareExchange(&guard->busy, 1, 0) == 0) {
      if (guard->done == 0) return 1;  // ours to initialise
      InterlockedExchange(&guard->busy, 0);
      return 0;
    }
    Sleep(0);
  }
}

extern "C" void __cxa_guard_release(Guard* guard) {
  MemoryBarrier();
  guard->done = 1;
  InterlockedExchange(&guard->busy, 0);
}

extern "C" void __cxa_guard_abort(Guard* guard) { InterlockedExchange(&guard->busy, 0); }

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The start code mends, before anything else runs, references to data of a DLL that the linker could only make
// through a list of fixes to apply at start (runtime pseudo relocations, for data imported without dllimport), and
// prints an error where one fails. The programs are linked without such imports (--disable-auto-import: one fails to
// link), so the list is always empty: an empty mender keeps the code that walks it, makes pages writable and prints
// (about 2 KiB with its tables and imports) out of the programs.
extern "C" void _pei386_runtime_relocator() {}

// The start code hands the C library a handler for errors of its mathematical functions, and the default one prints
// each error to the standard error stream, which a windowed program does not have. The programs call none of these
// functions; this handler answers "not handled", as the default does, without the printing (about 0.7 KiB with its
// texts and unwind tables).
struct _exception;
extern "C" int _matherr(struct _exception*) { return 0; }
