// The visitor of a bounding-volume tree query: called once per leaf whose box overlaps.
#pragma once

template <class T>
class BUDbvtNode;

template <class T>
class BUDynCollideCallback {
public:
    virtual ~BUDynCollideCallback() = default;
    // Called for a leaf of the query; return nonzero to go on, 0 to end the query.
    virtual int Process(const BUDbvtNode<T>* leaf) = 0;
};
