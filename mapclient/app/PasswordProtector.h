#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credentials.h"
#include "util/Console.h"

// Turns the password of the preferences into the form written to
// "preference.ini" and back: a libsodium secret box under a key that lives in
// the platform's credential store, never in the preference file. The key is
// fetched (or made) on first use and kept in memory for the life of the
// object. Safe to call from any thread.
class PasswordProtector {
public:
    // Name of the key in the credential store.
    static constexpr const char* KEY_NAME = "mapclient-preference";

    explicit PasswordProtector(std::unique_ptr<platform::CredentialStore> store);
    ~PasswordProtector();
    PasswordProtector(const PasswordProtector&) = delete;
    PasswordProtector& operator=(const PasswordProtector&) = delete;

    // Where it says why no key can be had. Set before the first use.
    mcutil::Console console;

    // The protected form of `password` (UTF-8): "sb1." and the URL-safe
    // Base64 of nonce and box. Nothing when no key can be had from the store;
    // the reason goes to the console.
    std::optional<std::string> protect(std::string_view password);

    // The password inside a protected form; nothing when the form is damaged
    // or was made with another key. Never makes a key.
    std::optional<std::string> unprotect(std::string_view form);

    // Whether `text` has the shape of a protected form.
    static bool isProtectedForm(std::string_view text);

    // The password inside a line of the older format: two lower-case hex
    // digits per character, each the character's code plus OLDER_FORM_OFFSET,
    // modulo 256. Nothing when `text` is not of that format.
    static std::optional<std::string> decodeOlderForm(std::string_view text);
    static constexpr unsigned OLDER_FORM_OFFSET = 0x2B;

private:
    // The key, loaded or (when `create`) made and stored; nothing if neither works.
    const unsigned char* key(bool create);

    std::unique_ptr<platform::CredentialStore> m_store;
    std::mutex m_mutex;
    bool m_haveKey = false;
    std::array<unsigned char, 32> m_key{};
};
