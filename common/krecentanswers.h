#pragma once

#include <QPair>
#include <QVector>

#include <utility>

// The answers to the last Kept distinct questions, the most recently used first. For the few
// costly answers a widget asks for again and again (a text's measurements, a palette, a
// picture's digest): a handful of entries, so a scan beats hashing the key. Key needs
// operator==. Not thread-safe: for the GUI thread's caches.
template<typename Key, typename Value, int Kept>
class KRecentAnswers
{
public:
    KRecentAnswers() { m_entries.reserve(Kept); }

    // The kept answer to key, else compute()'s, which is kept from then on.
    template<typename Compute>
    Value answer(Key key, Compute compute)
    {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).first == key) {
                if (i > 0)
                    m_entries.move(i, 0);
                return m_entries.constFirst().second;
            }
        }
        Value value = compute();
        if (m_entries.size() == Kept)
            m_entries.removeLast();
        m_entries.prepend({std::move(key), value});
        return value;
    }

    void clear() { m_entries.clear(); }

private:
    QVector<QPair<Key, Value>> m_entries;
};
