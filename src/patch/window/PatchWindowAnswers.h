#pragma once

#include "runtime/engine/frontend/HeadlessFrontEnd.h"

namespace zorvik {

// How a front end without a person answers the patch window's boxes: `confirmDownload` confirms the download
// box; a box without a confirm button (the forced update) ends the program with `forcedUpdateExit`; any other
// box needs a person and ends it with `needsUserExit`.
[[nodiscard]] engine::frontend::HeadlessFrontEnd::Answer
AnswerPatchWindowBox(const engine::frontend::UiDialogView& box, bool confirmDownload, int needsUserExit,
                     int forcedUpdateExit);

} // namespace zorvik
