#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// What CredentialStore::load found.
struct StoredSecret {
    Status status = Status::Ok();                      // the store could not be read
    std::optional<std::vector<unsigned char>> secret;  // nothing stored under the name
};

// Small secrets (encryption keys) of the current user, kept where the
// operating system protects them. Names are short identifiers chosen by the
// program ([A-Za-z0-9._-]); other characters are refused. An instance may be
// used from one thread at a time.
// Whether `name` may name a secret: 1 to 64 letters, digits, ".", "_" or "-",
// and not "." or "..", so that a name can never lead out of a store's folder.
bool isValidSecretName(const std::string& name);

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    virtual StoredSecret load(const std::string& name) = 0;
    // Stores `secret` under `name`, replacing what was there.
    virtual Status store(const std::string& name, std::span<const unsigned char> secret) = 0;
    // Where the secrets live, for messages ("Secret Service", a file path).
    virtual std::string location() const = 0;
};

// The store of the running system. On Windows: files in the user's
// application-data folder sealed with DPAPI for the current user. Elsewhere:
// the Secret Service keyring when one answers, otherwise files readable only
// by their owner in the user's config folder (said once on the console).
// Keyring calls run on a worker thread of their own and are given up after a
// few seconds, so a caller never waits on a hung keyring for long.
std::unique_ptr<CredentialStore> systemCredentialStore();

// Secrets in files of `folder` (created when missing, owner-only): on Windows
// sealed with DPAPI, elsewhere readable and writable by their owner only.
// Never the keyring; tests and systems without one use this.
std::unique_ptr<CredentialStore> fileCredentialStore(const std::string& folder);

}  // namespace platform
