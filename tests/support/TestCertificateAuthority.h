// A certificate authority made once per test process (with the openssl program, in a
// temporary folder) and a server certificate it signed for the real-looking host names
// that tests use.
#pragma once

#include <QString>

namespace stashwick::test {

struct TestCertificates {
    QString authorityFile; // the CA certificate the HTTP layer is told to trust
    QString serverCertificateFile;
    QString serverKeyFile;
};

// Made on first use; the files live until the process ends.
const TestCertificates &testCertificates();

} // namespace stashwick::test
