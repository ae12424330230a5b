/* The per-file floor: a trivial writer under the same Wine. It makes COUNT new files of SIZE bytes in FOLDER
   (create, one write, close) on one thread and prints the time per file in milliseconds.

   floor_writer.exe FOLDER COUNT SIZE */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, WCHAR** argv) {
  if (argc != 4) return 2;
  int count = _wtoi(argv[2]);
  DWORD size = (DWORD)_wtoi(argv[3]);
  BYTE* bytes = (BYTE*)calloc(size ? size : 1, 1);
  WCHAR path[MAX_PATH];
  LARGE_INTEGER freq, t0, t1;
  int failed = 0;
  CreateDirectoryW(argv[1], NULL);
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  for (int i = 0; i < count; ++i) {
    wsprintfW(path, L"%s\\f%05d.bin", argv[1], i);
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    if (f == INVALID_HANDLE_VALUE) {
      ++failed;
      continue;
    }
    if (size && !WriteFile(f, bytes, size, &written, NULL)) ++failed;
    CloseHandle(f);
  }
  QueryPerformanceCounter(&t1);
  printf("%.4f\n", (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)freq.QuadPart / (count ? count : 1));
  return failed ? 1 : 0;
}
