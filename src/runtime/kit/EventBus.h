#pragma once

#include <functional>
#include <typeindex>
#include <vector>

namespace zorvik::kit {

// Marker of everything the event bus carries.
class IEventMessage {
public:
    virtual ~IEventMessage() = default;
};

using EventListener = std::function<void(const IEventMessage&)>;

// Delivers a message synchronously, within the send, to every listener registered for exactly the message's
// own class. Process-wide, main thread only.
class EventBus {
public:
    static void Initialize();
    // Drops every listener; the bus can be initialized again.
    static void Destroy();
    [[nodiscard]] static bool IsInitialized();

    // Returns an id for RemoveListener.
    static int AddListener(std::type_index messageType, EventListener listener);
    static void RemoveListener(int id);
    // A listener added during the send is not called by it; one removed during the send is not called after.
    static void SendMessage(const IEventMessage& message);
    [[nodiscard]] static std::size_t ListenerCount(std::type_index messageType);
};

// Listeners added together and removed together (by their owner's destruction, at the latest by the group's).
class EventGroup {
public:
    EventGroup() = default;
    EventGroup(const EventGroup&) = delete;
    EventGroup& operator=(const EventGroup&) = delete;
    ~EventGroup() { RemoveAllListener(); }

    template <typename Message> void AddListener(EventListener listener) {
        _ids.push_back(EventBus::AddListener(typeid(Message), std::move(listener)));
    }
    void RemoveAllListener();

private:
    std::vector<int> _ids;
};

} // namespace zorvik::kit
