#pragma once

#include "patch/states/PatchStateNode.h"

class FsmPatchPrepare : public PatchStateNode {};
