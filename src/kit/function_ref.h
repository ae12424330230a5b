// A reference to something callable (a function, a lambda, an object with operator()) for the length of a call: what
// the checks are given to ask the user, or the resolution to look up the environment. It owns nothing; the callable
// must outlive the call it is passed to, as every argument does.
//
// In place of std::function, whose empty-call check throws through the exception machinery. Header-only and free of
// <windows.h>.
#pragma once

#include <type_traits>
#include <utility>

namespace kit {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  FunctionRef(R (*function)(Args...)) : m_pInvoke(&CallFunction) { m_callee.function = function; }  // NOLINT
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                              !std::is_function_v<std::remove_reference_t<F>>>>
  FunctionRef(F&& callable) : m_pInvoke(&CallObject<std::remove_reference_t<F>>) {  // NOLINT
    m_callee.object = const_cast<void*>(static_cast<const void*>(&callable));
  }

  R operator()(Args... args) const { return m_pInvoke(m_callee, std::forward<Args>(args)...); }

 private:
  // A function and an object are kept apart: a function pointer does not convert to an object pointer.
  union Callee {
    void* object;
    R (*function)(Args...);
  };

  static R CallFunction(const Callee& callee, Args... args) { return callee.function(std::forward<Args>(args)...); }
  template <class F>
  static R CallObject(const Callee& callee, Args... args) {
    return (*static_cast<F*>(callee.object))(std::forward<Args>(args)...);
  }

  Callee m_callee;
  R (*m_pInvoke)(const Callee&, Args...);
};

}  // namespace kit
