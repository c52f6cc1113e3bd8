// Dynamic bounding-volume tree: a binary tree of axis-aligned boxes over a changing set of
// objects, queried with a box. No lock: one thread (the owning manager's) uses a tree; the
// node pool itself is thread-safe.
#pragma once

#include <new>

#include "BaseUtils/Containers/BUDbvtNode.h"
#include "BaseUtils/Containers/BUDynCollideCallback.h"
#include "Platform/Os/Log.h"

template <class T>
class BUDynBoundingVolumeTree {
public:
    using Node = BUDbvtNode<T>;

    BUDynBoundingVolumeTree() = default;
    // Frees whatever nodes are left.
    ~BUDynBoundingVolumeTree() {
        if (mpRoot) RecursiveDeleteNode(this, mpRoot);
    }
    BUDynBoundingVolumeTree(const BUDynBoundingVolumeTree&) = delete;
    BUDynBoundingVolumeTree& operator=(const BUDynBoundingVolumeTree&) = delete;

    // Adds a leaf for object with its box and returns it; the object keeps it for Remove.
    // Null (tree unchanged, logged) when the node pool cannot supply the nodes.
    Node* Insert(T* object, const BUAABB& box);

    // Removes a leaf returned by Insert and clears the caller's pointer to it.
    void Remove(Node*& leaf);

    // Calls callback.Process for every leaf whose box overlaps box (touching counts), depth
    // first with child 1 before child 0, until Process returns 0. However deep the tree,
    // no overlapping leaf is skipped.
    void Collide(const BUAABB& box, BUDynCollideCallback<T>& callback) const;

    // Frees the subtree under node (children first, child 0 before child 1); clears the root
    // when node is the root. Iterative, so a degenerate tree cannot exhaust the stack.
    static void RecursiveDeleteNode(BUDynBoundingVolumeTree* tree, Node* node);

    Node* GetRoot() const { return mpRoot; }

    // Walks the tree: parent links, leaves with objects, internal nodes with two children
    // whose boxes they contain. Returns false on the first broken rule; counts the leaves.
    bool Validate(unsigned* leafCount = nullptr) const;

private:
    static constexpr unsigned kLocalStack = 64;

    static bool Contains(const BUAABB& outer, const BUAABB& inner) {
        return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
               outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
    }
    static bool Overlaps(const BUAABB& a, const BUAABB& b) {
        return !(a.min.x > b.max.x || a.max.x < b.min.x || a.min.y > b.max.y || a.max.y < b.min.y ||
                 a.min.z > b.max.z || a.max.z < b.min.z);
    }
    static BUAABB Union(const BUAABB& a, const BUAABB& b) {
        return BUAABB(BUVector3(a.min.x < b.min.x ? a.min.x : b.min.x, a.min.y < b.min.y ? a.min.y : b.min.y,
                                a.min.z < b.min.z ? a.min.z : b.min.z),
                      BUVector3(a.max.x > b.max.x ? a.max.x : b.max.x, a.max.y > b.max.y ? a.max.y : b.max.y,
                                a.max.z > b.max.z ? a.max.z : b.max.z));
    }
    static float Proximity(const BUAABB& a, const BUAABB& b) {
        const float dx = (a.min.x + a.max.x) - (b.min.x + b.max.x);
        const float dy = (a.min.y + a.max.y) - (b.min.y + b.max.y);
        const float dz = (a.min.z + a.max.z) - (b.min.z + b.max.z);
        return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) + (dz < 0 ? -dz : dz);
    }
    static Node* NewNode(Node* parent, const BUAABB& box, T* object) {
        Node* n = new Node;
        if (!n) return nullptr;
        n->mpParent = parent;
        n->mpChildren[0] = n->mpChildren[1] = nullptr;
        n->mBox = box;
        n->mpUserObject = object;
        return n;
    }

    Node* mpRoot = nullptr;
};

template <class T>
BUDbvtNode<T>* BUDynBoundingVolumeTree<T>::Insert(T* object, const BUAABB& box) {
    Node* leaf = NewNode(nullptr, box, object);
    if (!leaf) {
        VK_LOG("memory", "volume tree: no node for a new leaf");
        return nullptr;
    }
    if (!mpRoot) {
        mpRoot = leaf;
        return leaf;
    }
    Node* s = mpRoot;
    while (!s->IsLeaf()) {
        // Towards the child whose centre is nearer; ties go to child 1.
        s = Proximity(box, s->mpChildren[0]->mBox) >= Proximity(box, s->mpChildren[1]->mBox) ? s->mpChildren[1]
                                                                                            : s->mpChildren[0];
    }
    Node* former = s->mpParent;
    Node* p = NewNode(former, Union(s->mBox, box), nullptr);
    if (!p) {
        VK_LOG("memory", "volume tree: no node for a new branch");
        delete leaf;
        return nullptr;
    }
    p->mpChildren[0] = s;
    p->mpChildren[1] = leaf;
    s->mpParent = p;
    leaf->mpParent = p;
    if (!former) {
        mpRoot = p;
        return leaf;
    }
    former->mpChildren[former->mpChildren[1] == s ? 1 : 0] = p;
    // Refit upward until an ancestor already contains the grown child.
    Node* child = p;
    for (Node* n = former; n && !Contains(n->mBox, child->mBox); n = n->mpParent) {
        n->mBox = Union(n->mpChildren[0]->mBox, n->mpChildren[1]->mBox);
        child = n;
    }
    return leaf;
}

template <class T>
void BUDynBoundingVolumeTree<T>::Remove(Node*& leaf) {
    if (!leaf) return;
    if (leaf == mpRoot) {
        mpRoot = nullptr;
    } else {
        Node* p = leaf->mpParent;
        Node* g = p->mpParent;
        Node* sibling = p->mpChildren[p->mpChildren[0] == leaf ? 1 : 0];
        if (g) {
            g->mpChildren[g->mpChildren[1] == p ? 1 : 0] = sibling;
            sibling->mpParent = g;
            delete p;
            // Refit upward until a box stays the same.
            for (Node* n = g; n; n = n->mpParent) {
                const BUAABB before = n->mBox;
                n->mBox = Union(n->mpChildren[0]->mBox, n->mpChildren[1]->mBox);
                if (n->mBox.min == before.min && n->mBox.max == before.max) break;
            }
        } else {
            mpRoot = sibling;
            sibling->mpParent = nullptr;
            delete p;
        }
    }
    delete leaf;
    leaf = nullptr;
}

template <class T>
void BUDynBoundingVolumeTree<T>::Collide(const BUAABB& box, BUDynCollideCallback<T>& callback) const {
    if (!mpRoot) return;
    // A local stack serves balanced trees without allocating; a deeper (unbalanced) tree
    // moves the stack to the heap and grows it rather than skip any subtree.
    Node* local[kLocalStack];
    Node** stack = local;
    unsigned capacity = kLocalStack;
    unsigned count = 0;
    stack[count++] = mpRoot;
    while (count > 0) {
        Node* n = stack[--count];
        if (!Overlaps(n->mBox, box)) continue;
        if (n->IsLeaf()) {
            if (callback.Process(n) == 0) break;
            continue;
        }
        if (count + 2 > capacity) {
            Node** bigger = new (std::nothrow) Node*[capacity * 2];
            if (!bigger) {
                // Out of memory: finishing the query would need the stack; report the loss.
                VK_LOG("memory", "volume tree: query stack cannot grow past %u entries; hits lost", capacity);
                break;
            }
            for (unsigned i = 0; i < count; ++i) bigger[i] = stack[i];
            if (stack != local) delete[] stack;
            stack = bigger;
            capacity *= 2;
        }
        stack[count++] = n->mpChildren[0];
        stack[count++] = n->mpChildren[1];
    }
    if (stack != local) delete[] stack;
}

template <class T>
void BUDynBoundingVolumeTree<T>::RecursiveDeleteNode(BUDynBoundingVolumeTree* tree, Node* node) {
    if (!node) return;
    auto firstLeaf = [](Node* n) {
        while (!n->IsLeaf()) n = n->mpChildren[0];
        return n;
    };
    Node* cur = firstLeaf(node);
    for (;;) {
        Node* parent = cur == node ? nullptr : cur->mpParent;
        const bool wasChild0 = parent && parent->mpChildren[0] == cur;
        if (tree && tree->mpRoot == cur) tree->mpRoot = nullptr;
        delete cur;
        if (!parent) break;
        cur = wasChild0 ? firstLeaf(parent->mpChildren[1]) : parent;
    }
}

template <class T>
bool BUDynBoundingVolumeTree<T>::Validate(unsigned* leafCount) const {
    unsigned leaves = 0;
    bool ok = true;
    if (mpRoot && mpRoot->mpParent) ok = false;
    // Walk by parent links (no stack needed): down child 0 first, then child 1.
    Node* n = mpRoot;
    while (ok && n) {
        if (n->IsLeaf()) {
            if (n->mpChildren[0] || !n->mpUserObject) ok = false;
            ++leaves;
        } else {
            Node* c0 = n->mpChildren[0];
            Node* c1 = n->mpChildren[1];
            if (!c0 || c0->mpParent != n || c1->mpParent != n || n->mpUserObject) ok = false;
            else if (!Contains(n->mBox, c0->mBox) || !Contains(n->mBox, c1->mBox)) ok = false;
            if (ok) {
                n = c0;
                continue;
            }
            break;
        }
        // Next: climb until we leave a child 0 whose sibling is still to be walked.
        while (n != mpRoot && n->mpParent->mpChildren[1] == n) n = n->mpParent;
        n = n == mpRoot ? nullptr : n->mpParent->mpChildren[1];
    }
    if (leafCount) *leafCount = leaves;
    return ok;
}
