#include "runtime/engine/MessageQueue.h"

#include <utility>

namespace zorvik::engine {

void MessageQueue::Post(std::string objectName, std::string operation, std::string payload) {
    std::lock_guard lock(_mutex);
    _messages.push_back({std::move(objectName), std::move(operation), std::move(payload)});
}

std::vector<MessageQueue::Message> MessageQueue::TakeAll() {
    std::lock_guard lock(_mutex);
    return std::exchange(_messages, {});
}

} // namespace zorvik::engine
