#include "engine/stale_entries.h"

#include <cstring>

#include "engine/worker_paths.h"
#include "kit/cp936_text.h"

namespace {

char Folded(char c) {
  if (c == '/') return '\\';
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

kit::List<kit::Text> StaleFileNames(const SetupConfig& config, const kit::List<kit::Text>& earlierList) {
  kit::List<kit::Text> names = earlierList;
  for (int i = 0; i < config.PayloadTable.count; ++i) names.push_back(BackslashForm(config.PayloadTable.slots[i].text));
  for (int i = 0; i < config.DeleteList.count; ++i) {
    const char* entry = config.DeleteList.slots[i].text;
    if (!NamesFolder(entry)) names.push_back(BackslashForm(WithoutLeadingSlash(entry)));
  }
  return names;
}

bool SameRelativePath(const char* a, const char* b) {
  const std::size_t na = std::strlen(a);
  const std::size_t nb = std::strlen(b);
  if (na != nb) return false;
  for (std::size_t i = 0; i < na;) {
    const std::size_t length = cp936::CharLength(a, i, na + 1);
    if (length == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (Folded(a[i]) != Folded(b[i])) {
      return false;
    }
    i += length;
  }
  return true;
}

bool StaleFileGoes(const char* relative, bool haveEarlierList, const kit::List<kit::Text>& names) {
  if (!haveEarlierList) return true;
  for (const kit::Text& name : names) {
    if (SameRelativePath(relative, name.c_str())) return true;
  }
  return false;
}
