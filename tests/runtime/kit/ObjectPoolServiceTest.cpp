#include "runtime/kit/ObjectPoolService.h"

#include "support/World.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

TEST(ObjectPoolService, InitializesOnceAndRefusesASecondTimeWithAnError) {
    testing_support::World world;
    kit::ObjectPoolService::Initialize();
    EXPECT_TRUE(kit::ObjectPoolService::IsInitialized());
    kit::ObjectPoolService::Initialize();
    ASSERT_EQ(world.Log().Lines().size(), 1u);
    EXPECT_EQ(world.Log().Lines()[0].level, base::Level::Error);
    kit::ObjectPoolService::Destroy();
    EXPECT_FALSE(kit::ObjectPoolService::IsInitialized());
}

} // namespace

} // namespace zorvik
