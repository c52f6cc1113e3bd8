// An intrusive doubly linked list: elements carry their own mpNext and mpPrev pointers.
#pragma once

#include <cstdint>

// T has public members `T* mpNext` and `T* mpPrev`. No lock: the owner serialises access.
template <class T>
class BUDoubleList {
public:
    BUDoubleList() = default;

    // Appends an element that is in no list.
    void Append(T* e) {
        e->mpPrev = mpLast;
        e->mpNext = nullptr;
        if (mpLast) mpLast->mpNext = e;
        else mpFirst = e;
        mpLast = e;
        ++muiCount;
    }

    // Unlinks an element of this list, joining its neighbours.
    void Remove(T* e) {
        if (e->mpPrev) e->mpPrev->mpNext = e->mpNext;
        else mpFirst = e->mpNext;
        if (e->mpNext) e->mpNext->mpPrev = e->mpPrev;
        else mpLast = e->mpPrev;
        e->mpNext = e->mpPrev = nullptr;
        --muiCount;
    }

    T* GetFirst() const { return mpFirst; }
    T* GetLast() const { return mpLast; }
    uint32_t GetCount() const { return muiCount; }

    // Checks links both ways and the count.
    bool Validate() const {
        uint32_t n = 0;
        T* prev = nullptr;
        for (T* e = mpFirst; e; e = e->mpNext) {
            if (e->mpPrev != prev || ++n > muiCount) return false;
            prev = e;
        }
        return prev == mpLast && n == muiCount;
    }

private:
    T* mpFirst = nullptr;
    T* mpLast = nullptr;
    uint32_t muiCount = 0;
};
