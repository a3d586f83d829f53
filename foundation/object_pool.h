#pragma once
// ObjectPool<T>: a stack of reusable objects with no size limit. New reuses the object stored
// last or makes a new one; Store gives one back. The pool resets nothing. Main thread only.
//
// Objects are shared: the pool and its callers hold std::shared_ptr<T>, so an object stored twice
// is handed out twice (as the pool does not check), but is never freed twice.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Base::Pool {

template <class T>
class ObjectPool {
 public:
  explicit ObjectPool(int capacity = 0) {
    if (capacity > 0) m_objectStack.reserve(static_cast<std::size_t>(capacity));
  }

  std::shared_ptr<T> New() {
    if (!m_objectStack.empty()) {
      std::shared_ptr<T> top = std::move(m_objectStack.back());
      m_objectStack.pop_back();
      return top;
    }
    return std::make_shared<T>();
  }

  std::shared_ptr<T> New(const std::function<void(T&)>& onSpawn) {
    std::shared_ptr<T> obj = New();
    if (onSpawn) onSpawn(*obj);
    return obj;
  }

  void Store(std::shared_ptr<T> instance) {
    if (instance) m_objectStack.push_back(std::move(instance));
  }

  // Calls onDespawn with the object, then stores it; a null instance is ignored.
  void Store(std::shared_ptr<T> instance, const std::function<void(T&)>& onDespawn) {
    if (!instance) return;
    if (onDespawn) onDespawn(*instance);
    Store(std::move(instance));
  }

  std::size_t Count() const { return m_objectStack.size(); }

 private:
  std::vector<std::shared_ptr<T>> m_objectStack;
};

}  // namespace Base::Pool
