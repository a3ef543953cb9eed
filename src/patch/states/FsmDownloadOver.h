#pragma once

#include "patch/states/PatchStateNode.h"

class FsmDownloadOver : public PatchStateNode {};
