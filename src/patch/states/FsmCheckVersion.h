#pragma once

#include "patch/states/PatchStateNode.h"

class FsmCheckVersion : public PatchStateNode {};
