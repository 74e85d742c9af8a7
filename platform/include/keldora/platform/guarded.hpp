#pragma once

#include <memory>
#include <mutex>

namespace keldora::platform {

// A value and the lock that guards it. Engines hold each mutable part through a shared_ptr to one of
// these, so copies of an engine handle share the same state.
template <typename T>
struct Guarded {
    std::mutex mutex;
    T value{};
};

template <typename T>
std::shared_ptr<Guarded<T>> make_guarded() {
    return std::make_shared<Guarded<T>>();
}

}  // namespace keldora::platform
