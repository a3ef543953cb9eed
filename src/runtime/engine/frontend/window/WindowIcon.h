#pragma once

struct SDL_Surface;

namespace zorvik::engine::frontend {

// The launcher's icon, painted in code (a Z on the background's gradient, in a rounded square), so that no
// image file has to travel with the program. The caller frees the surface.
[[nodiscard]] SDL_Surface* PaintWindowIcon();

} // namespace zorvik::engine::frontend
