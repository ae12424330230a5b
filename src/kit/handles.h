// Owning wrappers for the handles the program uses; each frees its handle exactly once. Outside kit/ nothing frees
// a handle by hand (tools/check_sources.py handles): a handle goes into one of these the moment it is made.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

#include "kit/com_library.h"

// One handle of the kind Traits describes: Type, Invalid(), IsValid(h) and Close(h).
template <typename Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;
  UniqueResource() = default;
  explicit UniqueResource(Type value) : m_h(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : m_h(std::exchange(other.m_h, Traits::Invalid())) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_h, Traits::Invalid()));
    return *this;
  }
  Type get() const { return m_h; }
  Type* put() {
    reset();
    return &m_h;
  }
  explicit operator bool() const { return Traits::IsValid(m_h); }
  void reset(Type value = Traits::Invalid()) {
    if (Traits::IsValid(m_h)) Traits::Close(m_h);
    m_h = value;
  }
  // Gives the handle up without freeing it: for a handle that someone else owns from now on.
  Type release() { return std::exchange(m_h, Traits::Invalid()); }

 private:
  Type m_h = Traits::Invalid();
};

struct KernelHandleTraits {  // CreateProcess, CreateThread, CreateMutex, OpenProcess...: null when absent
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

struct FileHandleTraits {  // CreateFile, CreateToolhelp32Snapshot: INVALID_HANDLE_VALUE when absent
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};
using UniqueFile = UniqueResource<FileHandleTraits>;

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};
using UniqueFind = UniqueResource<FindHandleTraits>;

struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { RegCloseKey(h); }
};
using UniqueKey = UniqueResource<RegKeyTraits>;

// A block of the local heap that the callee hands over (FormatMessage, CommandLineToArgvW, the security descriptor
// functions), typed as the callee gives it.
template <typename T>
struct LocalMemTraits {
  using Type = T;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { LocalFree(const_cast<void*>(static_cast<const void*>(h))); }
};
template <typename T>
using UniqueLocalOf = UniqueResource<LocalMemTraits<T>>;
using UniqueLocal = UniqueLocalOf<HLOCAL>;

struct GlobalMemTraits {  // GlobalAlloc
  using Type = HGLOBAL;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { GlobalFree(h); }
};
using UniqueGlobal = UniqueResource<GlobalMemTraits>;

// Memory of the COM task allocator that the callee hands over: an item list of the shell (SHBrowseForFolder,
// SHGetSpecialFolderLocation), a text.
template <typename T>
struct CoTaskMemTraits {
  using Type = T;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::kit::CoTaskMemFree(const_cast<void*>(static_cast<const void*>(h))); }
};
template <typename T>
using UniqueCoTaskMem = UniqueResource<CoTaskMemTraits<T>>;

struct FileViewTraits {  // MapViewOfFile: null when absent
  using Type = const void*;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { UnmapViewOfFile(h); }
};
using UniqueFileView = UniqueResource<FileViewTraits>;

// Fonts, bitmaps, brushes and regions. An object must not be selected into a DC when it is deleted: declare its
// SelectionScope after it, so that the selection ends first. A region handed to SetWindowRgn belongs to the system
// once the call succeeds: release() it then.
template <typename T>
struct GdiObjectTraits {
  using Type = T;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { DeleteObject(h); }
};
using UniqueFont = UniqueResource<GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniqueBrush = UniqueResource<GdiObjectTraits<HBRUSH>>;
using UniqueRegion = UniqueResource<GdiObjectTraits<HRGN>>;

struct IconTraits {  // LoadImage(IMAGE_ICON) without LR_SHARED, CreateIconIndirect
  using Type = HICON;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { DestroyIcon(h); }
};
using UniqueIcon = UniqueResource<IconTraits>;

struct MemoryDCTraits {  // CreateCompatibleDC
  using Type = HDC;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { DeleteDC(h); }
};
using UniqueMemoryDC = UniqueResource<MemoryDCTraits>;

// A DC of a window from GetDC, given back to the same window. A DC kept for a window's life is given back when the
// window is destroyed (reset() in WM_DESTROY), while the window still exists.
class WindowDC {
 public:
  WindowDC() = default;
  explicit WindowDC(HWND window) : m_hWnd(window), m_hDC(GetDC(window)) {}
  ~WindowDC() { reset(); }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  WindowDC(WindowDC&& other) noexcept
      : m_hWnd(std::exchange(other.m_hWnd, nullptr)), m_hDC(std::exchange(other.m_hDC, nullptr)) {}
  WindowDC& operator=(WindowDC&& other) noexcept {
    if (this != &other) {
      reset();
      m_hWnd = std::exchange(other.m_hWnd, nullptr);
      m_hDC = std::exchange(other.m_hDC, nullptr);
    }
    return *this;
  }
  HDC get() const { return m_hDC; }
  explicit operator bool() const { return m_hDC != nullptr; }
  void reset() {
    if (m_hDC != nullptr) ReleaseDC(m_hWnd, m_hDC);
    m_hWnd = nullptr;
    m_hDC = nullptr;
  }

 private:
  HWND m_hWnd = nullptr;
  HDC m_hDC = nullptr;
};

// An object selected into a DC for the life of the scope; the DC's earlier object is selected back at its end.
class SelectionScope {
 public:
  SelectionScope() = default;
  SelectionScope(HDC dc, HGDIOBJ object) : m_hDC(dc), m_hOld(dc != nullptr ? SelectObject(dc, object) : nullptr) {}
  ~SelectionScope() { reset(); }
  SelectionScope(const SelectionScope&) = delete;
  SelectionScope& operator=(const SelectionScope&) = delete;
  SelectionScope(SelectionScope&& other) noexcept
      : m_hDC(std::exchange(other.m_hDC, nullptr)), m_hOld(std::exchange(other.m_hOld, nullptr)) {}
  SelectionScope& operator=(SelectionScope&& other) noexcept {
    if (this != &other) {
      reset();
      m_hDC = std::exchange(other.m_hDC, nullptr);
      m_hOld = std::exchange(other.m_hOld, nullptr);
    }
    return *this;
  }
  void reset() {
    if (m_hDC != nullptr && m_hOld != nullptr) SelectObject(m_hDC, m_hOld);
    m_hDC = nullptr;
    m_hOld = nullptr;
  }

 private:
  HDC m_hDC = nullptr;
  HGDIOBJ m_hOld = nullptr;
};

// COM on the calling thread for the lifetime of the object (single-threaded apartment).
class ComScope {
 public:
  ComScope() : m_bInitialized(SUCCEEDED(::kit::CoInitialize(nullptr))) {}
  ~ComScope() {
    if (m_bInitialized) ::kit::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool m_bInitialized;
};

// A COM interface pointer released once. The pointer given to the constructor or to reset() is one reference that
// the ComPtr owns from then on.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : m_p(p) {}
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T** put() {
    reset();
    return &m_p;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  explicit operator bool() const { return m_p != nullptr; }
  void reset(T* p = nullptr) {
    if (m_p) m_p->Release();
    m_p = p;
  }

 private:
  T* m_p = nullptr;
};
