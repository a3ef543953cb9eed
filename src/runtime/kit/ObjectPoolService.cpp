#include "runtime/kit/ObjectPoolService.h"

#include "runtime/base/Log.h"

namespace zorvik::kit {

namespace {
bool initialized = false;
}

void ObjectPoolService::Initialize() {
    if (initialized) {
        base::Log::Error("ObjectPoolService is initialized !");
        return;
    }
    initialized = true;
}

void ObjectPoolService::Destroy() {
    initialized = false;
}

bool ObjectPoolService::IsInitialized() {
    return initialized;
}

} // namespace zorvik::kit
