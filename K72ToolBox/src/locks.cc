// Locks: the process-local recursive lock and the system-wide lock that guards the status
// record. Both sit on the platform's locks (local_lock.h, named_lock.h).
#include <new>

#include "K72Platform/local_lock.h"
#include "K72Platform/named_lock.h"
#include "K72TB.h"

namespace k72::toolbox {
namespace {

constexpr const char *kGlobalLockName = "Global\\K72GblMutex";
constexpr uint32_t kGlobalLockWaitMs = 10000;

}  // namespace
}  // namespace k72::toolbox

// The exported handles are the platform objects themselves, constructed in toolbox memory.
struct K72LocalMutex {
  k72::platform::LocalLock lock;
};

struct K72GlobalLock {
  k72::platform::NamedLock lock;
};

extern "C" K72LocalMutex *K72Tb_MxCreateLocMutex(void) {
  void *block = K72Tb_LmMemAlloc(sizeof(K72LocalMutex));
  if (block == nullptr) return nullptr;
  return new (block) K72LocalMutex();
}

extern "C" void K72Tb_MxDestroyLocMutex(K72LocalMutex *mutex) {
  if (mutex == nullptr) return;
  // Freeing a lock that a thread holds or waits for would pull memory from under it; such a
  // lock is left alone (a leak the caller's fault caused, instead of a crash).
  if (!mutex->lock.Idle()) return;
  mutex->~K72LocalMutex();
  K72Tb_LmMemFree(mutex);
}

extern "C" void K72Tb_MxEnterLocMutex(K72LocalMutex *mutex) {
  if (mutex != nullptr) mutex->lock.Enter();
}

extern "C" void K72Tb_MxLeaveLocMutex(K72LocalMutex *mutex) {
  if (mutex != nullptr) mutex->lock.Leave();
}

extern "C" K72GlobalLock *K72Tb_MxLockGblMutex(void) {
  try {
    auto *handle = new (std::nothrow) K72GlobalLock();
    if (handle == nullptr) return nullptr;
    if (!handle->lock.Lock(k72::toolbox::kGlobalLockName, k72::toolbox::kGlobalLockWaitMs)) {
      delete handle;
      return nullptr;
    }
    return handle;
  } catch (...) {
    return nullptr;
  }
}

extern "C" void K72Tb_MxUnlockGblMutex(K72GlobalLock *handle) {
  delete handle;  // gives up the hold; null is ignored
}
