// The program's own command line split into arguments as the platform splits them (CommandLineToArgvW).
#pragma once

#include <windows.h>

#include <shellapi.h>

#include "kit/handles.h"

namespace kit {

class ArgumentList {
 public:
  ArgumentList() : m_argv(CommandLineToArgvW(GetCommandLineW(), &m_argc)), m_block(m_argv) {
    if (m_argv == nullptr) m_argc = 0;
  }
  int argc() const { return m_argc; }
  wchar_t** argv() const { return m_argv; }

 private:
  int m_argc = 0;
  wchar_t** m_argv;
  UniqueLocalOf<wchar_t**> m_block;  // the one block that holds the list and its texts
};

}  // namespace kit
