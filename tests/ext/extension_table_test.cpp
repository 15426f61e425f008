// The package table alone: what the EXTN reader keeps, which packages preparing drops, the name
// look-up's order and the id range of calls.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "datafile/extension_chunk.h"
#include "ext/extension.h"
#include "runtime/code/data_image.h"
#include "runtime/value/value.h"

namespace {

using datafile::ExtensionFileRecord;
using datafile::ExtensionFunctionRecord;
using datafile::ExtensionPackageRecord;

ExtensionFunctionRecord Fn(const char* name, int32_t id, int args = 0) {
    ExtensionFunctionRecord f;
    f.name = name;
    f.id = id;
    f.externalName = name;
    f.argKinds.assign(size_t(args), 2);
    return f;
}

ExtensionPackageRecord Package(const char* maker, std::vector<std::optional<ExtensionFileRecord>> files) {
    ExtensionPackageRecord p;
    p.maker = maker;
    p.files = std::move(files);
    return p;
}

class ExtensionTable : public ::testing::Test {
protected:
    void SetUp() override { Extension_InstallModule(); }
    void TearDown() override { Extension_Shutdown(); }

    static bool Load(const std::vector<std::optional<ExtensionPackageRecord>>& packages) {
        datafile::Writer w;
        datafile::WriteExtensions(w, packages);
        static DataImage image;
        image = DataImage(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        EXPECT_TRUE(image.ParseFrame(&chunks, &error)) << error;
        return Extension_Load(image, chunks.at(0));
    }
};

TEST_F(ExtensionTable, ReadsPreparesFindsAndCallsById) {
    ExtensionFileRecord first;
    first.fileName = "absent.dll";
    first.functions = {Fn("shared", 3), Fn("wide", 1, 20)};
    ExtensionFileRecord second;
    second.fileName = "absent.dll";
    second.functions = {Fn("shared", 2), Fn("last", 5)};
    ExtensionFileRecord excluded;
    excluded.functions = {Fn("hidden", 9)};
    ASSERT_TRUE(Load({Package("A", {first, std::nullopt, second}), std::nullopt, Package("JaxoGames", {excluded})}));

    ASSERT_EQ(Extension_PackageCount(), 3);
    const CExtensionPackage* a = Extension_Package(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Extension_Package(1), nullptr);  // an empty slot stays empty
    ASSERT_EQ(a->files.size(), 3u);
    EXPECT_TRUE(a->files[1].functions.empty());  // a file slot of offset 0 stays an empty file
    const CExtensionFunction& wide = a->files[0].functions[1];
    EXPECT_EQ(wide.argCount, 20);
    EXPECT_EQ(wide.ArgKind(15), 2);
    EXPECT_EQ(wide.ArgKind(16), 2);  // past the sixteenth: real
    EXPECT_TRUE(a->files[0].constants.empty());

    // Before preparing the excluded package is still there; after, it is neither found nor called.
    EXPECT_EQ(Extension_Find("hidden"), 9);
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_Find("hidden"), -1);
    EXPECT_EQ(Extension_Find("shared"), 3);  // the first in package, file and function order
    EXPECT_EQ(Extension_Find("nothing"), -1);

    RValue result;
    Value_InitUndefined(&result);
    Value_SetReal(&result, 42);
    struct Case {
        int32_t id;
        bool called;
    };
    // The highest id (5) is in range; an id no function holds, the excluded one's and 6 are not.
    for (const Case& c : {Case{5, true}, Case{3, true}, Case{4, false}, Case{9, false}, Case{6, false}, Case{-1, false}}) {
        Value_SetReal(&result, 42);
        EXPECT_EQ(Extension_Call(c.id, 0, nullptr, &result), c.called) << c.id;
        // A function whose library is missing still answers the real 0.
        EXPECT_EQ(result.val, c.called ? 0.0 : 42.0) << c.id;
    }
}

TEST_F(ExtensionTable, AnEmptyChunkPreparesTablesOfOneEntry) {
    ASSERT_TRUE(Load({}));
    EXPECT_TRUE(Extension_Prepare());
    RValue result;
    Value_InitUndefined(&result);
    EXPECT_FALSE(Extension_Call(0, 0, nullptr, &result));
    EXPECT_FALSE(Extension_Call(1, 0, nullptr, &result));
}

}  // namespace
