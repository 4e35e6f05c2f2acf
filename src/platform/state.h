#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace orvanto::platform {

// Shared state of the shell, keyed by type: at most one value per type, owned by the shell for the whole run.
class StateMap {
 public:
  // Registers `value`. A second value of the same type is a programming error that stops start-up.
  template <class T>
  void manage(T value) {
    auto [it, inserted] = m_values.try_emplace(typeid(T), std::make_shared<T>(std::move(value)));
    if (!inserted) {
      std::fputs("state for this type is already managed\n", stderr);
      std::exit(101);
    }
  }
  template <class T>
  void manage_new() {
    auto [it, inserted] = m_values.try_emplace(typeid(T), std::make_shared<T>());
    if (!inserted) {
      std::fputs("state for this type is already managed\n", stderr);
      std::exit(101);
    }
  }
  // The value of type T, or nullptr when none is registered.
  template <class T>
  T* get() const {
    auto it = m_values.find(typeid(T));
    return it == m_values.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}  // namespace orvanto::platform
