#include "runtime/kit/EventBus.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zorvik::kit {

namespace {

struct Registration {
    int id;
    EventListener listener;
};

struct Bus {
    bool initialized = false;
    int nextId = 1;
    std::map<std::type_index, std::vector<Registration>> listeners;
};

Bus& TheBus() {
    static Bus bus;
    return bus;
}

} // namespace

void EventBus::Initialize() {
    TheBus().initialized = true;
}

void EventBus::Destroy() {
    // The id counter keeps running, so an old id cannot match a listener added after the next
    // Initialize.
    TheBus().listeners.clear();
    TheBus().initialized = false;
}

bool EventBus::IsInitialized() {
    return TheBus().initialized;
}

int EventBus::AddListener(std::type_index messageType, EventListener listener) {
    Bus& bus = TheBus();
    if (!bus.initialized)
        throw std::logic_error("the event bus is not initialized");
    bus.listeners[messageType].push_back({bus.nextId, std::move(listener)});
    return bus.nextId++;
}

void EventBus::RemoveListener(int id) {
    // The id does not tell its message class, so every list is searched; an unknown id removes
    // nothing.
    for (auto& [type, list] : TheBus().listeners)
        std::erase_if(list, [id](const Registration& entry) { return entry.id == id; });
}

void EventBus::SendMessage(const IEventMessage& message) {
    auto it = TheBus().listeners.find(typeid(message));
    if (it == TheBus().listeners.end())
        return;
    // Listeners may add or remove others while they run, which could invalidate iterators into the
    // live list, so the loop walks a copy.
    std::vector<Registration> snapshot = it->second;
    for (auto& entry : snapshot) {
        // Looked up anew each round because a listener may even call Destroy; the list is then
        // empty and the rest are skipped.
        const auto& live = TheBus().listeners[typeid(message)];
        bool stillListening =
            std::any_of(live.begin(), live.end(), [&](const Registration& r) { return r.id == entry.id; });
        if (stillListening)
            entry.listener(message);
    }
}

std::size_t EventBus::ListenerCount(std::type_index messageType) {
    auto it = TheBus().listeners.find(messageType);
    return it == TheBus().listeners.end() ? 0 : it->second.size();
}

void EventGroup::RemoveAllListener() {
    for (int id : _ids)
        EventBus::RemoveListener(id);
    _ids.clear();
}

} // namespace zorvik::kit
