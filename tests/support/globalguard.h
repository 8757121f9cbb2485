#ifndef GLOBALGUARD_H
#define GLOBALGUARD_H

#include <functional>
#include <vector>

// Saves the Global fields a test changes and puts their values back when the
// guard goes out of scope, also when a failed check returns early:
//     GlobalGuard guard(Global::m_scale, Global::p_videolist);
//     Global::m_scale = 1.5;
class GlobalGuard
{
public:
    template<typename... Fields>
    explicit GlobalGuard(Fields &...fields)
    {
        (save(fields), ...);
    }

    ~GlobalGuard()
    {
        // Last saved, first restored: a field named twice ends as it began.
        for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it)
            (*it)();
    }

    GlobalGuard(const GlobalGuard &) = delete;
    GlobalGuard &operator=(const GlobalGuard &) = delete;

private:
    template<typename T>
    void save(T &field)
    {
        m_restore.push_back([&field, value = field] { field = value; });
    }

    std::vector<std::function<void()>> m_restore;
};

#endif // GLOBALGUARD_H
