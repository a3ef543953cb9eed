#pragma once

#include "runtime/engine/frontend/TextCanvas.h"
#include "runtime/engine/frontend/UiSnapshot.h"

#include <string>

namespace zorvik::engine::frontend {

// Lays the UI out on a terminal: a title row, the dialogs stacked in the middle (the newest centred and on
// top, the older ones dimmed behind it), the lines (texts and bars) near the bottom, a status row (the last
// log line) and a row naming the keys that answer the top dialog.
class TerminalScreen {
public:
    struct Chrome {
        std::string title;
        std::string status;
    };

    [[nodiscard]] static TextCanvas Compose(const UiSnapshot& ui, const Chrome& chrome, int width,
                                            int height);

    // The keys the terminal front end reads, as the key row names them.
    static constexpr const char* ConfirmKeys = "Enter/y";
    static constexpr const char* CancelKeys = "Esc/n";
};

} // namespace zorvik::engine::frontend
