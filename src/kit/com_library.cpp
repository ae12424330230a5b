#include "kit/com_library.h"

#include "kit/system_proc.h"

namespace kit {
namespace {

struct ComLibrary {
  decltype(&::CoInitialize) coInitialize = nullptr;
  decltype(&::CoUninitialize) coUninitialize = nullptr;
  decltype(&::CoCreateInstance) coCreateInstance = nullptr;
  decltype(&::CoTaskMemFree) coTaskMemFree = nullptr;
  decltype(&::CoDisconnectObject) coDisconnectObject = nullptr;
  decltype(&::CreateStreamOnHGlobal) createStreamOnHGlobal = nullptr;
  decltype(&::GetHGlobalFromStream) getHGlobalFromStream = nullptr;
};

// Loaded once, by the first thread that needs it; the others wait for that one.
const ComLibrary& Library() {
  static const ComLibrary library = [] {
    ComLibrary found;
    if (LoadSystemLibrary(L"ole32.dll") == nullptr) return found;
    found.coInitialize = VELORA_SYSTEM_PROC(L"ole32", CoInitialize);
    found.coUninitialize = VELORA_SYSTEM_PROC(L"ole32", CoUninitialize);
    found.coCreateInstance = VELORA_SYSTEM_PROC(L"ole32", CoCreateInstance);
    found.coTaskMemFree = VELORA_SYSTEM_PROC(L"ole32", CoTaskMemFree);
    found.coDisconnectObject = VELORA_SYSTEM_PROC(L"ole32", CoDisconnectObject);
    found.createStreamOnHGlobal = VELORA_SYSTEM_PROC(L"ole32", CreateStreamOnHGlobal);
    found.getHGlobalFromStream = VELORA_SYSTEM_PROC(L"ole32", GetHGlobalFromStream);
    return found;
  }();
  return library;
}

}  // namespace

HRESULT CoInitialize(LPVOID reserved) {
  const auto call = Library().coInitialize;
  return call != nullptr ? call(reserved) : E_FAIL;
}

void CoUninitialize() {
  const auto call = Library().coUninitialize;
  if (call != nullptr) call();
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
  const auto call = Library().coCreateInstance;
  if (call != nullptr) return call(clsid, outer, context, iid, object);
  if (object != nullptr) *object = nullptr;
  return E_FAIL;
}

void CoTaskMemFree(LPVOID memory) {
  const auto call = Library().coTaskMemFree;
  if (call != nullptr) call(memory);
}

HRESULT CoDisconnectObject(LPUNKNOWN object, DWORD reserved) {
  const auto call = Library().coDisconnectObject;
  return call != nullptr ? call(object, reserved) : E_FAIL;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream) {
  const auto call = Library().createStreamOnHGlobal;
  if (call != nullptr) return call(block, deleteOnRelease, stream);
  if (stream != nullptr) *stream = nullptr;
  return E_FAIL;
}

HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* block) {
  const auto call = Library().getHGlobalFromStream;
  if (call != nullptr) return call(stream, block);
  if (block != nullptr) *block = nullptr;
  return E_FAIL;
}

}  // namespace kit
