#pragma once

#include "patch/states/PatchStateNode.h"

class FsmDownloadFiles : public PatchStateNode {};
