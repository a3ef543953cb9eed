#pragma once

#include "patch/states/PatchStateNode.h"

class FsmClearCache : public PatchStateNode {};
