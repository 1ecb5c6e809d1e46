// A library file the user may not read is reported as that, at opening and at an edit, not
// as a damaged file. Root reads every file, so as root the check runs in a process of its
// own as an unprivileged user.
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace stashwick;

namespace {

constexpr const char *kRootVariable = "STASHWICK_ACCESS_LIBRARY_ROOT";
constexpr uid_t kNobody = 65534;

// A library whose file no one may read, and a store that read it before that.
void expectAccessDenied(const QString &root)
{
    auto store = std::make_unique<LibraryStore>(root, test::fixedClock(1));
    store->createCollection("Before", {});
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/library.json").constData(), 0), 0);
    EXPECT_EQ(test::refusal([&] { store->createCollection("After", {}); }), LibraryError::Case::AccessDenied);
    EXPECT_EQ(test::refusal([&] { LibraryStore(root, test::fixedClock(1)); }), LibraryError::Case::AccessDenied);
}

TEST(LibraryAccess, AFileThatMayNotBeReadIsReportedAsSuch)
{
    test::TempDir dir;
    const QString root = dir.filePath("Stashwick");
    if (::geteuid() != 0) {
        expectAccessDenied(root);
        return;
    }
    QDir().mkpath(root);
    for (const QString &path : {dir.path(), root})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    QByteArray filter = "--gtest_filter=LibraryAccess.DISABLED_AsAnotherUser";
    QByteArray alsoDisabled = "--gtest_also_run_disabled_tests";
    char *argv[] = {const_cast<char *>(program.data()), filter.data(), alsoDisabled.data(), nullptr};
    QByteArray variable = QByteArray(kRootVariable) + '=' + QFile::encodeName(root);
    std::vector<char *> envp{variable.data()};
    for (char **entry = environ; *entry; ++entry)
        envp.push_back(*entry);
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged run failed";
}

// The run of the test above as an unprivileged user.
TEST(LibraryAccess, DISABLED_AsAnotherUser)
{
    const QString root = qEnvironmentVariable(kRootVariable);
    ASSERT_FALSE(root.isEmpty());
    ASSERT_EQ(::setgid(kNobody), 0);
    ASSERT_EQ(::setuid(kNobody), 0);
    expectAccessDenied(root);
}

} // namespace
