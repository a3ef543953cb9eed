#pragma once

#include "patch/states/PatchStateNode.h"

class FsmUpdateVersion : public PatchStateNode {};
