/*
 * Checks that the two transfer type enumerators convert to the integers 0 and 1.
 */
#include <gtest/gtest.h>

#include "NetFTPCommon.h"

TEST(NetFTPCommon, TransferTypeValuesMatchTheWireTable)
{
    EXPECT_EQ(0, static_cast<int>(ftASCII));
    EXPECT_EQ(1, static_cast<int>(ftBinary));
}
