// A growable list of values on the heap, in the order they were added: what the programs need of a vector.
//
// For the same reason as kit/text.h: the standard containers bring the exception machinery of their checks. A
// request for memory that fails ends the process. Header-only and free of <windows.h>.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <utility>

namespace kit {

template <class T>
class List {
 public:
  List() = default;
  List(std::initializer_list<T> items) {
    reserve(items.size());
    for (const T& item : items) push_back(item);
  }
  List(const List& other) {
    reserve(other.m_nSize);
    for (const T& item : other) push_back(item);
  }
  List(List&& other) noexcept : m_pItems(other.m_pItems), m_nSize(other.m_nSize), m_nCapacity(other.m_nCapacity) {
    other.m_pItems = nullptr;
    other.m_nSize = other.m_nCapacity = 0;
  }
  ~List() {
    clear();
    std::free(m_pItems);
  }
  List& operator=(List other) noexcept {
    std::swap(m_pItems, other.m_pItems);
    std::swap(m_nSize, other.m_nSize);
    std::swap(m_nCapacity, other.m_nCapacity);
    return *this;
  }

  std::size_t size() const { return m_nSize; }
  bool empty() const { return m_nSize == 0; }
  T& operator[](std::size_t i) { return m_pItems[i]; }
  const T& operator[](std::size_t i) const { return m_pItems[i]; }
  T& back() { return m_pItems[m_nSize - 1]; }
  const T& back() const { return m_pItems[m_nSize - 1]; }
  T* begin() { return m_pItems; }
  T* end() { return m_pItems + m_nSize; }
  const T* begin() const { return m_pItems; }
  const T* end() const { return m_pItems + m_nSize; }
  const T* data() const { return m_pItems; }
  T* data() { return m_pItems; }

  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (m_nSize == m_nCapacity) {
      // Built first: an argument may be an item of this list, which growing moves away.
      T item(std::forward<Args>(args)...);
      reserve(m_nCapacity < 4 ? 4 : m_nCapacity * 2);
      return *new (m_pItems + m_nSize++) T(std::move(item));
    }
    return *new (m_pItems + m_nSize++) T(std::forward<Args>(args)...);
  }
  // Removes the item at position; the later ones move up.
  void erase(T* position) {
    for (T* item = position; item + 1 != end(); ++item) *item = std::move(item[1]);
    m_pItems[--m_nSize].~T();
  }
  void resize(std::size_t count, const T& fill = T()) {
    reserve(count);
    while (m_nSize > count) m_pItems[--m_nSize].~T();
    while (m_nSize < count) new (m_pItems + m_nSize++) T(fill);
  }
  void clear() {
    for (std::size_t i = 0; i < m_nSize; ++i) m_pItems[i].~T();
    m_nSize = 0;
  }
  void reserve(std::size_t capacity) {
    if (capacity <= m_nCapacity) return;
    T* grown = static_cast<T*>(std::malloc(capacity * sizeof(T)));
    if (grown == nullptr) std::abort();
    for (std::size_t i = 0; i < m_nSize; ++i) {
      new (grown + i) T(std::move(m_pItems[i]));
      m_pItems[i].~T();
    }
    std::free(m_pItems);
    m_pItems = grown;
    m_nCapacity = capacity;
  }

 private:
  T* m_pItems = nullptr;
  std::size_t m_nSize = 0;
  std::size_t m_nCapacity = 0;
};

}  // namespace kit
