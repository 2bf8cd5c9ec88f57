#pragma once

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace velmo {

// An ordered list of records with an `id`, and beside it a hash from id to position, so that a
// look-up by id costs the same with sixty thousand records as with ten.
//
// The list is read through the const interface. Whatever can add, remove, reorder or renumber
// records goes through `edit()` (or an assignment), which marks the hash stale; the next look-up
// rebuilds it once. `item(i)` changes a record's other fields in place and keeps the hash. A
// look-up still checks that the record it found carries the id asked for, so a hit is never
// wrong even if a record's id was changed in place.
//
// The records are shared on copy and copied on the first change (`shared()` hands out the
// list as it stands for a save written on another thread): taking the list costs nothing,
// and a change while it is shared copies it once. Copies and changes happen on one thread
// only; another thread may read a shared list while its owner keeps it.
//
// Views keep pointers into the records as they were when the owner last announced a change of
// the list. Records the list lets go of (copied away from a save that shares them, or replaced
// by an assignment) therefore stay alive until the next announcement (`announced()`): a view
// is never left pointing at freed records, even by a writer that copied the list and then
// found nothing to change.
template <class T>
class IdIndexedList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    IdIndexedList() = default;
    IdIndexedList(std::vector<T> items) : m_items(std::make_shared<std::vector<T>>(std::move(items))) {}
    IdIndexedList(const IdIndexedList&) = default;
    IdIndexedList& operator=(const IdIndexedList& other)
    {
        if (this == &other)
            return *this;
        m_letGo.push_back(m_items);
        m_letGo.insert(m_letGo.end(), other.m_letGo.begin(), other.m_letGo.end());
        m_items = other.m_items;
        m_index = other.m_index;
        m_stale = other.m_stale;
        return *this;
    }
    // A list moved from is empty, never without records.
    IdIndexedList(IdIndexedList&& other) noexcept
        : m_items(std::exchange(other.m_items, noRecords()))
        , m_index(std::move(other.m_index))
        , m_stale(std::exchange(other.m_stale, true))
        , m_letGo(std::move(other.m_letGo))
    {}
    IdIndexedList& operator=(IdIndexedList&& other) noexcept
    {
        if (this == &other)
            return *this;
        m_letGo.push_back(std::move(m_items));
        m_letGo.insert(m_letGo.end(), std::make_move_iterator(other.m_letGo.begin()),
                       std::make_move_iterator(other.m_letGo.end()));
        other.m_letGo.clear();
        m_items = std::exchange(other.m_items, noRecords());
        m_index = std::move(other.m_index);
        m_stale = std::exchange(other.m_stale, true);
        return *this;
    }
    IdIndexedList& operator=(std::vector<T> items)
    {
        m_letGo.push_back(std::move(m_items));
        m_items = std::make_shared<std::vector<T>>(std::move(items));
        m_stale = true;
        return *this;
    }

    const std::vector<T>& items() const { return *m_items; }
    operator const std::vector<T>&() const { return *m_items; }
    // The records as they stand now, unchanged by whatever this list does later.
    std::shared_ptr<const std::vector<T>> shared() const { return m_items; }

    size_t size() const { return m_items->size(); }
    bool empty() const { return m_items->empty(); }
    const_iterator begin() const { return m_items->begin(); }
    const_iterator end() const { return m_items->end(); }
    const T& operator[](size_t i) const { return (*m_items)[i]; }
    const T& front() const { return m_items->front(); }
    const T& back() const { return m_items->back(); }

    // The list for a change of its membership or order; the index follows on the next look-up.
    std::vector<T>& edit()
    {
        m_stale = true;
        return own();
    }
    // Removes the record at `i` and hands it back.
    T take(size_t i)
    {
        std::vector<T>& items = edit();
        T taken = std::move(items[i]);
        items.erase(items.begin() + qsizetype(i));
        return taken;
    }
    // Appending keeps the index: loading or importing one record at a time stays linear.
    void push_back(T record)
    {
        std::vector<T>& items = own();
        if (!m_stale && !m_index.contains(record.id))
            m_index.insert(record.id, qsizetype(items.size()));
        items.push_back(std::move(record));
    }
    // Puts a record at `index`, kept within the list.
    void insertAt(qint64 index, T record)
    {
        std::vector<T>& items = edit();
        const qint64 at = std::clamp<qint64>(index, 0, qint64(items.size()));
        items.insert(items.begin() + at, std::move(record));
    }
    // A record whose fields change while its id and place stay. Like edit(), this copies a
    // shared list: ask for it only to change the record, and announce the change.
    T& item(size_t i) { return own()[i]; }

    // The owner told the views of the list as it stands: records let go of before are freed
    // (once no save holds them either).
    void announced() { m_letGo.clear(); }
    // Whether records let go of are still kept for the views.
    bool holdsRecordsLetGo() const { return !m_letGo.empty(); }

    // The position of the record with this id, or -1.
    qsizetype indexOf(const QUuid& id) const
    {
        if (!m_stale) {
            const auto found = m_index.constFind(id);
            if (found == m_index.cend())
                return -1;
            if ((*m_items)[size_t(*found)].id == id)
                return *found;
        }
        rebuild();
        return m_index.value(id, -1);
    }

private:
    static std::shared_ptr<std::vector<T>> noRecords() { return std::make_shared<std::vector<T>>(); }

    // The records, copied first while anyone else shares them.
    std::vector<T>& own()
    {
        if (m_items.use_count() > 1) {
            auto copy = std::make_shared<std::vector<T>>(*m_items);
            m_letGo.push_back(std::exchange(m_items, std::move(copy)));
        }
        return *m_items;
    }

    void rebuild() const
    {
        const std::vector<T>& items = *m_items;
        m_index.clear();
        m_index.reserve(qsizetype(items.size()));
        // The first of repeated ids answers, as a scan from the front would.
        for (qsizetype i = qsizetype(items.size()) - 1; i >= 0; --i)
            m_index.insert(items[size_t(i)].id, i);
        m_stale = false;
    }

    std::shared_ptr<std::vector<T>> m_items = noRecords();
    mutable QHash<QUuid, qsizetype> m_index;
    mutable bool m_stale = true;
    // Records this list let go of since the last announcement (see above).
    std::vector<std::shared_ptr<std::vector<T>>> m_letGo;
};

} // namespace velmo
