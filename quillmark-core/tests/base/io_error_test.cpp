/*
 * Checks that an error number gives the same text whether passed as an int or as an error_code,
 * and that foreign categories are left unnumbered.
 */
#include "quillmark/base/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

namespace quillmark {
namespace {

TEST(IoErrorText, NamesTheSystemMessageAndItsNumber) {
    struct Case {
        int error;
        std::string text;
    };
    // A number the system does not know still gets a text, with the number in both places.
    const Case cases[] = {
        {ENOENT, "No such file or directory (os error 2)"},
        {EACCES, "Permission denied (os error 13)"},
        {EISDIR, "Is a directory (os error 21)"},
        {99999, "Unknown error 99999 (os error 99999)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(io_error_text(c.error), c.text);
        EXPECT_EQ(io_error_text(std::error_code(c.error, std::system_category())), c.text);
        EXPECT_EQ(io_error_text(std::error_code(c.error, std::generic_category())), c.text);
    }
}

// A future_errc value is not an errno, so no "(os error N)" may be appended to its message.
TEST(IoErrorText, CodesOfOtherCategoriesKeepTheirOwnMessage) {
    const std::error_code code = std::make_error_code(std::future_errc::no_state);
    EXPECT_EQ(io_error_text(code), code.message());
}

}  // namespace
}  // namespace quillmark
