#pragma once

#include "patch/states/PatchStateNode.h"

class FsmCheckNetwork : public PatchStateNode {};
