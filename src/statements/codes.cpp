#include "statements/codes.hpp"

#include <cstdint>

namespace quelbrin {

namespace {

// A token of up to eight bytes packed into one number, so that a lookup is
// one hash and one comparison. Tokens hold no NUL bytes, so no two
// tokens pack alike.
constexpr std::size_t longestPacked = 8;

constexpr std::uint64_t packed(std::string_view token) {
    std::uint64_t key = 0;
    for (std::size_t at = 0; at < token.size(); ++at) {
        key |= std::uint64_t{static_cast<unsigned char>(token[at])} << (8 * at);
    }
    return key;
}

// Mnemonics hash to distinct slots of a 128-entry table: the multiplier is
// the first of a fixed sequence of odd numbers that separates them.
constexpr int slotBits = 7;

constexpr std::size_t slotOf(std::uint64_t key, std::uint64_t multiplier) {
    return static_cast<std::size_t>((key * multiplier) >> (64 - slotBits));
}

constexpr bool separatesAll(std::uint64_t multiplier) {
    std::array<bool, 1 << slotBits> taken{};
    for (const Code& row : codes) {
        const std::size_t slot = slotOf(packed(row.mnemonic), multiplier);
        if (taken[slot]) return false;
        taken[slot] = true;
    }
    return true;
}

constexpr std::uint64_t slotMultiplier = [] {
    std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    while (!separatesAll(multiplier)) multiplier += 0xD1B54A32D192ED04u;
    return multiplier;
}();

struct Slot {
    std::uint64_t key = 0;  // no token packs to 0
    int code = -1;
};

constexpr auto slots = [] {
    std::array<Slot, 1 << slotBits> table{};
    for (std::size_t index = 0; index < codes.size(); ++index) {
        const std::uint64_t key = packed(codes[index].mnemonic);
        table[slotOf(key, slotMultiplier)] = {key, static_cast<int>(index)};
    }
    return table;
}();

}  // namespace

int lookupOpcode(std::string_view token) {
    if (token.size() > longestPacked) return -1;
    const std::uint64_t key = packed(token);
    const Slot& slot = slots[slotOf(key, slotMultiplier)];
    return slot.key == key ? slot.code : -1;
}

}  // namespace quelbrin
