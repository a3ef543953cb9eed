#pragma once

namespace zorvik {

// Registers the window's component types ("PatchWindow", "BhvApplicationQuit", "BhvBackgroundScroller") and
// the built-in "PatchWindow" template.
void RegisterPatchWindowComponents();

} // namespace zorvik
