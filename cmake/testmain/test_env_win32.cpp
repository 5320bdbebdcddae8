/*
 * Keeps both copies of the environment in step and points HKEY_CURRENT_USER at a separate key
 * while a PrivateRegistry lives.
 */
#include "test_env.h"

#include <windows.h>

#include <cstdlib>

namespace suite_test {

void setEnv(const std::string& name, const std::string& value, bool replace) {
    if (!replace && std::getenv(name.c_str())) return;
    // Both the C library's copy (getenv) and the process's (GetEnvironmentVariable).
    ::_putenv_s(name.c_str(), value.c_str());
    ::SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void unsetEnv(const std::string& name) {
    ::_putenv_s(name.c_str(), "");
    ::SetEnvironmentVariableA(name.c_str(), nullptr);
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

namespace {
constexpr const char* kTestRoot = "Software\\palm-suite-tests";
}

PrivateRegistry::PrivateRegistry(const std::string&) {
    static int count = 0;
    // Process 1234 gets names ending in 1234-1, then 1234-2, so its objects never share a key.
    m_name = std::string(kTestRoot) + "\\" + std::to_string(processId()) + "-" + std::to_string(++count);
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, m_name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
    // The system keeps its own reference to the key, so the handle can be closed at once.
    const LONG overridden = ::RegOverridePredefKey(HKEY_CURRENT_USER, key);
    ::RegCloseKey(key);
    if (overridden != ERROR_SUCCESS) std::abort();
}

// The redirection must end first: m_name is relative to the real HKEY_CURRENT_USER and would not
// be found beneath the redirected one.
PrivateRegistry::~PrivateRegistry() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, m_name.c_str());
}

}  // namespace suite_test
