/*
 * Keeps one process-wide encrypter behind a mutex and builds each token in a fixed chain of steps.
 * getEnvelopeKey parses the key file, and initializeEnvelopeWithContext begins a sealer and yields
 * the encrypted session key. encryptInput feeds the text and appends the sealer's final bytes, and
 * assembleEnvelope encodes both parts and joins them with a colon. A step that yields nothing
 * makes encryptString yield nothing, and each call uses its own local sealer, so calls share no
 * sealing state.
 */
#include "common/QDEncrypter.h"

#include <mutex>

#include "common/Base64EncodeWrapped.h"
#include "platform/foundation/NSException.h"
#include "platform/security/SecEnvelope.h"
#include "platform/security/SecKey.h"

namespace {

// Enough for the wrapped base64 of kMaxSealedBytes bytes (2806 characters).
constexpr std::size_t kBase64Capacity = 4096;

// The mutex guards every read and write of `encrypter`, so two threads making their first call at
// once still construct a single encrypter.
struct SharedEncrypter {
    std::mutex lock;
    QDEncrypterPtr encrypter;
};

SharedEncrypter& shared() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* instance = new SharedEncrypter;
    return *instance;
}

}  // namespace

QDEncrypterPtr QDEncrypter::sharedInstanceWithPublicKeyPath(const std::string& publicKeyPath) {
    auto& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.encrypter) s.encrypter = std::make_shared<QDEncrypter>(publicKeyPath);
    return s.encrypter;
}

QDEncrypterPtr QDEncrypter::sharedInstance() {
    auto& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    // The exception leaves with the lock held; the guard releases the mutex as the stack unwinds.
    if (!s.encrypter)
        NSException::raise(NSInternalInconsistencyException,
                           "QDEncrypter: sharedInstanceWithPublicKeyPath must run before sharedInstance");
    return s.encrypter;
}

void QDEncrypter::resetSharedInstanceForTesting() {
    auto& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.encrypter.reset();
}

QDEncrypter::QDEncrypter(std::string publicKeyPath) : publicKeyPath_(std::move(publicKeyPath)) {}

std::shared_ptr<SecKey> QDEncrypter::getEnvelopeKey() const {
    // The file is read on every call, so a replaced key file is used from the next token on.
    auto pem = NSData::dataWithContentsOfFile(publicKeyPath_);
    if (!pem) return nullptr;
    auto key = SecKey::createWithPublicKeyPEM(pem->toString());
    if (!key || !key->isRSA()) return nullptr;
    return key;
}

std::optional<NSData> QDEncrypter::initializeEnvelopeWithContext(SecEnvelopeSealer& context, const SecKey& key) {
    return context.begin(key);
}

std::optional<NSData> QDEncrypter::encryptInput(std::string_view input, SecEnvelopeSealer& context) {
    // An overlong text is refused before the sealer is fed.
    if (input.size() > kMaxSealedBytes) return std::nullopt;
    auto cipherText = context.update(input.data(), input.size());
    if (!cipherText) return std::nullopt;
    // finish() may yield further bytes, and they belong after those of update().
    auto tail = context.finish();
    if (!tail) return std::nullopt;
    cipherText->appendData(*tail);
    return cipherText;
}

std::optional<std::string> QDEncrypter::base64Encode(const NSData& data) {
    if (data.length() > kMaxSealedBytes) return std::nullopt;
    // `length` goes in as the buffer's size and is then used as the encoded length.
    char buffer[kBase64Capacity];
    std::size_t length = sizeof buffer;
    if (!Base64EncodeWrapped(data.bytes(), data.length(), buffer, &length)) return std::nullopt;
    std::string text(buffer, length);
    // The wrapped encoder breaks its output into lines; dropping CR and LF keeps each part, and so
    // the token, on one line.
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

std::optional<std::string> QDEncrypter::assembleEnvelope(const NSData& envelopeKey, const NSData& cipherText) {
    auto key = base64Encode(envelopeKey);
    auto body = base64Encode(cipherText);
    if (!key || !body) return std::nullopt;
    return *key + ":" + *body;
}

std::optional<std::string> QDEncrypter::encryptString(std::string_view text) const {
    auto key = getEnvelopeKey();
    if (!key) return std::nullopt;
    SecEnvelopeSealer context;
    auto envelopeKey = initializeEnvelopeWithContext(context, *key);
    if (!envelopeKey) return std::nullopt;
    auto cipherText = encryptInput(text, context);
    if (!cipherText) return std::nullopt;
    return assembleEnvelope(*envelopeKey, *cipherText);
}

std::optional<std::string> QDEncrypter::encryptUsername(std::string_view username, std::string_view password,
                                                        std::string_view requestUri) const {
    std::string text;
    // The extra three bytes are the first line feed and the two characters of "\n/". For example,
    // "ann", "pw" and "x" give "ann\npw\n/x", which is 3 + 2 + 1 + 3 = 9 bytes.
    text.reserve(username.size() + password.size() + requestUri.size() + 3);
    text.append(username).append("\n").append(password).append("\n/").append(requestUri);
    return encryptString(text);
}
