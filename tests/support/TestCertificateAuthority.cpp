/*
 * Makes a short-lived certificate chain by running openssl three times: a self-signed authority, a
 * server key with its signing request, and the server certificate signed by that authority. Each
 * step reads files the earlier ones left in the same folder, so their order is fixed. The result
 * is kept in function-level statics and shared by later callers.
 */
#include "tests/support/TestCertificateAuthority.h"

#include "tests/support/RoutedDomains.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

namespace stashwick::test {
namespace {

void run(const QString &directory, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    // Error output is merged in, so that the exception below carries openssl's own message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Also fails when the program cannot be started or takes more than 30 seconds.
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAll().toStdString());
}

TestCertificates make(const QString &directory)
{
    // The -nodes option leaves the keys unencrypted, so openssl never stops to ask for a
    // passphrase.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    run(directory, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                   QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Stashwick Test Authority"),
                                   QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                   QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    run(directory, QStringList{QStringLiteral("req")} + ecKey +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                   QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=loopback test server")});
    // Every name a test may route to a loopback server.
    const QStringList names = routedCertificateNames();
    // The names are given at signing, because openssl x509 -req does not copy extensions from the
    // request by default.
    QFile extensions(directory + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the certificate extensions");
    extensions.write(
        ("subjectAltName=" + names.join(u',') + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").toUtf8());
    // Closing flushes the text to disk before another process reads it.
    extensions.close();
    run(directory,
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
         QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
    return {directory + QStringLiteral("/ca.pem"), directory + QStringLiteral("/server.pem"),
            directory + QStringLiteral("/server.key")};
}

} // namespace

const TestCertificates &testCertificates()
{
    // The folder must be declared before the certificates: they are made inside it. If making them
    // throws, the next call tries again in the same folder.
    static QTemporaryDir directory;
    static const TestCertificates certificates = make(directory.path());
    return certificates;
}

} // namespace stashwick::test
