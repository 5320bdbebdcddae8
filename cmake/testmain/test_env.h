#pragma once

// The few process calls that tests need and that differ between Windows and
// other systems (test_env_posix.cpp, test_env_win32.cpp).
#include <string>

namespace suite_test {

// Sets an environment variable; an existing one is kept unless `replace`.
void setEnv(const std::string& name, const std::string& value, bool replace = true);
void unsetEnv(const std::string& name);
// The id of this process, for names of private temporary folders.
long processId();

// A registry of the test's own while the object lives, empty at first. On
// Windows HKEY_CURRENT_USER of the process is redirected to a fresh key,
// removed again afterwards; elsewhere PALM_REGISTRY_FILE names a file in
// `folder`.
class PrivateRegistry {
public:
    explicit PrivateRegistry(const std::string& folder);
    ~PrivateRegistry();
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

private:
    std::string m_name;
};

}  // namespace suite_test
