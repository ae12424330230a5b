/* The extraction's floor: a trivial extractor under the same Wine. It maps one file holding the payload's bytes
   (read-only), makes the payload's folders in order, then writes every file on THREADS threads, largest first:
   create, one write from the view, close. No link checks, no replacement, no log: the least any extractor does.

   floor_extract.exe BLOB LIST DEST THREADS
   LIST: one line per file, "offset size relative\path" (UTF-8), in payload order. Exit 0 when every file was
   written. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_FILES 4096

typedef struct {
  unsigned long long offset;
  DWORD size;
  WCHAR path[MAX_PATH];
} Entry;

static Entry g_entries[MAX_FILES];
static int g_order[MAX_FILES];
static int g_count;
static const BYTE* g_view;
static volatile LONG g_next;
static volatile LONG g_failed;

static DWORD WINAPI Writer(LPVOID unused) {
  (void)unused;
  for (;;) {
    LONG k = InterlockedIncrement(&g_next) - 1;
    if (k >= g_count) return 0;
    const Entry* e = &g_entries[g_order[k]];
    HANDLE f = CreateFileW(e->path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    if (f == INVALID_HANDLE_VALUE) {
      InterlockedIncrement(&g_failed);
      continue;
    }
    if (e->size && (!WriteFile(f, g_view + e->offset, e->size, &written, NULL) || written != e->size)) {
      InterlockedIncrement(&g_failed);
    }
    CloseHandle(f);
  }
}

static void MakeFolders(WCHAR* path) {
  for (WCHAR* p = path + 3; *p; ++p) {
    if (*p != L'\\') continue;
    *p = 0;
    CreateDirectoryW(path, NULL);
    *p = L'\\';
  }
}

int wmain(int argc, WCHAR** argv) {
  if (argc != 5) return 2;
  int threads = _wtoi(argv[4]);
  if (threads < 1) threads = 1;
  if (threads > 16) threads = 16;
  HANDLE blob = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (blob == INVALID_HANDLE_VALUE) return 3;
  HANDLE mapping = CreateFileMappingW(blob, NULL, PAGE_READONLY, 0, 0, NULL);
  g_view = mapping ? (const BYTE*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : NULL;
  if (!g_view) return 3;
  FILE* list = _wfopen(argv[2], L"rb");
  if (!list) return 4;
  char line[1024];
  const WCHAR* dest = argv[3];
  while (g_count < MAX_FILES && fgets(line, sizeof line, list)) {
    unsigned long long offset = 0;
    unsigned long size = 0;
    int used = 0;
    if (sscanf(line, "%llu %lu %n", &offset, &size, &used) < 2) continue;
    char* rel = line + used;
    rel[strcspn(rel, "\r\n")] = 0;
    Entry* e = &g_entries[g_count];
    int n = wsprintfW(e->path, L"%s\\", dest);
    MultiByteToWideChar(CP_UTF8, 0, rel, -1, e->path + n, MAX_PATH - n);
    e->offset = offset;
    e->size = size;
    g_count++;
  }
  fclose(list);
  /* The folders in payload order, on one thread; then the files, largest first. */
  CreateDirectoryW(dest, NULL);
  for (int i = 0; i < g_count; ++i) MakeFolders(g_entries[i].path);
  for (int i = 0; i < g_count; ++i) {
    int at = i;
    while (at > 0 && g_entries[g_order[at - 1]].size < g_entries[i].size) {
      g_order[at] = g_order[at - 1];
      --at;
    }
    g_order[at] = i;
  }
  HANDLE helpers[16];
  int started = 0;
  for (int t = 1; t < threads; ++t) {
    helpers[started] = CreateThread(NULL, 0, Writer, NULL, 0, NULL);
    if (helpers[started]) ++started;
  }
  Writer(NULL);
  if (started) WaitForMultipleObjects(started, helpers, TRUE, INFINITE);
  UnmapViewOfFile(g_view);
  CloseHandle(mapping);
  CloseHandle(blob);
  return g_failed ? 1 : 0;
}
