// Early start-up runs in every pass of the restart loop: twice in one process it must give the
// same tables, and a refused allocation becomes a runtime error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/early_init.h"
#include "runtime/code/constants.h"
#include "runtime/support/crc32.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/code/variable_builtins.h"
#include "support/runtime_error_fixture.h"

namespace {

class EarlyInitTest : public RuntimeErrorFixture {
protected:
    void TearDown() override {
        Runner_SetConstantFlags({});
        RuntimeErrorFixture::TearDown();
    }
};

TEST_F(EarlyInitTest, TwoPassesGiveTheSameTablesAndFlagsCarryOver) {
    Runner_EarlyInit();
    const int32_t constants = Code_Constant_Count();
    const int32_t variables = Variable_BuiltIn_Count();
    EXPECT_GT(constants, 0);
    EXPECT_TRUE(CRC32_TableReady());
    Runner_EarlyShutdown();
    EXPECT_EQ(Code_Constant_Count(), 0);

    Runner_EarlyInit();
    EXPECT_EQ(Code_Constant_Count(), constants);
    EXPECT_EQ(Variable_BuiltIn_Count(), variables);
    Runner_EarlyShutdown();

    // A header pass that saw the newer format changes what the next pass registers.
    Runner_SetConstantFlags({true, false});
    Runner_EarlyInit();
    EXPECT_NE(Code_Constant_Count(), constants);
    Runner_EarlyShutdown();
}

TEST_F(EarlyInitTest, RefusedAllocationIsARuntimeError) {
    Runner_EarlyInit();
    Process_SetExitHook([](int code) { throw ProcessExited{code}; });
    try {
        MM_ALLOC(SIZE_MAX - 8, false);
        ADD_FAILURE() << "no process exit";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(LastError().find("Memory allocation failed: Attempting to allocate " + std::to_string(SIZE_MAX - 8) +
                               " bytes"),
              std::string::npos)
        << LastError();
    Runner_EarlyShutdown();
}

}  // namespace
