#pragma once

namespace zorvik {

// Registers every component type of the launcher by name, so that templates and scenes can use them.
void RegisterLauncherComponents();

} // namespace zorvik
