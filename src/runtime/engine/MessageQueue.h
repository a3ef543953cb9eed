#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace zorvik::engine {

// Messages for named scene objects, posted from any thread (the native side) and delivered on the main
// thread at the start of the next frame.
//
// While no frame runs (an app in the background whose render thread is paused), the native side may go on
// posting: the engine's queue keeps at most 1024 messages and 256 MiB of text in all (a single message of any
// size when the queue is empty). Past that a new message is dropped and the oldest are kept, since answers
// come in the order their requests went; the next frame's delivery logs one warning with the count.
class MessageQueue {
public:
    struct Limits {
        std::size_t messages;
        std::size_t bytes;
    };
    static constexpr Limits EngineLimits{1024, std::size_t{256} << 20};

    explicit MessageQueue(Limits limits = EngineLimits) : _limits(limits) {}

    struct Message {
        std::string objectName;
        std::string operation;
        std::string payload;
    };

    // Thread-safe. False when the message was dropped because the queue is full.
    bool Post(std::string objectName, std::string operation, std::string payload);
    // Takes every message posted so far, in posting order, and sets `dropped` (when given) to the number of
    // messages dropped since the last take.
    [[nodiscard]] std::vector<Message> TakeAll(std::size_t* dropped = nullptr);
    [[nodiscard]] const Limits& Bounds() const { return _limits; }

private:
    const Limits _limits;
    std::mutex _mutex;
    std::vector<Message> _messages;
    std::size_t _bytes = 0;
    std::size_t _dropped = 0;
};

} // namespace zorvik::engine
