// LruCache: values kept for reuse within a budget of bytes, the least recently used dropped
// first when an insertion would go over it.
//
// Each entry is stored with the bytes its caller says it costs (a count works too: one a value).
// An entry that costs more than the whole budget is never kept. Values leave the cache only
// after its lock is let go: dropping a decoded photo takes a while, and a value whose
// destructor calls back into the cache (a buffer that tells its owner it is gone) must not find
// the lock still held. What find returns is a copy made under the lock, so Value should be cheap
// to copy (a shared_ptr to the real thing).
//
// Thread-safe: every member may be called from any thread (one mutex; nothing the caller passes
// in runs under it but Hash, Equal and find's `accept`, which must not call back into the cache).
// Mutex is std::mutex, or any type with lock() and unlock() (a test's own, to see when it is
// held).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace cache {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>,
          class Mutex = std::mutex>
class LruCache {
public:
    explicit LruCache(size_t budgetBytes) : _budgetBytes(budgetBytes) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The value under `key` when `accept(value)` holds (any value without one), marked most
    // recently used and counted as a hit; otherwise nullopt, counted as a miss, and an entry
    // that was not accepted stays where it was.
    std::optional<Value> find(const Key& key) {
        return find(key, [](const Value&) { return true; });
    }
    template <class Accept>
    std::optional<Value> find(const Key& key, Accept&& accept) {
        std::lock_guard lock(_mutex);
        auto found = _index.find(key);
        if (found == _index.end() || !accept(std::as_const(found->second->value))) {
            ++_misses;
            return std::nullopt;
        }
        ++_hits;
        _lru.splice(_lru.begin(), _lru, found->second);
        return found->second->value;
    }

    // Whether `key` is held, without counting anything or marking it used.
    bool contains(const Key& key) const {
        std::lock_guard lock(_mutex);
        return _index.count(key) != 0;
    }

    // Keeps `value` under `key`, costing `bytes`, and returns it. When `key` is held already,
    // the value held is kept, marked most recently used and returned instead. A value costing
    // more than the whole budget is returned and not kept.
    // (An unkept `value` is a parameter, so it is destroyed after the lock is let go.)
    Value insert(const Key& key, Value value, size_t bytes) {
        Lru dropped;
        std::lock_guard lock(_mutex);
        if (auto found = _index.find(key); found != _index.end()) {
            _lru.splice(_lru.begin(), _lru, found->second);
            return found->second->value;
        }
        if (bytes > _budgetBytes) return value;
        add_locked(key, value, bytes, dropped);
        return value;
    }

    // Keeps `value` under `key`, costing `bytes`, in place of whatever `key` held; a value
    // costing more than the whole budget is not kept, and `key` then holds nothing.
    void assign(const Key& key, Value value, size_t bytes) {
        Lru dropped;
        std::lock_guard lock(_mutex);
        if (auto found = _index.find(key); found != _index.end()) drop_locked(found, dropped);
        if (bytes > _budgetBytes) return;
        add_locked(key, std::move(value), bytes, dropped);
    }

    // Drops every entry for which `pred(key, value)` holds; returns how many. `pred` runs under
    // the lock and must not call back into the cache.
    template <class Pred>
    size_t removeIf(Pred&& pred) {
        Lru dropped;
        std::lock_guard lock(_mutex);
        for (auto it = _lru.begin(); it != _lru.end();) {
            auto next = std::next(it);
            if (pred(std::as_const(it->key), std::as_const(it->value)))
                drop_locked(_index.find(it->key), dropped);
            it = next;
        }
        return dropped.size();
    }

    // Drops every entry; the counters are kept.
    void removeAll() {
        Lru dropped;
        std::lock_guard lock(_mutex);
        dropped.swap(_lru);
        _index.clear();
        _usedBytes = 0;
    }

    size_t budgetBytes() const { return _budgetBytes; }
    size_t usedBytes() const {
        std::lock_guard lock(_mutex);
        return _usedBytes;
    }
    size_t entryCount() const {
        std::lock_guard lock(_mutex);
        return _lru.size();
    }
    uint64_t hits() const {
        std::lock_guard lock(_mutex);
        return _hits;
    }
    uint64_t misses() const {
        std::lock_guard lock(_mutex);
        return _misses;
    }

private:
    struct Entry {
        Key key;
        Value value;
        size_t bytes;
    };
    using Lru = std::list<Entry>; // most recently used first
    using Index = std::unordered_map<Key, typename Lru::iterator, Hash, Equal>;

    // Moves the entry `found` names into `dropped`.
    void drop_locked(typename Index::iterator found, Lru& dropped) {
        auto entry = found->second;
        _usedBytes -= entry->bytes;
        _index.erase(found);
        dropped.splice(dropped.end(), _lru, entry);
    }

    // Makes room for `bytes` (at most the budget) by moving the least recently used entries
    // into `dropped`, then adds the entry as the most recently used.
    void add_locked(const Key& key, Value value, size_t bytes, Lru& dropped) {
        while (!_lru.empty() && _usedBytes + bytes > _budgetBytes)
            drop_locked(_index.find(_lru.back().key), dropped);
        _lru.push_front({key, std::move(value), bytes});
        try {
            _index.emplace(key, _lru.begin());
        } catch (...) {
            _lru.pop_front();
            throw;
        }
        _usedBytes += bytes;
    }

    const size_t _budgetBytes;
    mutable Mutex _mutex;
    Lru _lru;
    Index _index;
    size_t _usedBytes = 0;
    uint64_t _hits = 0;
    uint64_t _misses = 0;
};

} // namespace cache
