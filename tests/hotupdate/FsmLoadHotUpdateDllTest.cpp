#include "hotupdate/FsmLoadHotUpdateDll.h"

#include "LoadFlow.h"
#include "hotupdate/HotUpdateManager.h"
#include "runtime/engine/ComponentRegistry.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

using base::Level;
using hotupdate_testing::LoadFlow;
using module_testing::Bytes;
using module_testing::ReadFile;
using Line = testing_support::LogRecorder::Line;

// Builds the path from a directory fixed at compile time, so Image("zorvik_engine") reads
// zorvik_engine.meta.json there.
Bytes Image(const char* library) {
    return ReadFile(std::string(METADATA_IMAGE_DIR) + "/" + library + ".meta.json");
}

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

class FsmLoadHotUpdateDllTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key comes back empty when the build has no private half. GTEST_SKIP returns from
        // SetUp and keeps the test body from running, so the dereference below and the tests
        // themselves can count on a key.
        auto key = module_testing::BuiltInSigningKey();
        if (!key)
            GTEST_SKIP() << "the build was given a public key without its private half";
        _key = *key;
    }
    std::string _key;
};

TEST_F(FsmLoadHotUpdateDllTest, BothListsEmptyLoadNothingAndSayNothing) {
    LoadFlow flow(_key);
    flow.AddList("AOTDLLList", {});
    flow.AddList("HotUpdateDLLList", {});
    flow.Run();

    // Asserted first because Run also returns when its frames run out, and the snapshots would
    // then still be empty and look like a silent success.
    ASSERT_TRUE(flow.ReachedClearCache());
    EXPECT_TRUE(flow.LinesAtClearCache().empty());
    ASSERT_NE(HotUpdateManager::Instance(), nullptr);
    EXPECT_TRUE(HotUpdateManager::Instance()->HotUpdateAssemblies.empty());
    // Both lists are requested even though they hold nothing, and neither one is followed by a
    // request for a signature.
    EXPECT_EQ(flow.RequestsAtClearCache(), (std::vector<std::string>{"AOTDLLList", "HotUpdateDLLList"}));
}

// The second of three entries has no file. The entries around it still load and no line mentions
// the gap, unlike a missing code module, which is logged and ends its list.
TEST_F(FsmLoadHotUpdateDllTest, AMissingMetadataModuleIsSkippedSilently) {
    LoadFlow flow(_key);
    flow.AddSigned("meta/engine.json", Image("zorvik_engine"));
    flow.AddSigned("meta/kit.json", Image("zorvik_kit"));
    flow.AddList("AOTDLLList", {"meta/engine.json", "meta/missing.json", "meta/kit.json"});
    flow.AddList("HotUpdateDLLList", {});
    flow.Run();

    ASSERT_TRUE(flow.ReachedClearCache());
    EXPECT_EQ(
        flow.LinesAtClearCache(),
        (std::vector<Line>{{Level::Info, "LoadMetadataForAOTAssembly:meta/engine.json. mode:SuperSet ret:OK"},
                           {Level::Info, "LoadMetadataForAOTAssembly:meta/kit.json. mode:SuperSet ret:OK"}}));
}

TEST_F(FsmLoadHotUpdateDllTest, MetadataThatFailsIsLoggedAndTheListGoesOn) {
    LoadFlow flow(_key);
    Bytes tampered = Image("zorvik_engine");
    // Signs and releases the intact bytes first. The next two steps flip one bit and replace only
    // the file, so the old signature stays beside bytes it no longer fits. In the other order the
    // signature would cover the changed bytes and match.
    flow.AddSigned("meta/tampered.json", tampered);
    tampered.at(tampered.size() / 2) ^= 0x20;
    flow.Package().AddFile("meta/tampered.json", tampered);
    // This image is properly signed, so it passes verification and gets as far as the metadata
    // loader, which answers UnknownModule. That result is logged at Info, while the failed
    // signature before it is an Error.
    flow.AddSigned("meta/unknown.json",
                   Text(R"({"format":1,"module":"libnone.so","version":"1","symbols":[]})"));
    flow.AddSigned("meta/engine.json", Image("zorvik_engine"));
    flow.AddList("AOTDLLList", {"meta/tampered.json", "meta/unknown.json", "meta/engine.json"});
    flow.AddList("HotUpdateDLLList", {});
    flow.Run();

    ASSERT_TRUE(flow.ReachedClearCache());
    EXPECT_EQ(
        flow.LinesAtClearCache(),
        (std::vector<Line>{
            {Level::Error, "模块签名校验失败:meta/tampered.json (the signature does not match)"},
            {Level::Info, "LoadMetadataForAOTAssembly:meta/unknown.json. mode:SuperSet ret:UnknownModule"},
            {Level::Info, "LoadMetadataForAOTAssembly:meta/engine.json. mode:SuperSet ret:OK"}}));
}

// ListB.so is listed but never added to the package. ListA.so before it stays loaded with its
// component registered, and ListC.so after it is not tried.
TEST_F(FsmLoadHotUpdateDllTest, ACodeModuleThatFailsEndsTheListAndTheFlowGoesOn) {
    LoadFlow flow(_key);
    flow.AddSigned("ListA.so", ReadFile(MODULE_A));
    flow.AddSigned("ListC.so", ReadFile(MODULE_C));
    flow.AddList("AOTDLLList", {});
    flow.AddList("HotUpdateDLLList", {"ListA.so", "ListB.so", "ListC.so"});
    flow.Run();

    ASSERT_TRUE(flow.ReachedClearCache());
    EXPECT_EQ(flow.LinesAtClearCache(), (std::vector<Line>{{Level::Info, "modules::TypeList"},
                                                           {Level::Info, "加载热更新Dll:ListA.so"},
                                                           {Level::Info, "资源加载失败ListB.so"}}));
    EXPECT_EQ(flow.LoadedModuleNames(), std::vector<std::string>{"ListA.so"});
    EXPECT_TRUE(engine::ComponentRegistry::Instance().Has("ListAComponent"));
    EXPECT_FALSE(engine::ComponentRegistry::Instance().Has("ListCComponent"));
    // ListC.so is present and signed, so zero requests for it shows that the list was abandoned at
    // ListB.so, not that ListC.so was fetched and then failed.
    EXPECT_EQ(std::count(flow.RequestsAtClearCache().begin(), flow.RequestsAtClearCache().end(), "ListC.so"),
              0);
}

TEST_F(FsmLoadHotUpdateDllTest, MetadataIsLoadedBeforeTheFirstCodeModuleOneFileAtATime) {
    LoadFlow flow(_key);
    // Loads that last several frames give overlapping requests a chance to show up. If loads ended
    // at once, MaxInFlight could stay at 1 even for a state that started them all together.
    flow.Package().SetLoadFrames(3);
    flow.AddSigned("meta/engine.json", Image("zorvik_engine"));
    flow.AddSigned("meta/kit.json", Image("zorvik_kit"));
    flow.AddSigned("OrderA.so", ReadFile(MODULE_A));
    flow.AddList("AOTDLLList", {"meta/engine.json", "meta/kit.json"});
    flow.AddList("HotUpdateDLLList", {"OrderA.so"});
    flow.Run();

    ASSERT_TRUE(flow.ReachedClearCache());
    // The exact sequence carries the ordering rule: each file is followed directly by its own
    // signature, and the code list is not even requested until the last metadata signature has
    // been.
    EXPECT_EQ(
        flow.RequestsAtClearCache(),
        (std::vector<std::string>{"AOTDLLList", "meta/engine.json", "meta/engine.json.sig", "meta/kit.json",
                                  "meta/kit.json.sig", "HotUpdateDLLList", "OrderA.so", "OrderA.so.sig"}));
    EXPECT_EQ(flow.Package().MaxInFlight(), 1);
    EXPECT_EQ(flow.LinesAtClearCache().back().text, "加载热更新Dll:OrderA.so");
}

// Four ways for a signature to fail: a changed module, a changed signature, a different key and no
// signature. In each case the bad module leads the list and a good one follows, so the test also
// shows that nothing after the failure is loaded.
TEST_F(FsmLoadHotUpdateDllTest, AModuleWhoseSignatureDoesNotVerifyNeverReachesTheLoader) {
    const Bytes module = ReadFile(MODULE_A);
    // Made from the untouched module and shared by the first two cases, so each of them differs
    // from a valid pair by a single flipped bit.
    const Bytes signature = module_testing::Sign(module, _key);
    Bytes flippedModule = module;
    flippedModule.at(module.size() / 3) ^= 0x01;
    Bytes flippedSignature = signature;
    flippedSignature.at(5) ^= 0x80;
    struct Case {
        std::string name;
        Bytes module;
        // An empty optional means that no .sig file is put into the package at all, which has to
        // give its own reason and not a mismatch.
        std::optional<Bytes> signature;
        std::string reason;
    };
    const Case cases[] = {
        {"FlippedModule.so", flippedModule, signature, "the signature does not match"},
        {"FlippedSignature.so", module, flippedSignature, "the signature does not match"},
        {"OtherKey.so", module, module_testing::Sign(module, module_testing::GenerateKeyPem()),
         "the signature does not match"},
        {"Unsigned.so", module, std::nullopt, "no signature"},
    };
    for (const Case& c : cases) {
        LoadFlow flow(_key);
        // AddFile makes no release entry for the module. The expected reason still speaks of the
        // signature, which shows that the signature is judged before the release is consulted.
        flow.Package().AddFile(c.name, c.module);
        if (c.signature)
            flow.Package().AddFile(c.name + ".sig", *c.signature);
        flow.AddSigned("AfterIt.so", ReadFile(MODULE_C));
        flow.AddList("AOTDLLList", {});
        flow.AddList("HotUpdateDLLList", {c.name, "AfterIt.so"});
        flow.Run();

        ASSERT_TRUE(flow.ReachedClearCache()) << c.name;
        EXPECT_EQ(flow.LinesAtClearCache(),
                  (std::vector<Line>{{Level::Error, "模块签名校验失败:" + c.name + " (" + c.reason + ")"}}));
        // The log alone would not prove that the bytes stayed out of the process, so the memory
        // map is searched as well. That map belongs to the whole process, so a name expected to be
        // absent here must not be loaded by another test in the same run.
        EXPECT_FALSE(hotupdate_testing::ReachedTheLoader(c.name)) << c.name;
        EXPECT_FALSE(hotupdate_testing::ReachedTheLoader("AfterIt.so")) << c.name;
        EXPECT_TRUE(flow.LoadedModuleNames().empty()) << c.name;
    }
}

// A signature binds bytes, not a name: the signed release says which bytes run under which name, once.
TEST_F(FsmLoadHotUpdateDllTest, SignedBytesRunOnlyAsTheModuleTheReleaseNamesThere) {
    const Bytes moduleA = ReadFile(MODULE_A);
    const Bytes moduleC = ReadFile(MODULE_C);
    struct Case {
        std::string name;
        std::function<void(LoadFlow&)> arrange;
        std::vector<std::string> list;
        Line line;
        std::vector<std::string> loaded;
    };
    auto signedFile = [&](LoadFlow& flow, const std::string& location, const Bytes& bytes) {
        flow.Package().AddFile(location, bytes);
        flow.Package().AddFile(location + ".sig", module_testing::Sign(bytes, _key));
    };
    const Case cases[] = {
        {"moved to another name",
         [&](LoadFlow& flow) {
             signedFile(flow, "MovedA.so", moduleA);
             flow.Package().AddReleasedModule("HomeA.so", moduleA);
         },
         {"MovedA.so"},
         {Level::Error, "模块签名校验失败:MovedA.so (the signed release names no module at MovedA.so)"},
         {}},
        {"other bytes under a released name",
         [&](LoadFlow& flow) {
             signedFile(flow, "SwappedC.so", moduleA);
             flow.Package().AddReleasedModule("SwappedC.so", moduleC);
         },
         {"SwappedC.so"},
         {Level::Error, "模块签名校验失败:SwappedC.so (the bytes are not the module the signed release names "
                        "at SwappedC.so)"},
         {}},
        {"the same bytes under two released names",
         [&](LoadFlow& flow) {
             flow.AddSigned("TwiceA.so", moduleA);
             flow.AddSigned("TwiceB.so", moduleA);
         },
         {"TwiceA.so", "TwiceB.so"},
         {Level::Error, "热更新Dll重复:TwiceB.so"},
         {"TwiceA.so"}},
        {"no signed release",
         [&](LoadFlow& flow) {
             flow.AddSigned("NoReleaseA.so", moduleA);
             flow.Package().SetReleased(false);
         },
         {"NoReleaseA.so"},
         {Level::Error, "模块签名校验失败:NoReleaseA.so (no signed release vouches for the package)"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadFlow flow(_key);
        c.arrange(flow);
        flow.AddList("AOTDLLList", {});
        flow.AddList("HotUpdateDLLList", c.list);
        flow.Run();

        ASSERT_TRUE(flow.ReachedClearCache());
        EXPECT_THAT(flow.LinesAtClearCache(), ::testing::Contains(c.line));
        EXPECT_EQ(flow.LoadedModuleNames(), c.loaded);
        // A module loaded before in this process under another name is the same module, mapped once: only
        // what was refused is sure not to be mapped under its name.
        for (const auto& name : c.list)
            if (std::find(c.loaded.begin(), c.loaded.end(), name) == c.loaded.end()) {
                EXPECT_FALSE(hotupdate_testing::ReachedTheLoader(name)) << name;
            }
    }
}

// What the loading leaves open: each ends its step with a line, and the flow goes on to FsmClearCache.
TEST_F(FsmLoadHotUpdateDllTest, UnhandledCasesEndTheStepWithALine) {
    struct Case {
        const char* what;
        std::function<void(LoadFlow&)> prepare;
        std::vector<Line> lines;
        std::vector<std::string> loaded;
    };
    // Returns a function that fills both lists. The vectors are captured by value because the
    // returned function outlives the parameters of this call.
    auto lists = [](std::vector<std::string> metadata, std::vector<std::string> code) {
        return [=](LoadFlow& flow) {
            flow.AddList("AOTDLLList", metadata);
            flow.AddList("HotUpdateDLLList", code);
        };
    };
    // The expected lines are complete and ordered. With no package the same line appears twice,
    // once for each list. A broken AOTDLLList does not hold back the code list, as MissingListA.so
    // still loads after the error.
    const Case cases[] = {
        {"no package",
         [](LoadFlow&) { HotUpdatePackage::SetFinder([](const std::string&) { return nullptr; }); },
         {{Level::Info, "包获取失败"}, {Level::Info, "包获取失败"}},
         {}},
        {"metadata list missing",
         [](LoadFlow& flow) {
             flow.AddSigned("MissingListA.so", ReadFile(MODULE_A));
             flow.AddList("HotUpdateDLLList", {"MissingListA.so"});
         },
         {{Level::Error, "模块列表加载失败:AOTDLLList"},
          {Level::Info, "modules::TypeList"},
          {Level::Info, "加载热更新Dll:MissingListA.so"}},
         {"MissingListA.so"}},
        {"code list not an array of strings",
         [](LoadFlow& flow) {
             flow.AddList("AOTDLLList", {});
             // The first element is a valid name, but the number after it makes the whole list
             // invalid, so NotListedA.so is not tried and leaves no line of its own.
             flow.Package().AddText("HotUpdateDLLList", R"(["NotListedA.so", 2])");
         },
         {{Level::Error, "模块列表不是字符串的JSON数组:HotUpdateDLLList"}},
         {}},
        {"metadata list not JSON",
         [](LoadFlow& flow) {
             flow.Package().AddText("AOTDLLList", "meta/engine.json");
             flow.AddList("HotUpdateDLLList", {});
         },
         {{Level::Error, "模块列表不是字符串的JSON数组:AOTDLLList"}},
         {}},
        {"metadata list too long",
         [](LoadFlow& flow) {
             // One entry over the limit of 1024. As JSON the list takes only 12301 bytes (1025
             // names of 11 characters with quotes, 1024 commas, 2 brackets), well under the byte
             // limit, so only the count can trip.
             flow.AddList("AOTDLLList", std::vector<std::string>(1025, "meta.json"));
             flow.AddList("HotUpdateDLLList", {});
         },
         {{Level::Error, "模块列表过长:1025项,上限1024项:AOTDLLList"}},
         {}},
        {"metadata list too large",
         [](LoadFlow& flow) {
             // A single name, so the count limit cannot apply. Two characters on each side of
             // 70000 give the 70004 bytes quoted in the expected line.
             flow.Package().AddText("AOTDLLList", "[\"" + std::string(70000, 'm') + "\"]");
             flow.AddList("HotUpdateDLLList", {});
         },
         {{Level::Error, "模块列表过大:70004字节,上限65536字节:AOTDLLList"}},
         {}},
        {"a name twice",
         [&](LoadFlow& flow) {
             // The second TwiceA.so ends the list, so TwiceC.so is left out although it is signed
             // and present.
             lists({}, {"TwiceA.so", "TwiceA.so", "TwiceC.so"})(flow);
             flow.AddSigned("TwiceA.so", ReadFile(MODULE_A));
             flow.AddSigned("TwiceC.so", ReadFile(MODULE_C));
         },
         {{Level::Info, "modules::TypeList"},
          {Level::Info, "加载热更新Dll:TwiceA.so"},
          {Level::Error, "热更新Dll重复:TwiceA.so"}},
         {"TwiceA.so"}},
        {"a file without bytes",
         [&](LoadFlow& flow) {
             lists({}, {"Empty.so", "EmptyC.so"})(flow);
             // The file exists but yields no data, which is reported differently from a file that
             // cannot be loaded.
             flow.Package().AddFileWithoutBytes("Empty.so");
             flow.AddSigned("EmptyC.so", ReadFile(MODULE_C));
         },
         {{Level::Info, "获取Dll数据失败"}},
         {}},
    };
    for (const Case& c : cases) {
        LoadFlow flow(_key);
        c.prepare(flow);
        flow.Run();
        ASSERT_TRUE(flow.ReachedClearCache()) << c.what;
        EXPECT_EQ(flow.LinesAtClearCache(), c.lines) << c.what;
        EXPECT_EQ(flow.LoadedModuleNames(), c.loaded) << c.what;
    }
}

// These modules pass signature and release, so the failure comes from loading or from type
// registration. NoEntry.so is the odd one: its types cannot be resolved, yet it stays in the list
// of loaded modules, while the other two do not.
TEST_F(FsmLoadHotUpdateDllTest, BytesTheLoaderRejectsOrAModuleWithoutTypesEndTheStep) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string line;
        std::vector<std::string> loaded;
    };
    const Case cases[] = {
        {"NotElf.so", Text("signed, but not a shared object"), "加载热更新Dll失败:NotElf.so dlopen: ", {}},
        {"Throwing.so",
         ReadFile(THROWING_ENTRY_MODULE),
         "加载热更新Dll失败:Throwing.so the entry point refuses to register",
         {}},
        {"NoEntry.so",
         ReadFile(NO_ENTRY_MODULE),
         "热更新Dll类型解析失败:NoEntry.so NoEntry.so exports no ZorvikModuleRegisterTypes",
         {"NoEntry.so"}},
    };
    for (const Case& c : cases) {
        LoadFlow flow(_key);
        flow.AddSigned(c.name, c.bytes);
        flow.AddSigned("Later.so", ReadFile(MODULE_C));
        flow.AddList("AOTDLLList", {});
        flow.AddList("HotUpdateDLLList", {c.name, "Later.so"});
        flow.Run();

        ASSERT_TRUE(flow.ReachedClearCache()) << c.name;
        // Must hold before element 0 is read. A single line also means that Later.so left no trace
        // in the log.
        ASSERT_EQ(flow.LinesAtClearCache().size(), 1u) << c.name;
        EXPECT_EQ(flow.LinesAtClearCache()[0].level, Level::Error);
        // Only the start is compared, since the text after "dlopen: " comes from the system's
        // loader and can differ between systems.
        EXPECT_TRUE(flow.LinesAtClearCache()[0].text.starts_with(c.line)) << flow.LinesAtClearCache()[0].text;
        EXPECT_EQ(flow.LoadedModuleNames(), c.loaded) << c.name;
        EXPECT_FALSE(hotupdate_testing::ReachedTheLoader("Later.so")) << c.name;
    }
}

} // namespace

} // namespace zorvik
