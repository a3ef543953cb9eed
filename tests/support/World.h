#pragma once

#include "runtime/engine/Engine.h"
#include "runtime/kit/EventBus.h"
#include "runtime/lifetime/Runtime.h"
#include "support/LogRecorder.h"

#include <memory>
#include <typeindex>
#include <vector>

namespace zorvik::testing_support {

// A fresh runtime with the kit's services up and a log recorder, torn down by the runtime's own rule. Drive
// it with Step(dt).
class World {
public:
    engine::Engine& Engine() { return _runtime.Engine(); }
    LogRecorder& Log() { return _log; }
    void Step(double dt = 1.0 / 60) { Engine().Step(dt); }
    // Steps until `seconds` of frame time have passed, `dt` at a time.
    void StepFor(double seconds, double dt = 1.0 / 60);

private:
    LogRecorder _log;
    lifetime::Runtime _runtime{lifetime::Runtime::Start::WithKit};
};

// Records every message of the listed classes that the event bus delivers, in order.
class MessageRecorder {
public:
    template <typename... Messages> static MessageRecorder For() {
        MessageRecorder recorder;
        (recorder.Listen<Messages>(), ...);
        return recorder;
    }
    MessageRecorder(MessageRecorder&&) = default;

    [[nodiscard]] const std::vector<std::type_index>& Types() const { return *_types; }
    template <typename Message> [[nodiscard]] std::size_t Count() const {
        std::size_t count = 0;
        for (auto type : *_types)
            count += type == typeid(Message);
        return count;
    }
    template <typename Message> [[nodiscard]] std::vector<Message> All() const {
        std::vector<Message> found;
        for (const auto& copy : *_copies)
            if (auto* typed = dynamic_cast<const Message*>(copy.get()))
                found.push_back(*typed);
        return found;
    }

private:
    MessageRecorder() = default;
    template <typename Message> void Listen() {
        _group->AddListener<Message>([types = _types, copies = _copies](const kit::IEventMessage& message) {
            types->push_back(typeid(message));
            copies->push_back(std::make_shared<Message>(static_cast<const Message&>(message)));
        });
    }
    std::shared_ptr<std::vector<std::type_index>> _types = std::make_shared<std::vector<std::type_index>>();
    std::shared_ptr<std::vector<std::shared_ptr<kit::IEventMessage>>> _copies =
        std::make_shared<std::vector<std::shared_ptr<kit::IEventMessage>>>();
    std::unique_ptr<kit::EventGroup> _group = std::make_unique<kit::EventGroup>();
};

} // namespace zorvik::testing_support
