#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <openssl/types.h>

namespace lumbra::printing {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
QByteArray sha256Hex(const QByteArray &bytes);

// RSASSA-PKCS1-v1_5 with SHA-512 over the bytes, as standard Base64 with padding. Throws Error with
// OpenSSL's description of the failure.
QString signSha512Base64(EVP_PKEY *key, const QByteArray &bytes);

// Reads an RSA private key from PEM text (PKCS#8; an encrypted key is refused, nobody could type
// its pass phrase). Throws Error naming the problem, never the key's content.
std::shared_ptr<EVP_PKEY> readRsaPrivateKey(const QByteArray &pem);

// The request signer: holds the key file's path and the key once it has been read. A key that
// cannot be read is tried again at the next request, so fixing the file needs no restart.
class QzSigner {
public:
    explicit QzSigner(QString keyPath = {});

    // Throws Error with the reason when the key is missing, unreadable or signing fails.
    QCoro::Task<QString> sign(QByteArray text);

private:
    QString m_keyPath;
    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace lumbra::printing
