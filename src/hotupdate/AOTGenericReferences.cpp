#include "hotupdate/AOTGenericReferences.h"

namespace zorvik {

const std::vector<std::string> AOTGenericReferences::PatchedAOTAssemblyList = {
    "libc.so.6",        "libfmt.so.9",          "libgcc_s.so.1",      "libsimdjson.so.14",
    "libstdc++.so.6",   "libzorvik_assets.so",  "libzorvik_base.so",  "libzorvik_engine.so",
    "libzorvik_kit.so", "libzorvik_modules.so", "libzorvik_tasks.so", "libzorvik_web.so",
};

} // namespace zorvik
