#include "kit/work_order.h"

namespace kit {

namespace {
constexpr int kFewestWriters = 2;
constexpr int kMostWriters = 4;
}  // namespace

int WriterThreadCount(unsigned processors) {
  if (processors <= static_cast<unsigned>(kFewestWriters)) return kFewestWriters;
  if (processors >= static_cast<unsigned>(kMostWriters)) return kMostWriters;
  return static_cast<int>(processors);
}

void LargestFirst(const std::uint64_t* sizes, int count, int* order) {
  // An insertion sort: stable, no allocation, and the payload has about a hundred items.
  for (int i = 0; i < count; ++i) {
    int at = i;
    while (at > 0 && sizes[order[at - 1]] < sizes[i]) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = i;
  }
}

}  // namespace kit
