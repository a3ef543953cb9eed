#pragma once

#include "patch/states/PatchStateNode.h"

class FsmLoadHotUpdateDll : public PatchStateNode {};
