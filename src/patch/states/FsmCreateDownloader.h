#pragma once

#include "patch/states/PatchStateNode.h"

class FsmCreateDownloader : public PatchStateNode {};
