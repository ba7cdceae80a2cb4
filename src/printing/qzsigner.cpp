/*
 * Signs texts with an RSA key read from a PEM file and offers the SHA-256 hash beside it. sign()
 * hands the path, the cached key and the text to loadAndSign() on the thread pool, which reads the
 * key only when none is cached, signs, and returns key, signature or error as one value. Back in
 * the coroutine an error is thrown, while a key that worked is kept for the next call. The worker
 * uses only its own copies, so the signer's members are touched by the coroutine alone.
 */
#include "printing/qzsigner.h"

#include "native/boundedfile.h"
#include "native/error.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QtConcurrent>

#include <atomic>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace lumbra::printing {

namespace {

QString openSslError(const char *what)
{
    // Takes the oldest queued error and drops the rest, so leftovers cannot turn up in a later
    // message on the same pool thread. With an empty queue the text is just `what`.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QString::fromLatin1(what);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(text));
}

// Refuses to prompt on the terminal for a pass phrase.
int noPassphrase(char *, int, int, void *)
{
    // OpenSSL takes a negative length as a failed callback, so an encrypted key ends as a load
    // error instead of blocking the worker.
    return -1;
}

// The key signs every print request: anyone who can read it can make QZ Tray print in this
// station's name. Said once per run, on the first read of a key that every user may read.
void warnIfReadableByOthers(const QString &keyPath)
{
    static std::atomic_flag warned = ATOMIC_FLAG_INIT;
    // The permission test comes first, so a key that is not readable by others does not use up the
    // single warning.
    if (!(QFileInfo(keyPath).permissions() & QFileDevice::ReadOther) || warned.test_and_set())
        return;
    qWarning().noquote() << "The QZ Tray signing key is readable by every user of this machine:" << keyPath;
}

struct SignOutcome {
    std::shared_ptr<EVP_PKEY> key;
    QString signature;
    QString error;
};

SignOutcome loadAndSign(QString keyPath, std::shared_ptr<EVP_PKEY> key, QByteArray text)
{
    SignOutcome outcome;
    try {
        if (!key) {
            if (keyPath.isEmpty())
                throw Error(QStringLiteral("No signing key configured"));
            const SmallFile file = readSmallFile(keyPath);
            if (file.error)
                throw Error(QStringLiteral("Cannot read signing key %1: %2").arg(keyPath, *file.error));
            key = readRsaPrivateKey(file.content);
            warnIfReadableByOthers(keyPath);
        }
        outcome.signature = signSha512Base64(key.get(), text);
        // Set only after signing has succeeded: on any Error the outcome carries a null key and a
        // message.
        outcome.key = std::move(key);
    } catch (const Error &error) {
        outcome.error = error.message();
    }
    return outcome;
}

} // namespace

QByteArray sha256Hex(const QByteArray &bytes)
{
    // OpenSSL's digest uses the processor's SHA instructions: a badge's request (half a megabyte of
    // Base64) hashes in a fraction of a millisecond instead of several on the interface thread.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // If OpenSSL's digest fails, Qt computes the same hash, so callers need no error path.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

std::shared_ptr<EVP_PKEY> readRsaPrivateKey(const QByteArray &pem)
{
    ERR_clear_error();
    // The BIO reads pem's memory without copying it, so pem must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    if (!bio)
        throw Error(openSslError("Cannot read signing key"));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr);
    if (!key)
        throw Error(openSslError("Signing key is not a readable PEM private key"));
    // Ownership is taken before the type check, so the throw below still frees the key.
    std::shared_ptr<EVP_PKEY> owned(key, &EVP_PKEY_free);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        throw Error(QStringLiteral("Signing key is not an RSA key"));
    return owned;
}

QString signSha512Base64(EVP_PKEY *key, const QByteArray &bytes)
{
    ERR_clear_error();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha512(), nullptr, key) != 1)
        throw Error(openSslError("Cannot start signing"));
    size_t length = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // With a null buffer this call only reports the largest signature size; the second call signs
    // and sets the true length. A 2048-bit key gives 256 bytes, which become 344 Base64
    // characters.
    if (EVP_DigestSign(context.get(), nullptr, &length, data, size_t(bytes.size())) != 1)
        throw Error(openSslError("Cannot sign"));
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(
            context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, data, size_t(bytes.size()))
        != 1)
        throw Error(openSslError("Cannot sign"));
    signature.resize(qsizetype(length));
    return QString::fromLatin1(signature.toBase64());
}

QzSigner::QzSigner(QString keyPath) : m_keyPath(std::move(keyPath)) { }

QCoro::Task<QString> QzSigner::sign(QByteArray text)
{
    // Passing m_key shares ownership, so the key stays alive on the worker. Calls that overlap
    // before the first key is cached each read the file.
    const SignOutcome outcome = co_await QtConcurrent::run(loadAndSign, m_keyPath, m_key, std::move(text));
    // Thrown before m_key is assigned; otherwise the null key of a failed outcome would replace a
    // cached one.
    if (!outcome.error.isEmpty())
        throw Error(outcome.error);
    m_key = outcome.key;
    co_return outcome.signature;
}

} // namespace lumbra::printing
