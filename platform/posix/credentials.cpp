/*
 * Keeps a secret as hex text, in the libsecret keyring when that answers and in a file per name
 * otherwise. The system store asks the keyring through runKeyring and wait; a failed or late call
 * marks the keyring silent for that instance, and its later loads and stores go straight to the
 * file store inside it. Both stores check the name before anything else and share toHex and
 * fromHex. A worker thread hands its result back only through the KeyringCall it holds.
 */
#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libsecret/secret.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Hex holds no NUL byte, so the text can pass through the keyring's C strings: the bytes 0x0F 0xA0
// become "0fa0".
std::string toHex(std::span<const unsigned char> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Reverses toHex: "0fa0" and a newline lose the newline, then give 0 * 16 + 15 = 15 and 10 * 16 +
// 0 = 160. Empty text gives an empty vector, not nullopt.
std::optional<std::vector<unsigned char>> fromHex(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.size() % 2 != 0) return std::nullopt;
    // Only the lowercase digits that toHex writes are accepted; an uppercase "A" gives -1 and
    // fails the whole text.
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return bytes;
}

std::string errnoText() { return std::strerror(errno); }

// Secrets as hex text in owner-only files (mode 0600) of an owner-only folder.
class FileStore final : public CredentialStore {
public:
    explicit FileStore(std::string folder) : m_folder(std::move(folder)) {}

    StoredSecret load(const std::string& name) override {
        if (!isValidSecretName(name)) return {Status::Error("invalid secret name: " + name), std::nullopt};
        const std::string path = pathOf(name);
        // With O_NOFOLLOW a symbolic link in the file's place fails to open and is reported as an
        // error, not as a missing secret.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A missing file or folder is no failure: the default result has an Ok status and no
            // secret.
            if (errno == ENOENT) return {};
            return {Status::Error("can't read " + path + ": " + errnoText()), std::nullopt};
        }
        struct stat info {};
        std::string text;
        // The checks use the open descriptor, so they apply to the very file that is read, and the
        // size limit bounds the buffer allocated below.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= 4096) {
            // A key file that others could read is tightened before it is used.
            if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);
            text.resize(static_cast<std::size_t>(info.st_size));
            const ssize_t n = ::read(fd, text.data(), text.size());
            text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            return {Status::Error(path + " is not a key file"), std::nullopt};
        }
        ::close(fd);
        auto secret = fromHex(text);
        if (!secret) return {Status::Error(path + " is damaged"), std::nullopt};
        return {Status::Ok(), std::move(secret)};
    }

    Status store(const std::string& name, std::span<const unsigned char> secret) override {
        if (!isValidSecretName(name)) return Status::Error("invalid secret name: " + name);
        std::error_code error;
        // create_directories returns true only when it made the folder, so the permissions of an
        // existing one are left alone.
        if (std::filesystem::create_directories(m_folder, error))
            std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
        if (error) return Status::Error("can't create " + m_folder + ": " + error.message());
        // fromHex strips this newline again; a 32-byte key makes a file of 65 bytes.
        const std::string text = toHex(secret) + "\n";
        return replaceFileContents(pathOf(name),
                                   {reinterpret_cast<const unsigned char*>(text.data()), text.size()},
                                   FileAccess::OwnerOnly);
    }

    std::string location() const override { return m_folder; }

private:
    // Callers check the name first, because path's "/" operator would drop m_folder if the name
    // were an absolute path.
    std::string pathOf(const std::string& name) const { return (std::filesystem::path(m_folder) / (name + ".key")).string(); }

    std::string m_folder;
};

const SecretSchema* keySchema() {
    // Static, because a detached worker may still use the schema after its caller has given up.
    // Lookups match on the schema's name and the "name" attribute, so changing either hides the
    // keys already stored.
    static const SecretSchema schema = {
        "org.palmsuite.Key", SECRET_SCHEMA_NONE,
        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// One keyring call on a thread of its own. The caller waits a bounded time;
// a call that does not come back in time is left to finish on its own (it
// only touches the shared state it holds) and the keyring counts as silent.
struct KeyringCall {
    // Guards the fields below, which the worker writes and wait() reads.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    // Stays empty after a store, and after a lookup that found nothing; ok tells these from a
    // failure.
    std::optional<std::string> value;
};

// A keyring that times out is not asked again, so one SystemStore loses this wait at most once.
constexpr auto kKeyringTimeout = std::chrono::seconds(5);

// Stores when valueToStore is set, otherwise looks the name up.
std::shared_ptr<KeyringCall> runKeyring(std::string name, std::optional<std::string> valueToStore) {
    auto call = std::make_shared<KeyringCall>();
    // The thread owns copies of its arguments and a share of the call, so nothing it uses dies
    // with a caller that stops waiting.
    std::thread([call, name = std::move(name), valueToStore = std::move(valueToStore)] {
        GError* error = nullptr;
        bool ok = false;
        std::optional<std::string> value;
        if (valueToStore) {
            ok = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "Palm suite key", valueToStore->c_str(),
                                            nullptr, &error, "name", name.c_str(), nullptr);
        } else {
            gchar* found = secret_password_lookup_sync(keySchema(), nullptr, &error, "name", name.c_str(), nullptr);
            // A lookup returns null both on failure and when nothing is stored; only the error
            // tells them apart.
            ok = error == nullptr;
            if (found) {
                value = std::string(found);
                secret_password_free(found);
            }
        }
        if (error) g_error_free(error);
        // Locked only after the keyring has returned, so a hung call never holds the mutex and the
        // waiter's timeout can take effect.
        std::lock_guard lock(call->mutex);
        call->ok = ok;
        call->value = std::move(value);
        call->finished = true;
        call->done.notify_all();
    }).detach();
    return call;
}

// The keyring when it answers, the owner-only files otherwise.
class SystemStore final : public CredentialStore {
public:
    explicit SystemStore(std::string folder) : m_files(std::move(folder)) {}

    StoredSecret load(const std::string& name) override {
        if (!isValidSecretName(name)) return {Status::Error("invalid secret name: " + name), std::nullopt};
        if (keyringUsable()) {
            const auto call = runKeyring(name, std::nullopt);
            if (auto answer = wait(*call)) {
                if (*answer) {
                    if (auto bytes = fromHex(**answer)) return {Status::Ok(), std::move(bytes)};
                    // A damaged entry is reported here; the file store is not tried in its place.
                    return {Status::Error("the keyring holds a damaged key " + name), std::nullopt};
                }
                // Nothing in the keyring: a key kept in a file while no keyring ran still counts.
                return m_files.load(name);
            }
        }
        return m_files.load(name);
    }

    Status store(const std::string& name, std::span<const unsigned char> secret) override {
        if (!isValidSecretName(name)) return Status::Error("invalid secret name: " + name);
        if (keyringUsable()) {
            const auto call = runKeyring(name, toHex(secret));
            // A successful store leaves the inner value empty, so only the outer optional is
            // tested here.
            if (wait(*call)) return Status::Ok();
        }
        return m_files.store(name, secret);
    }

    // The answer can change from the keyring to the folder after a failed call, so ask after the
    // load or store it describes.
    std::string location() const override { return m_keyringSilent ? m_files.location() : "Secret Service"; }

private:
    bool keyringUsable() const { return !m_keyringSilent; }

    // The keyring's answer (a value or nothing stored), or nothing when it
    // failed or did not answer in time; then it is not asked again.
    std::optional<std::optional<std::string>> wait(KeyringCall& call) {
        // The predicate catches a worker that finished before the wait began, whose notification
        // is already gone. Returning call.value sets the outer optional even when the value is
        // empty, which load() reads as "nothing stored".
        std::unique_lock lock(call.mutex);
        if (call.done.wait_for(lock, kKeyringTimeout, [&] { return call.finished; }) && call.ok) return call.value;
        // Released before the console output, so that a late worker can still record its result
        // and end.
        lock.unlock();
        m_keyringSilent = true;
        // One flag for the process: several stores may fall silent, but the message appears once,
        // naming the first one's folder.
        static std::once_flag told;
        std::call_once(told, [this] {
            std::cout << "No keyring answered; keys are kept in owner-only files in " << m_files.location() << std::endl;
        });
        return std::nullopt;
    }

    FileStore m_files;
    // Set by wait() and never cleared, so a new instance is needed to try the keyring again.
    bool m_keyringSilent = false;
};


}  // namespace

// No folder is created here; the file store makes it at its first store().
std::unique_ptr<CredentialStore> systemCredentialStore() { return std::make_unique<SystemStore>(userConfigFolder() + "/keys"); }

std::unique_ptr<CredentialStore> fileCredentialStore(const std::string& folder) { return std::make_unique<FileStore>(folder); }

}  // namespace platform
