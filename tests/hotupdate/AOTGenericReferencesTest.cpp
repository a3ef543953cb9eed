#include "hotupdate/AOTGenericReferences.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

TEST(AOTGenericReferencesTest, ListsTwelveModuleFileNamesInBytewiseOrder) {
    const auto& list = AOTGenericReferences::PatchedAOTAssemblyList;
    EXPECT_EQ(list.size(), 12u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
    for (const std::string& name : list)
        EXPECT_NE(name.find(".so"), std::string::npos) << name;
}

} // namespace

} // namespace zorvik
