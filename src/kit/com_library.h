// The few functions of COM (ole32.dll) the programs use, loaded from the system folder on their first use.
//
// The library is not imported: under Wine, loading it with the program maps and starts four libraries (ole32,
// combase, coml2, rpcrt4), a few milliseconds of every start before its first line, while a silent installation
// needs COM only for its shortcuts and the wizard only once its first page is shown. Each function below has the
// signature of the system function of its name; without the library, the ones with a result fail with E_FAIL and
// the others do nothing.
#pragma once

#include <windows.h>

#include <objbase.h>

namespace kit {

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);
void CoTaskMemFree(LPVOID memory);
HRESULT CoDisconnectObject(LPUNKNOWN object, DWORD reserved);
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream);
HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* block);

}  // namespace kit
