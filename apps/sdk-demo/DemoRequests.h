#pragma once

#include "demo/ZorvikGameDemo.h"

#include <functional>
#include <vector>

namespace zorvik {

// One SDK request of the demo screen: the key that sends it on the terminal, its label (the name of the
// demo's request operation) and what it calls.
struct DemoRequest {
    char key;
    const char* label;
    std::function<void(ZorvikGameDemo&)> press;
};

// Every request of the demo, in the order the screens show them.
[[nodiscard]] const std::vector<DemoRequest>& DemoRequests();

} // namespace zorvik
