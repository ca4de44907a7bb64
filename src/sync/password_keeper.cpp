/*
 * Keeps, looks up and clears one password for each server and user name in the Secret Service
 * through libsecret's blocking calls, under one schema with two string attributes. take_error
 * turns any failure into text for the log and frees its GError.
 */
#include "sync/password_keeper.h"

#include <libsecret/secret.h>

namespace qf {

namespace {

// The items the program keeps: one per server and user name.
const SecretSchema* schema() {
    // Built once, on first use, and returned by address to every call.
    static const SecretSchema kept = [] {
        SecretSchema s{};
        s.name = "com.quillfield.CardDAV";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;  // the zeroed attribute after the last ends the list
    }();
    return &kept;
}

std::string take_error(GError*& error) {
    // Falls back to a fixed sentence when no GError or no message came with the failure.
    std::string text = error && error->message ? error->message : "the secret store did not answer";
    if (error) g_error_free(error);
    // Resetting the pointer means the GError cannot be freed twice.
    error = nullptr;
    return text;
}

}  // namespace

KeptPassword look_up_password(const std::string& server, const std::string& user) {
    KeptPassword kept;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "server", server.c_str(), "user",
                                               user.c_str(), nullptr);
    // On an error, store_answered stays false, which tells the caller that no store is available.
    if (error) {
        kept.problem = take_error(error);
        return kept;
    }
    kept.store_answered = true;
    // A null with no error means the store answered but holds nothing, so password stays an empty
    // optional.
    if (found) {
        kept.password = std::string(found);
        secret_password_free(found);
    }
    return kept;
}

bool keep_password(const std::string& server, const std::string& user, const std::string& password,
                   std::string& problem) {
    GError* error = nullptr;
    const std::string label = "Quillfield contacts: " + user + " at " + server;
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr,
                                   &error, "server", server.c_str(), "user", user.c_str(), nullptr);
    // A failure without a GError is still reported, with the fallback sentence.
    if (error || !stored) {
        problem = take_error(error);
        return false;
    }
    return true;
}

bool forget_password(const std::string& server, const std::string& user, std::string& problem) {
    GError* error = nullptr;
    // The call's return value is not checked; only a GError counts as a failure.
    secret_password_clear_sync(schema(), nullptr, &error, "server", server.c_str(), "user", user.c_str(), nullptr);
    if (error) {
        problem = take_error(error);
        return false;
    }
    return true;
}

}  // namespace qf
