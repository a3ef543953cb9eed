#pragma once

#include "patch/states/PatchStateNode.h"

class FsmPatchDone : public PatchStateNode {};
