#pragma once

#include "patch/states/PatchStateNode.h"

class FsmCheckForceUpdate : public PatchStateNode {};
