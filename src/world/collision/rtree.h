// rtree.h - RTree, a Guttman R-tree over two-dimensional rectangles with the quadratic split.
// Nodes come from a pool of fixed-size blocks with a free list, so inserting and removing
// entries does not allocate once the pool has grown to the tree's size.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

template <typename DATA, typename ELEM, typename AREA, int MAXN, int MINN>
class RTree {
    static_assert(MINN >= 1 && MINN * 2 <= MAXN + 1, "a split must be able to fill both halves");

public:
    struct Rect {
        ELEM min[2];
        ELEM max[2];
        bool operator==(const Rect&) const = default;
    };
    struct Node;
    struct Branch {
        Rect rect;
        Node* child;
        DATA data;
    };
    struct Node {
        int32_t count;
        int32_t level;  // 0 for leaves
        Branch branch[MAXN];
        Node* nextFree;
        bool IsLeaf() const { return level == 0; }
    };
    // Answers false to stop the search.
    using Callback = bool (*)(DATA data, void* context);

    explicit RTree(int32_t blockSize = 1024) : m_blockSize(blockSize > 0 ? blockSize : 1024) {
        m_root = NewNode();
        m_root->level = 0;
    }
    ~RTree() {
        for (Node* block : m_blocks) std::free(block);
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const Rect& rect, DATA data) {
        Branch b{rect, nullptr, data};
        InsertRect(b, &m_root, 0);
    }

    // True when the entry was not found.
    bool Remove(const Rect& rect, DATA data) {
        std::vector<Node*> reinsert;
        if (RemoveRect(rect, data, m_root, &reinsert)) return true;
        for (Node* node : reinsert) {
            for (int32_t i = 0; i < node->count; ++i) InsertRect(node->branch[i], &m_root, node->level);
            FreeNode(node);
        }
        if (m_root->count == 1 && !m_root->IsLeaf()) {
            Node* child = m_root->branch[0].child;
            FreeNode(m_root);
            m_root = child;
        }
        return false;
    }

    // Every leaf entry whose rectangle meets `rect` (edges included); the number of entries handed
    // to the callback. Stops as soon as the callback answers false.
    int32_t Search(const Rect& rect, Callback callback, void* context) const {
        int32_t found = 0;
        SearchNode(m_root, rect, callback, context, &found);
        return found;
    }

    // The cover of the whole tree (an empty root gives a zero rectangle).
    Rect RootCover() const { return NodeCover(m_root); }
    int32_t RootLevel() const { return m_root->level; }
    const Node* Root() const { return m_root; }

    // Every leaf entry in tree order.
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        Walk(m_root, fn);
    }

    static bool Overlap(const Rect& a, const Rect& b) {
        for (int i = 0; i < 2; ++i)
            if (a.min[i] > b.max[i] || b.min[i] > a.max[i]) return false;
        return true;
    }

private:
    // Freed nodes first, then the newest block's untouched nodes in order: a block's pages are
    // touched as the tree grows into them, not all when the block is made (an empty tree costs
    // one node's page, not the whole block's).
    Node* NewNode() {
        Node* node = m_free;
        if (node) {
            m_free = node->nextFree;
        } else {
            if (m_unused == 0) {
                auto* block = static_cast<Node*>(std::malloc(sizeof(Node) * size_t(m_blockSize)));
                if (!block) throw std::bad_alloc();
                m_blocks.push_back(block);
                m_fresh = block;
                m_unused = m_blockSize;
            }
            node = m_fresh++;
            --m_unused;
        }
        node->count = 0;
        node->level = -1;
        node->nextFree = nullptr;
        return node;
    }
    void FreeNode(Node* node) {
        node->nextFree = m_free;
        m_free = node;
    }

    static AREA Area(const Rect& r) { return AREA(r.max[0] - r.min[0]) * AREA(r.max[1] - r.min[1]); }
    static Rect Combine(const Rect& a, const Rect& b) {
        Rect r;
        for (int i = 0; i < 2; ++i) {
            r.min[i] = a.min[i] < b.min[i] ? a.min[i] : b.min[i];
            r.max[i] = a.max[i] > b.max[i] ? a.max[i] : b.max[i];
        }
        return r;
    }
    static Rect NodeCover(const Node* node) {
        if (node->count == 0) return Rect{{0, 0}, {0, 0}};
        Rect r = node->branch[0].rect;
        for (int32_t i = 1; i < node->count; ++i) r = Combine(r, node->branch[i].rect);
        return r;
    }

    // The branch needing the least enlargement to cover the rectangle; ties go to the smaller area.
    static int32_t PickBranch(const Rect& rect, const Node* node) {
        int32_t best = 0;
        AREA bestIncrease = 0, bestArea = 0;
        for (int32_t i = 0; i < node->count; ++i) {
            const AREA area = Area(node->branch[i].rect);
            const AREA increase = Area(Combine(rect, node->branch[i].rect)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    // Adds a branch; true when the node split (the other half in *newNode).
    bool AddBranch(const Branch& b, Node* node, Node** newNode) {
        if (node->count < MAXN) {
            node->branch[node->count++] = b;
            return false;
        }
        SplitNode(node, b, newNode);
        return true;
    }

    bool InsertRectRec(const Branch& b, Node* node, Node** newNode, int32_t level) {
        if (node->level > level) {
            const int32_t index = PickBranch(b.rect, node);
            Node* other = nullptr;
            if (!InsertRectRec(b, node->branch[index].child, &other, level)) {
                node->branch[index].rect = Combine(b.rect, node->branch[index].rect);
                return false;
            }
            node->branch[index].rect = NodeCover(node->branch[index].child);
            const Branch split{NodeCover(other), other, DATA{}};
            return AddBranch(split, node, newNode);
        }
        return AddBranch(b, node, newNode);
    }

    void InsertRect(const Branch& b, Node** root, int32_t level) {
        Node* newNode = nullptr;
        if (!InsertRectRec(b, *root, &newNode, level)) return;
        Node* newRoot = NewNode();
        newRoot->level = (*root)->level + 1;
        newRoot->branch[0] = Branch{NodeCover(*root), *root, DATA{}};
        newRoot->branch[1] = Branch{NodeCover(newNode), newNode, DATA{}};
        newRoot->count = 2;
        *root = newRoot;
    }

    // Quadratic split of a full node plus one branch into the node and a new one.
    void SplitNode(Node* node, const Branch& extra, Node** newNode) {
        constexpr int32_t total = MAXN + 1;
        Branch buf[total];
        for (int32_t i = 0; i < MAXN; ++i) buf[i] = node->branch[i];
        buf[MAXN] = extra;
        int32_t group[total];
        AREA area[total];
        for (int32_t i = 0; i < total; ++i) {
            group[i] = -1;
            area[i] = Area(buf[i].rect);
        }
        Rect cover[2];
        AREA coverArea[2];
        int32_t count[2] = {0, 0};
        auto classify = [&](int32_t i, int32_t g) {
            group[i] = g;
            cover[g] = count[g] == 0 ? buf[i].rect : Combine(buf[i].rect, cover[g]);
            coverArea[g] = Area(cover[g]);
            ++count[g];
        };
        // Seeds: the pair that would waste the most area together.
        int32_t seed0 = 0, seed1 = 1;
        AREA worst = 0;
        bool first = true;
        for (int32_t a = 0; a < total - 1; ++a)
            for (int32_t b = a + 1; b < total; ++b) {
                const AREA waste = Area(Combine(buf[a].rect, buf[b].rect)) - area[a] - area[b];
                if (first || waste > worst) {
                    worst = waste;
                    seed0 = a;
                    seed1 = b;
                    first = false;
                }
            }
        classify(seed0, 0);
        classify(seed1, 1);
        while (count[0] + count[1] < total && count[0] < total - MINN && count[1] < total - MINN) {
            AREA biggestDiff = -1;
            int32_t chosen = -1, betterGroup = 0;
            for (int32_t i = 0; i < total; ++i) {
                if (group[i] != -1) continue;
                const AREA growth0 = Area(Combine(buf[i].rect, cover[0])) - coverArea[0];
                const AREA growth1 = Area(Combine(buf[i].rect, cover[1])) - coverArea[1];
                AREA diff = growth1 - growth0;
                int32_t g = 0;
                if (diff < 0) {
                    g = 1;
                    diff = -diff;
                }
                if (chosen < 0 || diff > biggestDiff) {
                    biggestDiff = diff;
                    chosen = i;
                    betterGroup = g;
                } else if (diff == biggestDiff && count[g] < count[betterGroup]) {
                    chosen = i;
                    betterGroup = g;
                }
            }
            classify(chosen, betterGroup);
        }
        if (count[0] + count[1] < total) {
            const int32_t g = count[0] >= total - MINN ? 1 : 0;
            for (int32_t i = 0; i < total; ++i)
                if (group[i] == -1) classify(i, g);
        }
        const int32_t level = node->level;
        node->count = 0;
        Node* other = NewNode();
        other->level = level;
        for (int32_t i = 0; i < total; ++i) {
            Node* target = group[i] == 0 ? node : other;
            target->branch[target->count++] = buf[i];
        }
        *newNode = other;
    }

    static void DisconnectBranch(Node* node, int32_t index) {
        node->branch[index] = node->branch[node->count - 1];
        --node->count;
    }

    // True when not found. Children left with too few branches go to `reinsert`.
    bool RemoveRect(const Rect& rect, DATA data, Node* node, std::vector<Node*>* reinsert) {
        if (node->IsLeaf()) {
            for (int32_t i = 0; i < node->count; ++i)
                if (node->branch[i].data == data) {
                    DisconnectBranch(node, i);
                    return false;
                }
            return true;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect)) continue;
            Node* child = node->branch[i].child;
            if (RemoveRect(rect, data, child, reinsert)) continue;
            if (child->count >= MINN) {
                node->branch[i].rect = NodeCover(child);
            } else {
                reinsert->push_back(child);
                DisconnectBranch(node, i);
            }
            return false;
        }
        return true;
    }

    static bool SearchNode(const Node* node, const Rect& rect, Callback callback, void* context, int32_t* found) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect)) continue;
            if (!node->IsLeaf()) {
                if (!SearchNode(node->branch[i].child, rect, callback, context, found)) return false;
            } else {
                ++*found;
                if (!callback(node->branch[i].data, context)) return false;
            }
        }
        return true;
    }

    template <typename Fn>
    static void Walk(const Node* node, Fn& fn) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->IsLeaf()) fn(node->branch[i].data, node->branch[i].rect);
            else Walk(node->branch[i].child, fn);
        }
    }

    int32_t m_blockSize;
    std::vector<Node*> m_blocks;
    Node* m_free = nullptr;
    Node* m_fresh = nullptr;  // the newest block's first untouched node
    int32_t m_unused = 0;     // untouched nodes from m_fresh on
    Node* m_root = nullptr;
};
