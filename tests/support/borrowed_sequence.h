// A sprite pointed, for a while, at a sequence it does not own: one the sequence
// manager or the test itself frees. A cleared sprite lets its own sequence go, so the
// pointer must be taken back before the sprite is cleared; the guard also takes it back
// on any way out of the test, a failed assertion's included, where it would otherwise
// be released twice.
#pragma once

#include "draw/sprite.h"

class BorrowedSequence {
public:
    BorrowedSequence(int sprite, CSequence* sequence) : m_sprite(sprite), m_sequence(sequence)
    {
        Sprite_Data(sprite)->i_sequence = sequence;
    }
    ~BorrowedSequence() { GiveBack(); }
    BorrowedSequence(const BorrowedSequence&) = delete;
    BorrowedSequence& operator=(const BorrowedSequence&) = delete;

    void GiveBack()
    {
        CSprite* sprite = Sprite_Data(m_sprite);
        if (sprite != nullptr && sprite->i_sequence == m_sequence) sprite->i_sequence = nullptr;
    }

private:
    int m_sprite;
    CSequence* m_sequence;
};
