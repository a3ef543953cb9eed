#pragma once

#include "patch/states/PatchStateNode.h"

class FsmInitialize : public PatchStateNode {};
