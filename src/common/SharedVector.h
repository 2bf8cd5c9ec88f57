#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace velmo {

// A vector held as a value whose elements are shared between copies and copied on the first
// change: copying the holder costs a reference count, whatever it holds, and a change through
// one copy never shows in another.
//
// Reading goes through the const interface, like a vector's. Nothing non-const hands out the
// elements for reading, so that a read never copies by accident: every change goes through
// `edit()` (or `push_back`, `clear` or an assignment), which first copies the elements when
// another holder shares them. Copies and changes of one holder happen on one thread; other
// threads may read and copy a holder they were given.
template <class T>
class SharedVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;
    using const_reference = const T&;

    SharedVector() = default;
    SharedVector(std::vector<T> items) { assign(std::move(items)); }
    SharedVector(std::initializer_list<T> items) : SharedVector(std::vector<T>(items)) {}
    SharedVector(const SharedVector&) = default;
    SharedVector& operator=(const SharedVector&) = default;
    // A holder moved from is empty.
    SharedVector(SharedVector&& other) noexcept : m_items(std::move(other.m_items)) {}
    SharedVector& operator=(SharedVector&& other) noexcept
    {
        m_items = std::move(other.m_items);
        return *this;
    }

    const std::vector<T>& items() const { return m_items ? *m_items : none(); }
    operator const std::vector<T>&() const { return items(); }

    size_type size() const { return m_items ? m_items->size() : 0; }
    bool empty() const { return !m_items || m_items->empty(); }
    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const T& operator[](size_type i) const { return (*m_items)[i]; }
    const T& at(size_type i) const { return items().at(i); }
    const T& front() const { return m_items->front(); }
    const T& back() const { return m_items->back(); }
    const T* data() const { return items().data(); }

    // Whether both hold the very same elements, so that they are equal without a look at them.
    bool sharesWith(const SharedVector& other) const { return m_items == other.m_items; }

    // The elements for a change, copied first while another holder shares them.
    std::vector<T>& edit()
    {
        if (!m_items)
            m_items = std::make_shared<std::vector<T>>();
        else if (m_items.use_count() > 1)
            m_items = std::make_shared<std::vector<T>>(*m_items);
        return *m_items;
    }
    void push_back(const T& item) { edit().push_back(item); }
    void push_back(T&& item) { edit().push_back(std::move(item)); }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    void reserve(size_type n) { edit().reserve(n); }
    // Lets go of the elements without copying them; the other holders keep theirs.
    void clear() { m_items.reset(); }

    friend bool operator==(const SharedVector& a, const SharedVector& b)
    {
        return a.m_items == b.m_items || a.items() == b.items();
    }
    friend bool operator==(const SharedVector& a, const std::vector<T>& b) { return a.items() == b; }

private:
    static const std::vector<T>& none()
    {
        static const std::vector<T> empty;
        return empty;
    }
    void assign(std::vector<T> items)
    {
        if (items.empty())
            m_items.reset();
        else
            m_items = std::make_shared<std::vector<T>>(std::move(items));
    }

    // Null while empty: an empty holder allocates nothing.
    std::shared_ptr<std::vector<T>> m_items;
};

} // namespace velmo
