/*
 * Picks the answer by the box's confirm button first and its text second.
 */
#include "patch/window/PatchWindowAnswers.h"

#include "patch/window/PatchWindow.h"

namespace zorvik {

engine::frontend::HeadlessFrontEnd::Answer AnswerPatchWindowBox(const engine::frontend::UiDialogView& box,
                                                                bool confirmDownload, int needsUserExit,
                                                                int forcedUpdateExit) {
    using Kind = engine::frontend::HeadlessFrontEnd::Answer::Kind;
    // Tested first, so a box without a confirm button is never confirmed, whatever its text.
    if (!box.ButtonWithRole("confirm"))
        return {Kind::Exit, forcedUpdateExit};
    // A download box that may not be confirmed falls through to needsUserExit.
    if (confirmDownload && box.content.starts_with(PatchWindow::FoundUpdateFilesPrefix))
        return {Kind::Confirm, 0};
    return {Kind::Exit, needsUserExit};
}

} // namespace zorvik
