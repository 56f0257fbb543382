// The default-handler opener: a missing opener is named in words, a real one receives the address.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/system_open.hpp"

namespace quillmark::app {
namespace {

TEST(SystemOpenTest, AMissingOpenerIsReportedAsNoDefaultApplication) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string plain = folder.filePath("not-a-program").toStdString();
    QFile file(QString::fromStdString(plain));
    // Opening for writing creates an empty file with no execute permission, so the second case
    // covers a path that exists but cannot be run; it must give the same message as a name that is
    // not found.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        std::string opener;
        std::string expected;
    };
    const Case cases[] = {
        {"quillmark-no-such-opener", "no default application is available (quillmark-no-such-opener was not found)"},
        {plain, "no default application is available (" + plain + " was not found)"},
    };
    for (const Case& c : cases) {
        const auto opened = open_with_opener(c.opener, "https://example.invalid/");
        // Stops the test on an unexpected success, before error() is read from a result that holds
        // none.
        ASSERT_FALSE(opened) << c.opener;
        EXPECT_EQ(opened.error(), c.expected);
    }
}

TEST(SystemOpenTest, TheOpenerReceivesTheAddressAsItsOneArgument) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath("record");
    const QString opener = folder.filePath("opener");
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its argument count and first argument to a .part file, then renames it, so
    // record never appears half written.
    script.write(("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + ".part' && mv '" + record + ".part' '" +
                  record + "'\n")
                     .toUtf8());
    // Closing flushes the script to disk; Linux also refuses to execute a file still open for
    // writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The space and semicolon would split the address if a shell parsed it, and the recorded text
    // would no longer be "1|/tmp/a b; c.pdf".
    ASSERT_TRUE(open_with_opener(opener.toStdString(), "/tmp/a b; c.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 20000));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), "1|/tmp/a b; c.pdf");
}

}  // namespace
}  // namespace quillmark::app
