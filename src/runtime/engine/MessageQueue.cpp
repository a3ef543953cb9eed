/*
 * Posting and taking hold the same mutex, so the message list, its byte total and the drop count
 * change together.
 */
#include "runtime/engine/MessageQueue.h"

#include <utility>

namespace zorvik::engine {

bool MessageQueue::Post(std::string objectName, std::string operation, std::string payload) {
    std::size_t size = objectName.size() + operation.size() + payload.size();
    std::lock_guard lock(_mutex);
    // With a 300 MiB message let into an empty queue, every later one is refused until TakeAll
    // resets the total.
    if (_messages.size() >= _limits.messages || (!_messages.empty() && _bytes + size > _limits.bytes)) {
        ++_dropped;
        return false;
    }
    _bytes += size;
    _messages.push_back({std::move(objectName), std::move(operation), std::move(payload)});
    return true;
}

std::vector<MessageQueue::Message> MessageQueue::TakeAll(std::size_t* dropped) {
    std::lock_guard lock(_mutex);
    if (dropped)
        *dropped = std::exchange(_dropped, 0);
    _bytes = 0;
    return std::exchange(_messages, {});
}

} // namespace zorvik::engine
