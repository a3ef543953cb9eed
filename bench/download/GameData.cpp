// Game-like content for the update benchmarks: a binary item table (three quarters) and dialogue text (the
// rest), both generated from a fixed seed, so that they compress as game data does (3 to 4 times) instead
// of not at all as random bytes.
//   game_data OUT SIZE [--edit SEED] [--percent P] [--run BYTES]
// With --edit, P % of the bytes (default 1) are changed in runs of BYTES (default 4096) at places spread
// over the whole file by SEED: table rows rebalanced (new stats and prices for the same items) and dialogue
// lines rewritten, as a content update does. A run of 64 bytes changes single table rows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

namespace {

constexpr std::size_t RowSize = 64;

struct Row {
    std::uint32_t id;
    std::uint16_t kind;
    std::uint16_t level;
    float stats[8];
    std::uint32_t price;
    std::uint32_t flags;
    char name[16];
};
static_assert(sizeof(Row) == RowSize);

constexpr std::array<std::string_view, 24> Syllables = {"ka",  "ri",  "mo", "an",  "tel", "vor", "is", "un",
                                                        "dra", "shi", "el", "gor", "na",  "fen", "o",  "zul",
                                                        "bri", "th",  "ae", "lun", "mar", "ok",  "si", "wen"};
constexpr std::array<std::string_view, 40> Words = {
    "the",    "sword",  "of",    "king",     "you",    "must",   "find",   "river",   "north",  "village",
    "dragon", "gold",   "quest", "ancient",  "return", "with",   "my",     "brother", "lost",   "forest",
    "shield", "potion", "a",     "guard",    "tower",  "night",  "travel", "east",    "bring",  "me",
    "ten",    "wolves", "pelts", "merchant", "seek",   "temple", "light",  "dark",    "before", "dawn"};

Row MakeRow(std::uint32_t id, std::mt19937& random, bool rebalanced) {
    Row row{};
    row.id = id;
    row.kind = static_cast<std::uint16_t>(random() % 12);
    row.level = static_cast<std::uint16_t>(1 + random() % 60);
    float factor = rebalanced ? 1.15f : 1.0f;
    for (int i = 0; i < 8; ++i)
        row.stats[i] = factor * static_cast<float>((row.kind + 1) * (i + 2) * row.level / 4) / 2.0f;
    row.price = static_cast<std::uint32_t>(row.level * (row.kind + 1) * (rebalanced ? 12 : 10));
    row.flags = random() % 4 == 0 ? 1u << (random() % 8) : 0u;
    std::string name;
    for (int parts = 2 + static_cast<int>(random() % 3); parts > 0 && name.size() < 12; --parts)
        name += Syllables[random() % Syllables.size()];
    std::memcpy(row.name, name.data(), std::min(name.size(), sizeof(row.name) - 1));
    return row;
}

void WriteRows(std::vector<char>& data, std::size_t from, std::size_t to, std::mt19937& random,
               bool rebalanced) {
    for (std::size_t at = from / RowSize * RowSize; at + RowSize <= to; at += RowSize) {
        Row row = MakeRow(static_cast<std::uint32_t>(at / RowSize), random, rebalanced);
        std::memcpy(data.data() + at, &row, RowSize);
    }
}

void WriteText(std::vector<char>& data, std::size_t from, std::size_t to, std::mt19937& random) {
    std::string line;
    for (std::size_t at = from; at < to;) {
        line = "npc_" + std::to_string(random() % 400) + ":";
        for (int words = 4 + static_cast<int>(random() % 10); words > 0; --words)
            line += " " + std::string(Words[random() % Words.size()]);
        line += ".\n";
        std::size_t take = std::min(line.size(), to - at);
        std::memcpy(data.data() + at, line.data(), take);
        at += take;
    }
}

int Usage() {
    std::fprintf(stderr, "usage: game_data OUT SIZE [--edit SEED] [--percent P] [--run BYTES]\n");
    return 2;
}

} // namespace

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
    if (argc < 3)
        return Usage();
    std::size_t size = std::strtoull(argv[2], nullptr, 10);
    long seed = -1;
    double percent = 1;
    std::size_t run = 4096;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--edit")
            seed = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--percent")
            percent = std::strtod(argv[i + 1], nullptr);
        else if (option == "--run")
            run = std::max<std::size_t>(RowSize, std::strtoull(argv[i + 1], nullptr, 10));
        else
            return Usage();
    }
    std::vector<char> data(size);
    std::size_t tableEnd = size / 4 * 3 / RowSize * RowSize;
    std::mt19937 base(12345);
    WriteRows(data, 0, tableEnd, base, false);
    WriteText(data, tableEnd, size, base);
    if (seed >= 0) {
        std::mt19937 edits(static_cast<std::uint32_t>(seed));
        auto runs =
            static_cast<std::size_t>(static_cast<double>(size) * percent / 100.0 / static_cast<double>(run));
        for (std::size_t i = 0; i < runs; ++i) {
            std::size_t at = edits() % (size - run);
            if (at + run <= tableEnd)
                WriteRows(data, at, at + run, edits, true);
            else
                WriteText(data, std::max(at, tableEnd), at + run, edits);
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return out ? 0 : 1;
}
