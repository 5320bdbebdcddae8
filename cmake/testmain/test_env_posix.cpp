/*
 * Maps the calls straight onto POSIX functions; the private registry is just a file path handed on
 * through an environment variable.
 */
#include "test_env.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace suite_test {

void setEnv(const std::string& name, const std::string& value, bool replace) {
    ::setenv(name.c_str(), value.c_str(), replace ? 1 : 0);
}

void unsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

long processId() { return static_cast<long>(::getpid()); }

PrivateRegistry::PrivateRegistry(const std::string& folder) : m_name(folder + "/registry") {
    // Clears what an earlier object left in the same folder; a missing file is no error.
    std::filesystem::remove(m_name);
    setEnv("PALM_REGISTRY_FILE", m_name);
}

PrivateRegistry::~PrivateRegistry() { unsetEnv("PALM_REGISTRY_FILE"); }

}  // namespace suite_test
