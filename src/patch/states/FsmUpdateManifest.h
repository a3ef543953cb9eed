#pragma once

#include "patch/states/PatchStateNode.h"

class FsmUpdateManifest : public PatchStateNode {};
