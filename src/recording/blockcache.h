#pragma once

#include "recording/recordingformat.h"

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace wavelo::recording {

// Decoded blocks of rows within a budget of bytes, the least recently used dropped first: a view
// that pans over as many blocks as its columns finds the blocks it showed a moment ago.
class BlockCache {
public:
    explicit BlockCache(size_t budgetBytes) : m_budget(budgetBytes) {}

    // The rows of `block`, now the most recently used; nullptr when not kept.
    const std::vector<RecordedFrame>* find(size_t block) {
        const auto found = m_blocks.find(block);
        if (found == m_blocks.end())
            return nullptr;
        m_use.splice(m_use.begin(), m_use, found->second.use);
        return &found->second.rows;
    }
    // Keeps `rows` as `block`'s, dropping the least recently used blocks while the budget
    // would be passed; the new block is kept even when it alone passes it. Pointers handed out
    // before may no longer be valid.
    const std::vector<RecordedFrame>* insert(size_t block, std::vector<RecordedFrame> rows) {
        erase(block);
        const size_t bytes = bytesOf(rows);
        while (!m_use.empty() && m_bytes + bytes > m_budget)
            erase(m_use.back());
        m_use.push_front(block);
        m_bytes += bytes;
        return &m_blocks.emplace(block, Entry{std::move(rows), m_use.begin()}).first->second.rows;
    }
    // Drops the blocks from `firstBlock` on: those a growing file may have changed.
    void eraseFrom(size_t firstBlock) { eraseRange(firstBlock, SIZE_MAX); }
    // Drops the blocks numbered from `first` to `last`, both included.
    void eraseRange(size_t first, size_t last) {
        for (auto it = m_use.begin(); it != m_use.end();) {
            const size_t block = *it++;
            if (block >= first && block <= last)
                erase(block);
        }
    }
    void clear() {
        m_blocks.clear();
        m_use.clear();
        m_bytes = 0;
    }
    size_t blocks() const { return m_blocks.size(); }
    size_t bytes() const { return m_bytes; }
    size_t budget() const { return m_budget; }

    // What a block costs: its rows and the bookkeeping beside them.
    static size_t bytesOf(const std::vector<RecordedFrame>& rows) {
        return rows.capacity() * sizeof(RecordedFrame) + EntryBytes;
    }

private:
    struct Entry {
        std::vector<RecordedFrame> rows;
        std::list<size_t>::iterator use;
    };
    // A map node and a list node, about.
    static constexpr size_t EntryBytes = 96;

    void erase(size_t block) {
        const auto found = m_blocks.find(block);
        if (found == m_blocks.end())
            return;
        m_bytes -= bytesOf(found->second.rows);
        m_use.erase(found->second.use);
        m_blocks.erase(found);
    }

    size_t m_budget;
    size_t m_bytes = 0;
    // The blocks kept, the most recently used first.
    std::list<size_t> m_use;
    std::unordered_map<size_t, Entry> m_blocks;
};

} // namespace wavelo::recording
