#include "runtime/assets/AssetSystem.h"

namespace assets {

namespace {
bool initialized = false;
std::int64_t timeSlice = 30;
} // namespace

void AssetSystem::Initialize() { initialized = true; }
bool AssetSystem::IsInitialized() { return initialized; }
void AssetSystem::SetOperationSystemMaxTimeSlice(std::int64_t milliseconds) { timeSlice = milliseconds; }
std::int64_t AssetSystem::OperationSystemMaxTimeSlice() { return timeSlice; }
void AssetSystem::Destroy() { initialized = false; }

} // namespace assets
