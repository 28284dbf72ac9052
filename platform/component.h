// The base of non-visual components: a component may own others, and releases what it owns with itself.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

class TComponent {
 public:
  explicit TComponent(TComponent* owner) : owner_(owner) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return owner_; }

  // Creates a component owned by `owner`: it lives until the owner is destroyed.
  template <typename T, typename... Args>
  static T& CreateOwned(TComponent& owner, Args&&... args) {
    auto component = std::make_unique<T>(&owner, std::forward<Args>(args)...);
    T& result = *component;
    owner.owned_.push_back(std::move(component));
    return result;
  }

 private:
  TComponent* owner_;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

}  // namespace quorvel
