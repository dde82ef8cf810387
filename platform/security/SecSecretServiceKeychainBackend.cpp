/*
 * Implements the back end with libsecret's synchronous calls. Each public call takes the object's
 * mutex, connects to the service and searches the items of its own schema, where service and
 * account are indexed attributes and the label is compared locally. It then stores, changes or
 * deletes through the SecretItem references found and releases the connection. ErrorSlot,
 * AttributeTable and FoundItems release the library's objects when they leave scope, and statusFor
 * turns a GError into an OSStatus.
 */
#include "platform/security/SecSecretServiceKeychainBackend.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <string>

namespace {

constexpr const char* kServiceAttribute = "service";
constexpr const char* kAccountAttribute = "account";
constexpr const char* kContentType = "application/octet-stream";

struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
};

// A failure without an error object maps to errSecIO. A locked keyring maps to
// errSecInteractionNotAllowed, and other D-Bus, I/O or Secret Service errors map to
// errSecNotAvailable, which is checked in that order.
OSStatus statusFor(const GError* error) {
    if (!error) return errSecIO;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return errSecInteractionNotAllowed;
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == SECRET_ERROR)
        return errSecNotAvailable;
    return errSecIO;
}

// A table of the attributes given, pointing into the strings (which outlive it).
struct AttributeTable {
    // The table has no destroy functions, so unref frees only the table itself and never the
    // constant keys or the string buffers.
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    AttributeTable(const std::string* service, const std::string* account) {
        if (service) g_hash_table_insert(table, const_cast<char*>(kServiceAttribute), const_cast<char*>(service->c_str()));
        if (account) g_hash_table_insert(table, const_cast<char*>(kAccountAttribute), const_cast<char*>(account->c_str()));
    }
    ~AttributeTable() { g_hash_table_unref(table); }
};

// One item of the keyring with the attributes we read from it.
struct FoundItem {
    SecretItem* item = nullptr;  // a reference of our own
    SecGenericPassword fields;
};

struct FoundItems {
    std::vector<FoundItem> items;
    FoundItems() = default;
    // The destructor drops one reference per item, so a copy would drop each reference twice.
    // Copying is therefore refused.
    FoundItems(const FoundItems&) = delete;
    FoundItems& operator=(const FoundItems&) = delete;
    ~FoundItems() {
        for (auto& found : items) g_object_unref(found.item);
    }
};

// A missing attribute reads as an empty text, the same way absent texts are stored on add.
std::string attribute(GHashTable* attributes, const char* name) {
    auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    return value ? value : "";
}

}  // namespace

struct SecSecretServiceKeychainBackend::Store {
    std::string schemaName;
    SecretSchema schema{};

    explicit Store(std::string name) : schemaName(std::move(name)) {
        // schema.name points into schemaName, so that string must not change while the schema is
        // used. The entry with a null name ends the attribute list.
        schema.name = schemaName.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }

    // The service proxy (a new reference), or nullptr with `status` set.
    SecretService* connect(OSStatus& status) {
        ErrorSlot slot;
        // The call opens a session so that secrets can be transferred. The caller owns the
        // returned reference and must unref it.
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &slot.error);
        if (!service) status = statusFor(slot.error);
        return service;
    }

    // Every item of our schema whose service and account match the query
    // (the label is checked here, as the keyring does not index it).
    OSStatus search(SecretService* service, const SecGenericPasswordQuery& query, bool withData, FoundItems& out) {
        AttributeTable attributes(query.service ? &*query.service : nullptr, query.account ? &*query.account : nullptr);
        // SECRET_SEARCH_ALL returns every match instead of only the first, and secrets are loaded
        // only when data is wanted.
        int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
        if (withData) flags |= SECRET_SEARCH_LOAD_SECRETS;
        ErrorSlot slot;
        GList* list = secret_service_search_sync(service, &schema, attributes.table, static_cast<SecretSearchFlags>(flags),
                                                 nullptr, &slot.error);
        // When the search fails, no list is walked and the library's error decides the status.
        if (slot.error) return statusFor(slot.error);
        OSStatus status = errSecSuccess;
        for (GList* node = list; node; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            FoundItem found;
            GHashTable* itemAttributes = secret_item_get_attributes(item);
            found.fields.service = attribute(itemAttributes, kServiceAttribute);
            found.fields.account = attribute(itemAttributes, kAccountAttribute);
            g_hash_table_unref(itemAttributes);
            gchar* label = secret_item_get_label(item);
            found.fields.label = label ? label : "";
            g_free(label);
            // Items whose label differs are skipped before any reference is taken, so only
            // g_list_free_full releases them.
            if (!query.matches(found.fields)) continue;
            if (withData) {
                SecretValue* value = secret_item_get_secret(item);
                if (!value) {  // still locked: the keyring would have to ask the user
                    // The item is left out, but the search goes on. find then returns this status
                    // without any results.
                    status = errSecInteractionNotAllowed;
                    continue;
                }
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                found.fields.data = NSData(bytes, length);
                secret_value_unref(value);
            }
            // g_list_free_full below drops the list's own references, so each kept item takes one
            // of its own, which FoundItems later releases.
            found.item = static_cast<SecretItem*>(g_object_ref(item));
            out.items.push_back(std::move(found));
        }
        g_list_free_full(list, g_object_unref);
        return status;
    }

    OSStatus storeNew(SecretService* service, const SecGenericPassword& item) {
        AttributeTable attributes(&item.service, &item.account);
        // Items hold arbitrary bytes, so the value is stored with a generic binary content type.
        SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(item.data.bytes()),
                                              static_cast<gssize>(item.data.length()), kContentType);
        ErrorSlot slot;
        const bool stored = secret_service_store_sync(service, &schema, attributes.table, SECRET_COLLECTION_DEFAULT,
                                                      item.label.c_str(), value, nullptr, &slot.error);
        secret_value_unref(value);
        return stored ? errSecSuccess : statusFor(slot.error);
    }

    OSStatus change(SecretItem* item, const SecGenericPassword& updated, const SecGenericPasswordChanges& changes) {
        ErrorSlot slot;
        if (changes.service || changes.account) {
            // Both attributes are written together from `updated`, which already holds the new
            // values, so the one not being changed keeps its current value.
            AttributeTable attributes(&updated.service, &updated.account);
            if (!secret_item_set_attributes_sync(item, &schema, attributes.table, nullptr, &slot.error))
                return statusFor(slot.error);
        }
        // The steps run in order, and the call returns at the first one that fails.
        if (changes.label && !secret_item_set_label_sync(item, changes.label->c_str(), nullptr, &slot.error))
            return statusFor(slot.error);
        if (changes.data) {
            SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(changes.data->bytes()),
                                                  static_cast<gssize>(changes.data->length()), kContentType);
            const bool set = secret_item_set_secret_sync(item, value, nullptr, &slot.error);
            secret_value_unref(value);
            if (!set) return statusFor(slot.error);
        }
        return errSecSuccess;
    }
};

// Only items stored under this schema name are found, changed or deleted by this object.
SecSecretServiceKeychainBackend::SecSecretServiceKeychainBackend(std::string schemaName)
    : store_(std::make_unique<Store>(std::move(schemaName))) {}

SecSecretServiceKeychainBackend::~SecSecretServiceKeychainBackend() = default;

OSStatus SecSecretServiceKeychainBackend::add(const SecGenericPassword& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    OSStatus status = errSecSuccess;
    SecretService* service = store_->connect(status);
    if (!service) return status;
    FoundItems existing;
    // Searching for the exact service and account first lets an existing item answer
    // errSecDuplicateItem. The mutex keeps another call on this object from storing between the
    // search and storeNew.
    status = store_->search(service, {item.service, item.account, std::nullopt}, false, existing);
    if (status == errSecSuccess) status = existing.items.empty() ? store_->storeNew(service, item) : errSecDuplicateItem;
    g_object_unref(service);
    return status;
}

OSStatus SecSecretServiceKeychainBackend::find(const SecGenericPasswordQuery& query, std::size_t limit, bool withData,
                                               std::vector<SecGenericPassword>& found) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing first means every failure returns an empty `found`.
    found.clear();
    OSStatus status = errSecSuccess;
    SecretService* service = store_->connect(status);
    if (!service) return status;
    FoundItems items;
    status = store_->search(service, query, withData, items);
    g_object_unref(service);
    if (status != errSecSuccess) return status;
    // The whole search has already run, so the limit only cuts the copied results.
    for (auto& item : items.items) {
        found.push_back(item.fields);
        if (limit != 0 && found.size() == limit) break;
    }
    return found.empty() ? errSecItemNotFound : errSecSuccess;
}

OSStatus SecSecretServiceKeychainBackend::update(const SecGenericPasswordQuery& query,
                                                 const SecGenericPasswordChanges& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    OSStatus status = errSecSuccess;
    SecretService* service = store_->connect(status);
    if (!service) return status;
    FoundItems all;
    // An empty query fetches every item of the schema without its data, because the uniqueness
    // check needs all identities and not only the matched ones.
    status = store_->search(service, {}, false, all);
    std::vector<SecGenericPassword> fields;
    std::vector<bool> matched;
    for (const auto& item : all.items) {
        fields.push_back(item.fields);
        matched.push_back(query.matches(item.fields));
    }
    // A failed search keeps its own status, and every later step runs only while the status is
    // still errSecSuccess.
    if (status == errSecSuccess && std::none_of(matched.begin(), matched.end(), [](bool m) { return m; }))
        status = errSecItemNotFound;
    if (status == errSecSuccess && !SecGenericPasswordChangesKeepIdentitiesUnique(fields, matched, changes))
        status = errSecDuplicateItem;
    // The loop stops at the first item whose change fails and returns that status.
    for (std::size_t i = 0; status == errSecSuccess && i < all.items.size(); ++i) {
        if (!matched[i]) continue;
        SecGenericPassword updated = fields[i];
        if (changes.service) updated.service = *changes.service;
        if (changes.account) updated.account = *changes.account;
        status = store_->change(all.items[i].item, updated, changes);
    }
    g_object_unref(service);
    return status;
}

OSStatus SecSecretServiceKeychainBackend::remove(const SecGenericPasswordQuery& query) {
    std::lock_guard<std::mutex> lock(mutex_);
    OSStatus status = errSecSuccess;
    SecretService* service = store_->connect(status);
    if (!service) return status;
    FoundItems items;
    status = store_->search(service, query, false, items);
    // An empty match answers errSecItemNotFound. Otherwise items are deleted one by one until one
    // deletion fails.
    if (status == errSecSuccess && items.items.empty()) status = errSecItemNotFound;
    for (std::size_t i = 0; status == errSecSuccess && i < items.items.size(); ++i) {
        ErrorSlot slot;
        if (!secret_item_delete_sync(items.items[i].item, nullptr, &slot.error)) status = statusFor(slot.error);
    }
    g_object_unref(service);
    return status;
}
