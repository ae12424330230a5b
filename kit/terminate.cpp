// What the runtime calls when it must end the program (a pure virtual call, a failed guard): it ends at once.
//
// The default handler of the static C++ runtime prints the type of a pending exception, and for that links the whole
// symbol demangler (about 45 KiB). These programs throw nothing and carry no type information, so there is never
// anything to print. Linked into each program as an object of its own, so that it takes the default's place.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
