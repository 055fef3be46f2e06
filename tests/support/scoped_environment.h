// An environment variable put back as it was at the end of the scope.
#pragma once

#include <cstdlib>
#include <string>

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const char* name) : m_name(name)
    {
        const char* value = std::getenv(name);
        m_had = value != nullptr;
        if (m_had) m_value = value;
    }
    ~ScopedEnvironment()
    {
        if (m_had) setenv(m_name, m_value.c_str(), 1);
        else unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::string m_value;
    bool m_had = false;
};
