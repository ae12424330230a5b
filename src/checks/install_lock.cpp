#include "checks/install_lock.h"

#include <windows.h>

#include <atomic>

#include "kit/handles.h"
#include "setup/edition.h"

namespace {

// Global: installations of other sessions on this machine (another user, a service) write the same folders and
// keys. The name existing is what counts, as for the wizard's single-instance mutex.

// Kept until the process ends, which gives it back to the system.
std::atomic<bool> g_bLockHeld{false};

}  // namespace

bool TakeInstallLock() {
  if (g_bLockHeld.load()) return true;
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kEditionInstallLockName));
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) return false;
  // Another session's lock that this process may not open is another installation as well.
  if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) return false;
  mutex.release();
  g_bLockHeld.store(true);
  return true;
}
