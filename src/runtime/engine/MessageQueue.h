#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zorvik::engine {

// Messages for named scene objects, posted from any thread (the native side) and delivered on the main
// thread at the start of the next frame.
class MessageQueue {
public:
    struct Message {
        std::string objectName;
        std::string operation;
        std::string payload;
    };

    // Thread-safe.
    void Post(std::string objectName, std::string operation, std::string payload);
    // Takes every message posted so far, in posting order.
    [[nodiscard]] std::vector<Message> TakeAll();

private:
    std::mutex _mutex;
    std::vector<Message> _messages;
};

} // namespace zorvik::engine
