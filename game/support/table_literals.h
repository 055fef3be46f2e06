// The game's data tables as script values: array literals of a table's items, and the
// case tables of switches over a table's texts. A table's items are spelled out once,
// in the table, not in a call of fifteen or forty arguments.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "support/game_support.h"

// A constant array literal (QFTWS_CreateConstantArray): element i a copy of items[i].
// Each call makes a new array, as a literal does.
template <std::size_t N>
QFRValue ConstantArray(CInstance* self, const QFRValue (&items)[N])
{
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        QFRValue out;
        QFTWS_CreateConstantArray(out, self, int(N), &items[I]...);
        return out;
    }(std::make_index_sequence<N>{});
}

// An array literal of computed items ("@@NewTWSArray@@"), as NewArray.
template <std::size_t N>
QFRValue ComputedArray(CInstance* self, CInstance* other, const QFRValue (&items)[N])
{
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return NewArray(self, other, {items[I]...});
    }(std::make_index_sequence<N>{});
}

// The case table of a switch over N constant texts, label(i) selecting case i; a
// switch keeps it in a static, made on first use (SQFCaseEntry::Select reads it).
template <std::size_t N, class Label>
std::array<SQFCaseEntry, N> TextCases(Label label)
{
    std::array<SQFCaseEntry, N> entries{};
    for (std::size_t i = 0; i < N; ++i) entries[i] = {Str(label(i)), int32_t(i)};
    return entries;
}
